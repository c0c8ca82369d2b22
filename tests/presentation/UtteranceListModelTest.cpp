/*
 * Checks that the list of spoken lines follows its meeting record by the smallest row changes
 * instead of resets. Each case opens a store, inserts a meeting, builds the model on the same
 * context and then edits the records, while signal spies count what the model announces. The first
 * case edits the lines themselves; the second edits the people and mappings from which the speaker
 * names are derived.
 */
#include "models/SpeakerMapping.h"
#include "models/StoreSchema.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContainer.h"
#include "presentation/UtteranceListModel.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
// Utterances that differ only in their text, so a line keeps its content
// wherever it moves.
QList<Utterance> lines(const QStringList& texts)
{
    QList<Utterance> out;
    for (const QString& text : texts)
        out << Utterance(QStringLiteral("A"), text, 0, 1);
    return out;
}

// Reads the display role, the default of data(), which here gives the spoken text.
QStringList shown(const UtteranceListModel& m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.index(r).data().toString();
    return out;
}

// Row ids in list order; comparing them before and after an edit tells a kept row from a replaced
// one, which the texts alone cannot.
QList<QUuid> ids(const UtteranceListModel& m)
{
    QList<QUuid> out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.index(r).data(UtteranceListModel::IdRole).toUuid();
    return out;
}
}

TEST(UtteranceListModelTest, AChangedTranscriptTouchesOnlyTheRowsThatDiffer)
{
    // The folder has to exist before the store file can be created in it.
    QDir().mkpath(TestEnvironment::home() + QStringLiteral("/store"));
    auto store = ModelContainer::open(StoreSchema::shared(), TestEnvironment::home() + QStringLiteral("/store/Test.store"));
    ModelContext& ctx = store->mainContext();
    auto t = Transcription::create(QStringLiteral("M"), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
    t->setUtterances(lines({"eins", "zwei", "drei", "vier"}));
    ctx.insert(t);

    UtteranceListModel model(ctx, t);
    // Checks the model's signals and indexes during each change below and aborts the test on the
    // first inconsistency.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(shown(model), (QStringList{"eins", "zwei", "drei", "vier"}));
    const QList<QUuid> before = ids(model);

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    // Changes elsewhere in the record leave the rows alone.
    t->setSummary(QStringLiteral("kurz"));
    EXPECT_EQ(changed.size(), 0);

    // One corrected line: one row changes, the others keep their ids.
    t->setUtterances(lines({"eins", "zwo", "drei", "vier"}));
    ASSERT_EQ(changed.size(), 1);
    // dataChanged carries the top left index, the bottom right index and the roles; both corners
    // in row 1 mean a single row.
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 1);
    EXPECT_EQ(shown(model)[1], QStringLiteral("zwo"));
    EXPECT_EQ(ids(model)[0], before[0]);
    EXPECT_EQ(ids(model)[3], before[3]);

    // A line split in two: one row changes, one is inserted after it.
    changed.clear();
    t->setUtterances(lines({"eins", "zwo", "dr", "ei", "vier"}));
    EXPECT_EQ(shown(model), (QStringList{"eins", "zwo", "dr", "ei", "vier"}));
    // "eins" and "zwo" match from the front and "vier" from the back. Between them "drei" becomes
    // "dr" in row 2, and "ei" is new in row 3, so first and last inserted row are both 3.
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 3);
    EXPECT_EQ(inserted[0][2].toInt(), 3);

    // Two lines merged back and the first one removed.
    t->setUtterances(lines({"zwo", "drei", "vier"}));
    EXPECT_EQ(shown(model), (QStringList{"zwo", "drei", "vier"}));
    // "vier" has moved from row 3 to 4 and now to 2, still under its first id.
    EXPECT_EQ(ids(model).last(), before[3]);
    // Five rows become three, but the removals may be announced as one range or several, so only a
    // lower bound is checked.
    EXPECT_GE(removed.size(), 1);

    // Deleting the meeting empties the list.
    ctx.remove(t.get());
    EXPECT_EQ(model.rowCount(), 0);
    // The spy has listened since the start, so no edit above, nor the deletion, was handled by a
    // reset.
    EXPECT_EQ(resets.size(), 0);
}

TEST(UtteranceListModelTest, SpeakerNamesFollowTheMappingsAndThePeople)
{
    QDir().mkpath(TestEnvironment::home() + QStringLiteral("/store"));
    auto store = ModelContainer::open(StoreSchema::shared(), TestEnvironment::home() + QStringLiteral("/store/Test.store"));
    ModelContext& ctx = store->mainContext();
    auto anna = StoredParticipant::create(QStringLiteral("Anna Schmidt"), std::nullopt, std::nullopt, nullptr);
    ctx.insert(anna);
    auto t = Transcription::create(QStringLiteral("M"), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
    t->setUtterances({Utterance(QStringLiteral("A"), QStringLiteral("eins"), 0, 1), Utterance(QStringLiteral("B"), QStringLiteral("zwei"), 1, 2)});
    ctx.insert(t);

    UtteranceListModel model(ctx, t);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Asks the model anew on each call, so the name is the current one and not a copy from before
    // an edit.
    auto name = [&](int row) { return model.index(row).data(UtteranceListModel::SpeakerNameRole).toString(); };
    EXPECT_EQ(name(0), QStringLiteral("A")); // not assigned: the label

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    auto m = SpeakerMapping::create(QStringLiteral("A"), 0, anna.get());
    // The mapping is not inserted by hand; linking it to the meeting is enough for the model to
    // use it.
    m->setTranscription(t.get());
    EXPECT_EQ(name(0), QStringLiteral("Anna Schmidt"));
    // Only label "A" has a mapping, so the second row keeps its bare label.
    EXPECT_EQ(name(1), QStringLiteral("B"));
    EXPECT_FALSE(changed.isEmpty());

    changed.clear();
    anna->setName(QStringLiteral("Anna Weber"));
    EXPECT_EQ(name(0), QStringLiteral("Anna Weber"));
    ASSERT_EQ(changed.size(), 1);
    // A rename alters neither text nor id, so the row is announced with the name role alone. Row 1
    // is not announced, as the count of one shows.
    EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>{UtteranceListModel::SpeakerNameRole});

    // Someone else's rename is none of this list's business.
    changed.clear();
    auto other = StoredParticipant::create(QStringLiteral("Bert"), std::nullopt, std::nullopt, nullptr);
    ctx.insert(other);
    other->setName(QStringLiteral("Bert B."));
    // Bert lives in the same context but no mapping of this meeting points to him, so neither his
    // insertion nor his rename reaches the rows.
    EXPECT_TRUE(changed.isEmpty());
}
