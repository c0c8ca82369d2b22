/*
 * Checks what a context tells its observers and how it finds and caches objects. The first test
 * records the per-entity signals as text and compares them after every kind of change; the second
 * follows lookups by id through loading, inserting, renaming and deleting; the third watches when
 * a meeting's utterances are decoded anew. Where stored data matters, a first container saves and
 * closes before a second one opens the same file.
 */
#include "models/Customer.h"
#include "models/SpeakerMapping.h"
#include "models/StoreSchema.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContainer.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
// A failed open gives null here without a reason, as no error string is passed on.
std::unique_ptr<ModelContainer> openStore()
{
    QDir().mkpath(TestEnvironment::home() + QStringLiteral("/store"));
    return ModelContainer::open(StoreSchema::shared(), TestEnvironment::home() + QStringLiteral("/store/Test.store"));
}

QDateTime at(int secs) { return QDateTime(QDate(2026, 1, 5), QTime(10, 0), Qt::UTC).addSecs(secs); }

// What one entity's events reported, in order: "+title", "-title", "~title".
struct EventLog {
    QStringList entries;
    // Connects the three signals of one entity to this log. The handlers keep a pointer to the
    // log, so it must neither move nor go away while signals can arrive. The name is read when the
    // signal comes, so an entry shows the title after the change. The unchecked cast relies on
    // events<T>() reporting objects of type T alone.
    template <class T>
    void watch(ModelContext& ctx, const std::function<QString(T*)>& name)
    {
        // Makes one handler per sign, so the three connections differ only in the character they
        // put first.
        auto add = [this, name](char kind) {
            return [this, name, kind](PersistentModel* o) { entries << QLatin1Char(kind) + name(static_cast<T*>(o)); };
        };
        QObject::connect(&ctx.events<T>(), &EntityEvents::inserted, add('+'));
        QObject::connect(&ctx.events<T>(), &EntityEvents::removed, add('-'));
        QObject::connect(&ctx.events<T>(), &EntityEvents::objectChanged, add('~'));
    }
};
}

TEST(StoreEventsTest, EachEntityReportsItsOwnInsertsChangesAndDeletions)
{
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    auto acme = Customer::create(QStringLiteral("Acme"));
    // Inserted before the logs are connected, so no "+Acme" turns up in them.
    ctx.insert(acme);

    EventLog meetings, mappings, companies;
    meetings.watch<Transcription>(ctx, [](Transcription* t) { return t->title(); });
    mappings.watch<SpeakerMapping>(ctx, [](SpeakerMapping* m) { return m->speakerLabel(); });
    companies.watch<Customer>(ctx, [](Customer* c) { return c->name(); });

    // A new meeting brings its new mapping along; each entity reports its own.
    auto t = Transcription::create(QStringLiteral("Weekly"), at(0), QStringLiteral("de"));
    auto m = SpeakerMapping::create(QStringLiteral("A"), 0, nullptr);
    t->setSpeakerMappings({m.get()});
    ctx.insert(t);
    EXPECT_EQ(meetings.entries, QStringList{QStringLiteral("+Weekly")});
    EXPECT_EQ(mappings.entries, QStringList{QStringLiteral("+A")});
    EXPECT_TRUE(companies.entries.isEmpty());

    meetings.entries.clear();
    t->setTitle(QStringLiteral("Monthly"));
    t->setTitle(QStringLiteral("Monthly")); // the same value is no change
    EXPECT_EQ(meetings.entries, QStringList{QStringLiteral("~Monthly")});

    // A link changes both ends.
    meetings.entries.clear();
    t->setCustomer(acme.get());
    // The title is the same as before; the entry comes from the new link, not from a new name.
    EXPECT_EQ(meetings.entries, QStringList{QStringLiteral("~Monthly")});
    EXPECT_EQ(companies.entries, QStringList{QStringLiteral("~Acme")});

    // A deletion is reported once the object has left the queries, while it is
    // still readable; its cascade reports too.
    meetings.entries.clear();
    companies.entries.clear();
    // Starts at -1, so the 0 expected below also proves that the signal was sent.
    qsizetype countWhenRemoved = -1;
    QObject::connect(&ctx.events<Transcription>(), &EntityEvents::removed, [&] { countWhenRemoved = ctx.fetchCount<Transcription>(); });
    ctx.remove(t.get());
    // Only the last entry is compared, because losing its links may report changes of the meeting
    // before its removal.
    EXPECT_EQ(meetings.entries.last(), QStringLiteral("-Monthly"));
    EXPECT_EQ(countWhenRemoved, 0);
    EXPECT_EQ(mappings.entries.last(), QStringLiteral("-A"));
    // Acme lost a meeting but was not deleted itself: one change and no removal.
    EXPECT_EQ(companies.entries, QStringList{QStringLiteral("~Acme")});

    // A deleted object's ignored changes report nothing.
    meetings.entries.clear();
    t->setTitle(QStringLiteral("Danach"));
    EXPECT_TRUE(meetings.entries.isEmpty());
}

TEST(StoreEventsTest, FindByIdFollowsLoadsInsertsIdChangesAndDeletions)
{
    QUuid stored;
    {
        auto store = openStore();
        auto t = Transcription::create(QStringLiteral("Gespeichert"), at(0), QStringLiteral("de"));
        store->mainContext().insert(t);
        ASSERT_TRUE(store->mainContext().save());
        stored = t->id();
    }
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    // Nothing has been fetched in this new context, so the lookup itself has to lead to the stored
    // row.
    ASSERT_TRUE(ctx.find<Transcription>(stored));
    EXPECT_EQ(ctx.find<Transcription>(stored)->title(), QStringLiteral("Gespeichert"));
    // Ids are per entity.
    EXPECT_FALSE(ctx.find<Customer>(stored));
    EXPECT_FALSE(ctx.find<Transcription>(QUuid::createUuid()));

    auto fresh = Transcription::create(QStringLiteral("Neu"), at(1), QStringLiteral("de"));
    EXPECT_FALSE(ctx.find<Transcription>(fresh->id())); // not inserted yet
    ctx.insert(fresh);
    EXPECT_EQ(ctx.find<Transcription>(fresh->id()), fresh);

    const QUuid oldId = fresh->id();
    const QUuid newId = QUuid::createUuid();
    // Changing the id of an inserted object has to move its lookup entry: the old id finds
    // nothing, the new one the same object.
    fresh->setId(newId);
    EXPECT_FALSE(ctx.find<Transcription>(oldId));
    EXPECT_EQ(ctx.find<Transcription>(newId), fresh);

    // Two objects with one id: deleting one leaves the other findable.
    auto copy = Transcription::create(QStringLiteral("Kopie"), at(2), QStringLiteral("de"));
    copy->setId(newId);
    ctx.insert(copy);
    // Removing one object must clear the id only for itself; dropping the whole entry would lose
    // the copy as well.
    ctx.remove(fresh.get());
    EXPECT_EQ(ctx.find<Transcription>(newId), copy);
    ctx.remove(copy.get());
    EXPECT_FALSE(ctx.find<Transcription>(newId));
}

TEST(StoreEventsTest, UtterancesDecodeOncePerRecordUntilTheyChange)
{
    const QList<Utterance> two{Utterance(QStringLiteral("A"), QStringLiteral("hallo"), 0, 1), Utterance(QStringLiteral("B"), QStringLiteral("ja"), 1, 2)};
    {
        auto store = openStore();
        auto t = Transcription::create(QStringLiteral("M"), at(0), QStringLiteral("de"));
        t->setUtterances(two);
        store->mainContext().insert(t);
        ASSERT_TRUE(store->mainContext().save());
    }
    auto store = openStore();
    auto t = store->mainContext().fetch<Transcription>().front();
    // Holding this copy keeps the old storage alive. Qt lists share their data until changed, so
    // equal addresses mean one decoding, and a later list cannot land on the same address by
    // chance.
    const QList<Utterance> first = t->utterances();
    const QList<Utterance> second = t->utterances();
    ASSERT_EQ(first.size(), 2);
    // One decoded list, handed out twice: same storage, same ids.
    EXPECT_EQ(first.constData(), second.constData());
    EXPECT_EQ(first[1].id, second[1].id);

    t->setUtterances({two[0]});
    ASSERT_EQ(t->utterances().size(), 1);
    // The setter has to discard the decoded list; otherwise the old two utterances would be handed
    // out again.
    EXPECT_NE(t->utterances().constData(), first.constData());

    // Through the raw data too; unreadable data reads as none.
    t->setUtterancesData(QByteArray("kaputt"));
    EXPECT_TRUE(t->utterances().isEmpty());
    // No data at all is a separate case from unreadable data, with the same empty result.
    t->setUtterancesData(std::nullopt);
    EXPECT_TRUE(t->utterances().isEmpty());
}
