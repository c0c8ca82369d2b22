/*
 * Checks who is offered as an attendee of a meeting, in which order, and how a selection reaches
 * the store. Each test builds a meeting and people in a fresh store file and puts the model on top
 * of them; the model reads the meeting anew on each call, so companies assigned later count at
 * once. Selections go in as ids and come back as an ordered list of people, which the tests
 * compare by name. A typed name takes another path: it creates a person and appends it to the
 * selection. Changes are saved immediately, which a second container on the same file confirms.
 */
#include "presentation/attendees/AttendeeSelectorModel.h"

#include "models/Customer.h"
#include "models/StoreSchema.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContainer.h"
#include "support/TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {
// Holds three companies, of which a test assigns none or two to the meeting; the third stands for
// people from elsewhere. Unlike the models, the path is kept so that a test can open the same file
// again.
class AttendeeSelectorModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(TestEnvironment::home() + QStringLiteral("/s"));
        path = TestEnvironment::home() + QStringLiteral("/s/a.store");
        QFile::remove(path);
        store = ModelContainer::open(StoreSchema::shared(), path);
        ASSERT_TRUE(store);
        a = Customer::create(QStringLiteral("Alpha"));
        b = Customer::create(QStringLiteral("Beta"));
        other = Customer::create(QStringLiteral("Gamma"));
        for (auto& c : {a, b, other})
            ctx().insert(c);
        t = Transcription::create(QStringLiteral("T"), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
        ctx().insert(t);
    }
    ModelContext& ctx() { return store->mainContext(); }
    // Inserts a person and returns a plain pointer. The shared pointer is kept in the people list,
    // so the returned one stays valid until the fixture ends.
    StoredParticipant* person(const char* name, qint64 usage = 0, Customer* customer = nullptr)
    {
        auto p = StoredParticipant::create(QString::fromUtf8(name), std::nullopt, std::nullopt, customer);
        p->setUsageCount(usage);
        ctx().insert(p);
        people.push_back(p);
        return p.get();
    }
    // Turns people into names in the given order, so a failed comparison prints readable names
    // instead of addresses.
    static QStringList names(const QList<StoredParticipant*>& list)
    {
        QStringList out;
        for (StoredParticipant* p : list)
            out << p->name();
        return out;
    }

    QString path;
    std::unique_ptr<ModelContainer> store;
    std::shared_ptr<Customer> a, b, other;
    std::shared_ptr<Transcription> t;
    std::vector<std::shared_ptr<StoredParticipant>> people;
};
}

TEST_F(AttendeeSelectorModelTest, CandidatesPutTheMeetingsCompaniesFirst)
{
    person("Zora", 1);
    person("anton", 5);
    person("Bert 10", 1);
    person("Bert 9", 1);
    AttendeeSelectorModel model(*t, ctx());
    // No company: everyone, most used first, then by name (digits by value).
    EXPECT_EQ(names(model.kandidaten()),
        (QStringList{QStringLiteral("anton"), QStringLiteral("Bert 9"), QStringLiteral("Bert 10"), QStringLiteral("Zora")}));
    // Without a company the name is unset rather than an empty text.
    EXPECT_FALSE(model.firmenName());

    person("Ulla", 9, a.get());
    person("berta", 0, b.get());
    // Carl's own company is Gamma, but Beta is among his additional ones, and that is enough to
    // rank him with the meeting's people.
    StoredParticipant* extra = person("Carl", 3, other.get());
    extra->setAdditionalCustomerIDs({b->id()});
    StoredParticipant* superInside = person("Aaron", 0, a.get());
    superInside->setIsSuperuser(true);
    // Superusers of another company or of none are still offered, but after the meeting's own
    // people. Aaron is a superuser too, yet he belongs to Alpha and stays in the first group.
    person("Xaver", 7, other.get())->setIsSuperuser(true);
    person("Mia", 2)->setIsSuperuser(true);
    t->setCustomers({a.get(), b.get()});
    EXPECT_EQ(model.firmenName(), QStringLiteral("Alpha / Beta"));
    // Within both groups the name decides, regardless of case, and not the usage: Ulla comes last
    // in hers with 9 uses, Xaver with 7 follows Mia with 2. People without a company who are no
    // superusers, such as anton, are no longer offered.
    EXPECT_EQ(names(model.kandidaten()), (QStringList{QStringLiteral("Aaron"), QStringLiteral("berta"),
                                            QStringLiteral("Carl"), QStringLiteral("Ulla"), QStringLiteral("Mia"),
                                            QStringLiteral("Xaver")}));
}

TEST_F(AttendeeSelectorModelTest, WritesTheSelectionIntoTheStoreAtOnce)
{
    StoredParticipant* x = person("X");
    StoredParticipant* y = person("Y");
    StoredParticipant* z = person("Z", 1);
    StoredParticipant* w = person("W", 4);
    t->setAttendees({x, y});
    AttendeeSelectorModel model(*t, ctx());

    // X is missing from the ids and is removed, Z is added at the end, and the random id matches
    // nobody and is dropped without an effect.
    model.schreibeAttendees({y->id(), z->id(), QUuid::createUuid()});
    EXPECT_EQ(names(model.attendees()), (QStringList{QStringLiteral("Y"), QStringLiteral("Z")}));
    // Two new ones follow in query order, whatever order they came in.
    model.schreibeAttendees({y->id(), z->id(), x->id(), w->id()});
    EXPECT_EQ(names(model.attendees()),
        (QStringList{QStringLiteral("Y"), QStringLiteral("Z"), QStringLiteral("W"), QStringLiteral("X")}));
    model.removeAttendee(z->id());
    EXPECT_EQ(names(model.attendees()), (QStringList{QStringLiteral("Y"), QStringLiteral("W"), QStringLiteral("X")}));

    // Saved at once: a second opening of the file sees the change.
    const QUuid tid = t->id();
    auto reopened = ModelContainer::open(StoreSchema::shared(), path);
    ASSERT_TRUE(reopened);
    // Looked up by id, since the second container builds its own objects and pointers from the
    // first one would not match.
    auto found = reopened->mainContext().fetch<Transcription>([&](const Transcription& tr) { return tr.id() == tid; });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(names(found[0]->attendees()), (QStringList{QStringLiteral("Y"), QStringLiteral("W"), QStringLiteral("X")}));

    for (StoredParticipant* p : model.attendees())
        model.removeAttendee(p->id());
    EXPECT_TRUE(model.attendees().isEmpty());
}

TEST_F(AttendeeSelectorModelTest, ATypedNameCreatesANewPersonAtTheEnd)
{
    StoredParticipant* x = person("Lena Hof");
    t->setAttendees({x});
    AttendeeSelectorModel model(*t, ctx());
    const auto before = ctx().fetchCount<StoredParticipant>();
    // A missing name and one of blanks and tabs both create nobody, so the count must not move.
    for (const QString& blank : {QString(), QStringLiteral("  \t ")})
        model.legePersonAn(blank);
    EXPECT_EQ(ctx().fetchCount<StoredParticipant>(), before);

    // The name is trimmed, and an existing person of the same name is not reused: two people may
    // share a name, so the new one is a separate object behind the first.
    model.legePersonAn(QStringLiteral(" \tLena Hof  "));
    EXPECT_EQ(ctx().fetchCount<StoredParticipant>(), before + 1) << "no look-up by name";
    ASSERT_EQ(model.attendees().size(), 2);
    EXPECT_EQ(model.attendees()[0], x);
    EXPECT_EQ(model.attendees()[1]->name(), QStringLiteral("Lena Hof"));
    EXPECT_NE(model.attendees()[1], x);

    // Only blanks and tabs are cut. The last blank goes, and the line break before it stops the
    // trimming, which leaves "a\n".
    EXPECT_EQ(AttendeeSelectorModel::trimmedName(QStringLiteral(" a\n ")), QStringLiteral("a\n"));
}
