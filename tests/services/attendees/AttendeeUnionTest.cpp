/*
 * Checks how a meeting's attendee list is filled: from people already on it, people passed in,
 * people its speaker mappings point to, and the participants expected beforehand. The fixture
 * opens a store holding three people and one transcription; the tests alter that transcription,
 * run the union or the default resolver, and read the attendees back in order. Order matters as
 * much as membership, since those already listed stay in front and mapped people come last.
 */
#include "models/SpeakerMapping.h"
#include "models/StoreSchema.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContainer.h"
#include "services/attendees/AttendeeDefaultResolver.h"
#include "services/attendees/AttendeeUnion.h"
#include "services/attendees/AttendeeUnionApply.h"
#include "support/TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {
class AttendeeUnionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(TestEnvironment::home() + QStringLiteral("/s"));
        store = ModelContainer::open(StoreSchema::shared(), TestEnvironment::home() + QStringLiteral("/s/a.store"));
        // A fatal failure here ends SetUp and keeps the test body from running, as ctx()
        // dereferences the store.
        ASSERT_TRUE(store);
        for (const char* n : {"P1", "P2", "P3"})
            people.push_back(person(n));
        t = Transcription::create(QStringLiteral("T"), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
        ctx().insert(t);
    }
    ModelContext& ctx() { return store->mainContext(); }
    // Calls with the same name give separate people, which the default attendee test needs for its
    // two named Anna Berg.
    std::shared_ptr<StoredParticipant> person(const char* name)
    {
        auto p = StoredParticipant::create(QString::fromUtf8(name), std::nullopt, std::nullopt, nullptr);
        ctx().insert(p);
        return p;
    }
    // Ties the mapping to the fixture's transcription, through which the union finds it. A null
    // person stands for a label that nobody is assigned to.
    void map(const char* label, qint64 order, StoredParticipant* p)
    {
        auto m = SpeakerMapping::create(QString::fromUtf8(label), order, p);
        m->setTranscription(t.get());
    }
    QStringList attendeeNames() const
    {
        QStringList out;
        for (StoredParticipant* p : t->attendees())
            out << p->name();
        return out;
    }
    // Counts from 1 to fit the names: p(1) is people[0], "P1". The pointer is borrowed; the
    // fixture keeps the person alive.
    StoredParticipant* p(int i) { return people[size_t(i - 1)].get(); }

    // Declared first and therefore destroyed last, after the pointers to the people and the
    // transcription are released.
    std::unique_ptr<ModelContainer> store;
    std::vector<std::shared_ptr<StoredParticipant>> people;
    std::shared_ptr<Transcription> t;
};
}

TEST_F(AttendeeUnionTest, MergeKeepsFirstOccurrences)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    // The second a is dropped within the first list, and b from the second list because it is
    // already there; c is appended.
    EXPECT_EQ(AttendeeUnion::merge({a, b, a}, {c, b}), (QList<QUuid>{a, b, c}));
    EXPECT_TRUE(AttendeeUnion::merge({}, {}).isEmpty());
}

TEST_F(AttendeeUnionTest, UnionAddsMappedPeopleAfterPriorityOnes)
{
    t->setAttendees({p(1)});
    map("A", 0, p(2));
    map("B", 1, p(1));
    map("C", 2, nullptr);
    // The result counts people added: P2 is new, P1 is already listed and label C has nobody, so
    // 1.
    EXPECT_EQ(AttendeeUnionApply::vereinige(*t, {}), 1);
    EXPECT_EQ(attendeeNames(), (QStringList{QStringLiteral("P1"), QStringLiteral("P2")}));
    // A second run finds everybody listed and adds nothing.
    EXPECT_EQ(AttendeeUnionApply::vereinige(*t, {}), 0);

    t->setSpeakerMappings({});
    t->setAttendees({p(1)});
    map("A", 0, p(2));
    // P3 is passed in and P2 comes from the mapping; both are new, and the one passed in goes
    // first.
    EXPECT_EQ(AttendeeUnionApply::vereinige(*t, {p(3)}), 2);
    EXPECT_EQ(attendeeNames(), (QStringList{QStringLiteral("P1"), QStringLiteral("P3"), QStringLiteral("P2")}));
}

TEST_F(AttendeeUnionTest, UnionOrdersMappingsAndSparesWorkshops)
{
    // Created in the opposite sequence to their order values, so that 0 before 2 has to come from
    // sorting.
    map("B", 2, p(2));
    map("A", 0, p(3));
    EXPECT_EQ(AttendeeUnionApply::vereinige(*t, {}), 2);
    EXPECT_EQ(attendeeNames(), (QStringList{QStringLiteral("P3"), QStringLiteral("P2")}));

    t->setAttendees({});
    t->setIsWorkshopMode(true);
    // In workshop mode neither the person passed in nor the two mappings still set add anybody.
    EXPECT_EQ(AttendeeUnionApply::vereinige(*t, {p(1)}), 0);
    EXPECT_TRUE(t->attendees().isEmpty());
}

TEST_F(AttendeeUnionTest, RepairUsesLegacyPairsAndSkipsUnknownPeople)
{
    auto t2 = Transcription::create(QStringLiteral("T2"), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
    ctx().insert(t2);
    map("A", 0, p(3));
    // The repeated pair counts once and the random id belongs to nobody. That leaves P1 and the
    // mapped P3 for t and P2 for t2, three additions in all.
    const QList<AttendeeLegacyHarvest::Paar> pairs{{t->id(), p(1)->id()}, {t->id(), p(1)->id()}, {t->id(), QUuid::createUuid()}, {t2->id(), p(2)->id()}};
    EXPECT_EQ(AttendeeUnionApply::repariereAlle(ctx().fetch<Transcription>(), ctx().fetch<StoredParticipant>(), pairs), 3);
    EXPECT_EQ(attendeeNames(), (QStringList{QStringLiteral("P1"), QStringLiteral("P3")}));
    EXPECT_EQ(t2->attendees(), QList<StoredParticipant*>{p(2)});
}

TEST_F(AttendeeUnionTest, DefaultAttendeesApplyOnceFromThePeopleChosen)
{
    auto anna = person("Anna Schmidt");
    auto johanna = person("Johanna Berg");
    auto bernd = person("Bernd");
    auto nordAnna = person("Anna Berg");
    auto suedAnna = person("Anna Berg");
    auto gone = person("Gerd Weg");
    // Chosen by id: those people in the order chosen, whatever their names;
    // one deleted since drops out.
    t->setExpectedParticipants({QStringLiteral("Anna Berg"), QStringLiteral("Gerd Weg"), QStringLiteral("Bernd")});
    // The ids outrank the names set above: "Anna Berg" alone would fit two people, while the id
    // picks one of them.
    t->setExpectedParticipantIDs({suedAnna->id(), gone->id(), bernd->id()});
    ctx().remove(gone.get());
    AttendeeDefaultResolver::applyIfNeeded(*t, ctx());
    EXPECT_EQ(t->attendees(), (QList<StoredParticipant*>{suedAnna.get(), bernd.get()}));
    EXPECT_TRUE(t->smartDefaultApplied());
    // Nothing may stay pending after the call, the edits made above included.
    EXPECT_FALSE(ctx().hasChanges());

    // Emptying the list by hand must last: the flag set by the first run keeps the defaults from
    // coming back.
    t->setAttendees({});
    AttendeeDefaultResolver::applyIfNeeded(*t, ctx());
    EXPECT_TRUE(t->attendees().isEmpty()) << "applied once";

    // A meeting of an earlier edition knows names only: a whole name one
    // person carries is that person; a part of a name is nobody, and of two
    // people of one name neither is guessed.
    struct Case {
        QStringList names;
        QList<StoredParticipant*> attendees;
    };
    // In the third row "Anna Berg" fits two people and is passed over, while "Johanna Berg" fits
    // one and is taken. The flag is set even where nobody was found or no name was given.
    const Case cases[] = {
        {{"anna schmidt", "Bernd"}, {anna.get(), bernd.get()}},
        {{"Anna", "Schmidt", "Berg"}, {}},
        {{"Anna Berg", "Johanna Berg"}, {johanna.get()}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        auto old = Transcription::create(QStringLiteral("Alt"), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
        ctx().insert(old);
        old->setExpectedParticipants(c.names);
        AttendeeDefaultResolver::applyIfNeeded(*old, ctx());
        EXPECT_EQ(old->attendees(), c.attendees) << c.names.join(u',').toStdString();
        EXPECT_TRUE(old->smartDefaultApplied());
    }

    auto third = Transcription::create(QStringLiteral("X"), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
    ctx().insert(third);
    // An attendee already present keeps the defaults out, and the flag stays unset because nothing
    // was applied.
    third->setAttendees({bernd.get()});
    third->setExpectedParticipants({QStringLiteral("Anna Schmidt")});
    AttendeeDefaultResolver::applyIfNeeded(*third, ctx());
    EXPECT_FALSE(third->smartDefaultApplied());
}
