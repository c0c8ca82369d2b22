/*
 * Drives the transcript tab's view model against a transcription held by the shared
 * DatabaseService, along with the row model, search controller and audio player that hang on it.
 * Tests prepare the transcription, create the view model and call appear(), then change data or
 * issue commands and look at what the tab shows and what was stored. Saving is the link between
 * the two: when changed utterances are saved, an open tab reloads them and passes them on to the
 * player. Debounce, banner and player tick run on the manual clock, so they fire only when a test
 * advances it; the media player itself runs in real time.
 */
#include "localization/LocalizationService.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/audio/MediaPlayback.h"
#include "presentation/RecordingTrims.h"
#include "presentation/TranscriptEditorViewModel.h"
#include "presentation/TranscriptRowModel.h"
#include "services/store/DatabaseService.h"
#include "services/store/DemoModeService.h"
#include "support/ManualClock.h"
#include "support/AudioTestUtil.h"
#include "support/SpeakerFixtures.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMediaPlayer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
class TranscriptEditorViewModelTest : public ::testing::Test {
protected:
    ManualClock clock;
    // Installed before the transcription below is created and before a test body builds a view
    // model that starts timers.
    ManualClock::Scope scope{clock};
    // The context DatabaseService saves through, so a spy on its didSave counts the writes made by
    // the view model.
    ModelContext& context = DatabaseService::shared().modelContext();
    std::shared_ptr<Transcription> t = DatabaseService::shared().createTranscription(
        QStringLiteral("Workshop"), QDateTime::currentDateTimeUtc(), nullptr, std::nullopt, QStringLiteral("de"), false);

    // A trim whose file and record are in place, as the screens hear of it.
    static void trim(Transcription& meeting, double seconds)
    {
        // Read before setDuration() overwrites it: the announcement carries both lengths, and
        // whether a confirmation appears depends on comparing them.
        const double before = meeting.duration();
        meeting.setDuration(seconds);
        RecordingTrims::shared().announce(meeting.id(), before, seconds);
    }

    // The local p ends with this call, so the returned raw pointer relies on the context to keep
    // the inserted person alive.
    StoredParticipant* person(const QString& name)
    {
        auto p = StoredParticipant::create(name, std::nullopt, std::nullopt, nullptr);
        context.insert(p);
        return p.get();
    }

    // Utterances last 4 s and start 5 s apart, so three of them cover 0-4, 5-9 and 10-14. The save
    // at the end is what makes an already open tab reload.
    void setUtterances(const QList<QPair<QString, QString>>& speakerAndText)
    {
        QList<Utterance> list;
        double start = 0;
        for (const auto& [speaker, text] : speakerAndText) {
            list.append(Utterance(speaker, text, start, start + 4));
            start += 5;
        }
        t->setUtterances(list);
        DatabaseService::shared().save();
    }

    // Parses the stored JSON rather than asking the view model, whose cache could differ from what
    // was written. Utterances must have been set before, since the optional data is dereferenced.
    static QStringList storedTexts(const Transcription& tr)
    {
        QStringList out;
        for (const QJsonValue& v : QJsonDocument::fromJson(*tr.utterancesData()).array())
            out << v.toObject().value(QStringLiteral("text")).toString();
        return out;
    }
};
}

TEST_F(TranscriptEditorViewModelTest, CommittedCorrectionIsStoredTrimmedAndUnchangedTextWritesNothing)
{
    setUtterances({{"A", "Alter Text"}, {"B", "Zweiter"}});
    // A formatted text has to exist for the correction to rewrite it; the next test covers the
    // case without one.
    t->setTranscriptText(QStringLiteral("alt"));
    DatabaseService::shared().save();
    TranscriptEditorViewModel vm(t);
    vm.appear();
    // Created after the setup has been saved, so the count starts at zero.
    QSignalSpy saves(&context, &ModelContext::didSave);

    // What the row hands over, then what the tab writes.
    const auto unchanged = TranscriptEditorViewModel::editToCommit(QStringLiteral(" \n Alter Text\t"), QStringLiteral("Alter Text"));
    // Whitespace at both ends is stripped before comparing, so " \n Alter Text\t" equals the old
    // text and there is nothing to commit. A text of blanks only is dropped too, which means a row
    // cannot be emptied this way.
    EXPECT_EQ(unchanged, std::nullopt);
    EXPECT_EQ(TranscriptEditorViewModel::editToCommit(QStringLiteral("   "), QStringLiteral("Alter Text")), std::nullopt);
    // Two utterances make 0 and 1 the valid indexes. The same text at 0 and the indexes 2 and -1
    // must neither save nor leave a pending change in the context.
    vm.commitUtteranceEdit(0, QStringLiteral("Alter Text"));
    vm.commitUtteranceEdit(2, QStringLiteral("ausserhalb"));
    vm.commitUtteranceEdit(-1, QStringLiteral("ausserhalb"));
    EXPECT_EQ(saves.count(), 0);
    EXPECT_FALSE(context.hasChanges());

    const auto edited = TranscriptEditorViewModel::editToCommit(QStringLiteral("  Neuer Text  "), QStringLiteral("Alter Text"));
    ASSERT_TRUE(edited);
    vm.commitUtteranceEdit(0, *edited);
    // The corrected utterance and the rewritten formatted transcript go out in a single save.
    EXPECT_EQ(saves.count(), 1);
    EXPECT_EQ(storedTexts(*t), (QStringList{"Neuer Text", "Zweiter"}));
    EXPECT_TRUE(t->transcriptText()->contains(QStringLiteral("Neuer Text"))) << "a formatted transcript is rewritten";
    EXPECT_EQ(vm.cachedUtterances()[0].text, QStringLiteral("Neuer Text")) << "the tab reloads from the stored data";
    // Only the text is replaced; start time and speaker of the utterance carry over.
    EXPECT_EQ(vm.cachedUtterances()[0].start, 0);
    EXPECT_EQ(vm.cachedUtterances()[0].speaker, QStringLiteral("A"));
}

TEST_F(TranscriptEditorViewModelTest, AnUnsetFormattedTranscriptStaysUnset)
{
    setUtterances({{"A", "Eins"}});
    TranscriptEditorViewModel vm(t);
    vm.appear();
    vm.commitUtteranceEdit(0, QStringLiteral("Zwei"));
    // A correction updates a formatted transcript but does not create one.
    EXPECT_EQ(t->transcriptText(), std::nullopt);
}

TEST_F(TranscriptEditorViewModelTest, SpeakerNamesAudienceAndNameLines)
{
    StoredParticipant* anna = person(QStringLiteral("Anna Berg"));
    // The audience is recognised by this name, so the spelling matters here and in the demo mode
    // test below.
    StoredParticipant* audience = person(QStringLiteral("Publikum"));
    StoredParticipant* bernd = person(QStringLiteral("Bernd Ost"));
    // The later mapping of a label wins; a mapping without a person leaves the label.
    SpeakerFixtures::assign(t.get(), {{"A", bernd}, {"A", anna}, {"B", audience}, {"C", nullptr}});
    // Mappings, mode and utterances are all in place before the view model is built, so appear()
    // reads them together.
    t->setIsWorkshopMode(true);
    setUtterances({{"A", "Hallo"}, {"B", "Frage aus dem Saal"}, {"A", "Antwort"}, {"C", "Unbekannt"}});

    TranscriptEditorViewModel vm(t);
    vm.appear();
    EXPECT_EQ(vm.speakerName(0), QStringLiteral("Anna Berg"));
    EXPECT_EQ(vm.speakerName(3), QStringLiteral("C"));
    // Main speaker, audience remark, main speaker again: the name shows again.
    EXPECT_EQ((QList<bool>{vm.showSpeakerName(0), vm.showSpeakerName(1), vm.showSpeakerName(2), vm.showSpeakerName(3)}),
        (QList<bool>{true, true, true, true}));

    TranscriptRowModel rows(vm);
    // Checks the row removal and insertion caused by the filter below and aborts if the model's
    // signals do not fit its contents.
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(rows.rowCount(), 4);
    EXPECT_TRUE(rows.index(1).data(TranscriptRowModel::IsSecondaryRole).toBool());

    // Drops the remark at index 1. The rows left carry the indexes 0, 2 and 3, so row 1 now stands
    // for index 2.
    vm.setHidePublikum(true);
    EXPECT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(rows.index(1).data(TranscriptRowModel::IndexRole).toInt(), 2) << "rows keep their place in the whole list";
    EXPECT_EQ(rows.index(1).data(TranscriptRowModel::ShowSpeakerNameRole).toBool(), true);
    vm.searchController().setQuery(QStringLiteral("saal"));
    // The search runs inside this call, once the debounce time has passed on the manual clock.
    clock.advance(TranscriptSearchController::debounceMs);
    EXPECT_EQ(vm.searchController().matchCount(), 0) << "hidden remarks are not found";

    // Showing the remarks again repeats the search at once with the query still set; no further
    // advance of the clock is needed.
    vm.setHidePublikum(false);
    EXPECT_EQ(vm.searchController().matchCount(), 1);
    EXPECT_TRUE(rows.index(1).data(TranscriptRowModel::IsSearchMatchRole).toBool());
}

TEST_F(TranscriptEditorViewModelTest, DemoModeAndUnreliableAttributionChangeOnlyWhatIsShown)
{
    StoredParticipant* audience = person(QStringLiteral("Publikum"));
    SpeakerFixtures::assign(t.get(), {{"B", audience}});
    t->setIsWorkshopMode(true);
    setUtterances({{"B", "Frage"}});

    // The second argument answers whether demo mode is on; here it is forced on for this view
    // model alone.
    TranscriptEditorViewModel demo(t, [] { return true; });
    demo.appear();
    // The pseudonym is derived from the person's id, so the expected value can be computed without
    // knowing its text.
    EXPECT_EQ(demo.speakerName(0), DemoModeService::personName(audience->id()));
    EXPECT_FALSE(demo.isAudienceUtterance(demo.cachedUtterances()[0])) << "a pseudonym is not recognised as the audience";

    t->setSpeakerAttributionUnreliable(true);
    TranscriptEditorViewModel unreliable(t);
    unreliable.appear();
    // 0x2014 is the em dash, shown in place of any name, even though label B still has a person
    // assigned.
    EXPECT_EQ(unreliable.speakerName(0), QString(QChar(0x2014)));
    EXPECT_EQ(audience->name(), QStringLiteral("Publikum"));
}

TEST_F(TranscriptEditorViewModelTest, ContentFallsBackFromRowsToTextsToTheEmptyState)
{
    TranscriptEditorViewModel vm(t);
    vm.appear();
    EXPECT_EQ(vm.content(), TranscriptEditorViewModel::Content::empty);
    // Seen by content() without a save or a reload, unlike the utterances at the end of this test.
    t->setRawTranscriptText(QStringLiteral("roh"));
    EXPECT_EQ(vm.content(), TranscriptEditorViewModel::Content::rawTranscriptText);
    t->setTranscriptText(QStringLiteral(""));
    EXPECT_EQ(vm.content(), TranscriptEditorViewModel::Content::rawTranscriptText) << "an empty text counts as none";
    t->setTranscriptText(QStringLiteral("formatiert"));
    EXPECT_EQ(vm.plainText(), QStringLiteral("formatiert"));
    // A failed status does not hide utterances that are there: they still win over both texts.
    t->setStatusRaw(QStringLiteral("failed"));
    setUtterances({{"A", "Eins"}});
    EXPECT_EQ(vm.content(), TranscriptEditorViewModel::Content::utterances) << "stored utterances reload the tab";
}

TEST_F(TranscriptEditorViewModelTest, FindBarOpensOnlyWithUtterancesAndClosingResetsTheSearch)
{
    // Without utterances the toggle does nothing, so the bar stays closed.
    TranscriptEditorViewModel empty(t);
    empty.appear();
    empty.toggleFindBar();
    EXPECT_FALSE(empty.showFindBar());

    setUtterances({{"A", "Budget"}, {"B", "Budget"}});
    TranscriptEditorViewModel vm(t);
    vm.appear();
    vm.toggleFindBar();
    EXPECT_TRUE(vm.showFindBar());
    EXPECT_TRUE(vm.suppressSpaceShortcut());
    vm.searchController().setQuery(QStringLiteral("budget"));
    clock.advance(TranscriptSearchController::debounceMs);
    // Moves off the first match, so that clearing the position on closing is a visible change.
    vm.searchController().nextMatch();
    EXPECT_EQ(vm.searchState().currentMatchIndex(), 1);
    vm.toggleFindBar();
    EXPECT_FALSE(vm.showFindBar());
    // QString() compares equal to any empty string, so this asks only for an empty query.
    EXPECT_EQ(vm.searchController().query(), QString());
    EXPECT_EQ(vm.searchController().matchCount(), 0);
    EXPECT_EQ(vm.searchState().currentMatchIndex(), std::nullopt);
    EXPECT_FALSE(vm.suppressSpaceShortcut());
}

TEST_F(TranscriptEditorViewModelTest, EachTrimShowsItsOwnConfirmationForItsFullTime)
{
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
    setUtterances({{"A", "Eins"}});
    // A length must be known beforehand, or the first trim would not be confirmed.
    t->setDuration(300);
    TranscriptEditorViewModel vm(t);
    vm.appear();
    // 125 s = 2 * 60 + 5, shown as 2:05; the 90 s further down become 1:30.
    trim(*t, 125);
    EXPECT_EQ(vm.trimConfirmation(), QStringLiteral("Aufnahme auf 2:05 gekürzt"));
    clock.advance(2000);
    trim(*t, 90);
    EXPECT_EQ(vm.trimConfirmation(), QStringLiteral("Aufnahme auf 1:30 gekürzt"));
    // Now 4000 ms after the first trim but only 2000 ms after the second. A timer left over from
    // the first would have cleared the banner by this point; the second one's own time is up at
    // the next step.
    clock.advance(2000);
    EXPECT_TRUE(vm.trimConfirmation()) << "the first trim's timer leaves the newer banner alone";
    clock.advance(2000);
    EXPECT_EQ(vm.trimConfirmation(), std::nullopt);
}

// Only a trim of a recording that had a length confirms one: the first
// length of a new recording, the service's own figure, a trim of a recording
// without a known length or of another meeting say nothing.
TEST_F(TranscriptEditorViewModelTest, OnlyATrimOfAKnownLengthIsConfirmed)
{
    setUtterances({{"A", "Eins"}});
    auto other = DatabaseService::shared().createTranscription(
        QStringLiteral("Andere"), QDateTime::currentDateTimeUtc(), nullptr, std::nullopt, QStringLiteral("de"), false);
    other->setDuration(60);
    TranscriptEditorViewModel vm(t);
    vm.appear();
    // Plain length changes, from unknown to 11.3 and then to 11, without an announcement.
    t->setDuration(11.3);
    t->setDuration(11);
    EXPECT_EQ(vm.trimConfirmation(), std::nullopt);
    trim(*other, 30);
    EXPECT_EQ(vm.trimConfirmation(), std::nullopt);
    // Announced, but from 11 to 11.
    trim(*t, 11);
    EXPECT_EQ(vm.trimConfirmation(), std::nullopt) << "the length did not change";
    // Zero counts as no known length, so the announced change from 0 to 8 is silent, while the one
    // from 8 to 5 below is confirmed.
    t->setDuration(0);
    trim(*t, 8);
    EXPECT_EQ(vm.trimConfirmation(), std::nullopt) << "no length was known";
    trim(*t, 5);
    EXPECT_TRUE(vm.trimConfirmation());
}

TEST_F(TranscriptEditorViewModelTest, PlayingRowAndSearchMatchReachOnlyTheirRows)
{
    setUtterances({{"A", "Eins"}, {"B", "Zwei"}, {"A", "Drei"}});
    // A missing recording still gives the player the utterances to follow.
    t->setAudioURL(QUrl::fromLocalFile(QStringLiteral("/nicht/da.mp3")));
    TranscriptEditorViewModel vm(t);
    vm.appear();
    TranscriptRowModel rows(vm);
    // Created after the rows are loaded, so it counts only the changes playback causes.
    QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);
    vm.playFrom(1);
    EXPECT_TRUE(vm.audioPlayer().isPlaying());
    EXPECT_TRUE(rows.index(1).data(TranscriptRowModel::IsPlayingRole).toBool());
    ASSERT_EQ(changes.count(), 1);
    // The first signal argument is the top left index, which names the row that changed.
    EXPECT_EQ(changes.at(0).at(0).value<QModelIndex>().row(), 1);
    // One change for row 1, then one each for rows 1 and 2 as the highlight moves: three in all.
    vm.playFrom(2);
    EXPECT_EQ(changes.count(), 3) << "the old row and the new one";
    EXPECT_TRUE(vm.audioPlayer().isPlaying()) << "playing from a row never pauses";
    // 3725 s = 1 * 3600 + 2 * 60 + 5. The hour appears only when there is one, as the zero case
    // shows.
    EXPECT_EQ(TranscriptRowModel::timeText(3725), QStringLiteral("[1:02:05]"));
    EXPECT_EQ(TranscriptRowModel::timeText(0), QStringLiteral("[0:00]"));
}

TEST_F(TranscriptEditorViewModelTest, ATranscriptArrivingWhileTheTabIsOpenLoadsThePlayerWithIt)
{
    SKIP_WITHOUT_PULSE();
    // The framework's start is the test's wait, not the player's.
    MediaPlayback::warmUp().waitForFinished();
    // The tab opened while the recording was still being converted: no file yet.
    const QString path = AudioTestUtil::home(QStringLiteral("ankunft.mp3"));
    t->setAudioURL(QUrl::fromLocalFile(path));
    TranscriptEditorViewModel vm(t);
    vm.appear();
    AudioPlayerViewModel& player = vm.audioPlayer();

    // The file has to be complete before the save below, because that save makes the tab load the
    // player again. The source is a 4 s sine tone encoded as MP3.
    AudioTestUtil::makeAudio(path, QStringLiteral("sine=frequency=440:duration=4"), {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")});
    t->setUtterances({Utterance(QStringLiteral("A"), QStringLiteral("Eins"), 0.2, 0.9),
        Utterance(QStringLiteral("B"), QStringLiteral("Zwei"), 1.0, 3.5)});
    DatabaseService::shared().save();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return player.duration() > 0; }, AudioTestUtil::playerOpensWithinMs))
        << "the player never opened the file";
    // MP3 stores whole frames plus padding, so the length is compared with a tolerance.
    EXPECT_NEAR(player.duration(), 4.0, 0.1);

    player.togglePlayPause();
    // QMediaPlayer counts in milliseconds of real playback, so this waits for actual sound to
    // pass. 1200 ms lies within the second utterance, 1.0 to 3.5 s.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return player.player()->position() >= 1200; }, AudioTestUtil::playerOpensWithinMs));
    // The view model copies the position on its tick, which runs on the manual clock; without this
    // step currentTime() and the highlight would lag behind.
    clock.advance(AudioPlayerViewModel::tickIntervalMs);
    EXPECT_GE(player.currentTime(), 1.2);
    EXPECT_EQ(player.highlightState().highlightedUtteranceIndex(), 1) << "the line being heard";

    // A corrected row changes the utterances again: playback goes on where it is.
    vm.commitUtteranceEdit(1, QStringLiteral("Zwei, korrigiert"));
    EXPECT_TRUE(player.isPlaying());
    // Opening the file again would put the position back to the start, so this shows the player
    // was left running.
    EXPECT_GE(player.player()->position(), 1200);
    EXPECT_EQ(player.utterances().at(1).text, QStringLiteral("Zwei, korrigiert"));
    player.stop();
}
