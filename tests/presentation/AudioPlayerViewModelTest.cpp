#include "models/Transcription.h"
#include "platform/AppLogger.h"
#include "platform/PartialFiles.h"
#include "platform/audio/MediaPlayback.h"
#include "presentation/AudioPlayerViewModel.h"
#include "services/audio/StreamLayout.h"
#include "services/store/DatabaseService.h"
#include "support/AudioTestUtil.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QMediaPlayer>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
const QList<Utterance> kList{
    {QStringLiteral("A"), QStringLiteral("eins"), 0.5, 1.5},
    {QStringLiteral("B"), QStringLiteral("zwei"), 2.0, 3.5},
};

class AudioPlayerViewModelTest : public ::testing::Test {
protected:
    ManualClock clock;
    ManualClock::Scope scope{clock};
    AudioPlayerViewModel model;

    static QString fixtureMp3()
    {
        return AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("meeting.mp3")),
            QStringLiteral("sine=frequency=440:duration=4"), {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")});
    }
    void loadFixture()
    {
        const QString path = fixtureMp3();
        // The framework's start is the test's wait, not the player's.
        MediaPlayback::warmUp().waitForFinished();
        model.load(QUrl::fromLocalFile(path), kList);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return model.duration() > 0; })) << "duration never arrived";
    }
};
}

// The first player of a run waits for the media framework's start, which
// takes many seconds on a busy machine: the load returns at once (the window
// goes on answering, a finished conversion's report too), and the player
// opens once the framework is up. A stop meanwhile opens nothing.
TEST_F(AudioPlayerViewModelTest, TheFirstLoadNeverWaitsForTheMediaFramework)
{
    SKIP_WITHOUT_PULSE();
    const QString path = fixtureMp3();
    const QFuture<void> framework = MediaPlayback::warmUp();
    // The framework starts once per process: this case comes first in its
    // file, so the program run whole (as CI runs it) looks at that start too.
    ASSERT_FALSE(framework.isFinished()) << "an earlier case of this process started the media framework";
    model.load(QUrl::fromLocalFile(path), kList);
    EXPECT_FALSE(framework.isFinished()) << "the load waited for the framework";
    EXPECT_EQ(model.player(), nullptr);
    model.stop();
    model.load(QUrl::fromLocalFile(path), kList);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return model.duration() > 0; }, 30000));
    ASSERT_TRUE(model.player());
    EXPECT_NEAR(model.duration(), 4.0, 0.1);
    model.stop();
    EXPECT_EQ(model.player(), nullptr);
}

TEST_F(AudioPlayerViewModelTest, LoadReadsTheDurationAndStartsPausedAtZero)
{
    SKIP_WITHOUT_PULSE();
    loadFixture();
    EXPECT_NEAR(model.duration(), 4.0, 0.1);
    EXPECT_FALSE(model.isPlaying());
    EXPECT_EQ(model.currentTime(), 0);
    // Before the first utterance: the index is 0 but nothing is highlighted.
    EXPECT_EQ(model.currentUtteranceIndex(), 0);
    EXPECT_EQ(model.highlightState().highlightedUtteranceIndex(), std::nullopt);
}

TEST_F(AudioPlayerViewModelTest, SeekMovesThePlayerAndRequestsAScroll)
{
    SKIP_WITHOUT_PULSE();
    loadFixture();
    model.seek(2.5);
    EXPECT_EQ(model.currentTime(), 2.5);
    EXPECT_EQ(model.currentUtteranceIndex(), 1);
    EXPECT_EQ(model.highlightState().highlightedUtteranceIndex(), 1);
    EXPECT_EQ(model.shouldScrollToUtterance(), 1);
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return model.player()->position() == 2500; }));

    // Backwards by the skip button: the scan starts again and finds the first.
    model.setShouldScrollToUtterance(std::nullopt);
    model.seek(AudioPlayerViewModel::skipBackTarget(model.currentTime()));
    EXPECT_EQ(model.currentTime(), 0);
    EXPECT_EQ(model.shouldScrollToUtterance(), 0);
}

TEST_F(AudioPlayerViewModelTest, SpeedChosenWhilePausedStaysPausedAndAppliesOnPlay)
{
    SKIP_WITHOUT_PULSE();
    loadFixture();
    model.setSpeed(2.0f);
    EXPECT_FALSE(model.isPlaying());
    EXPECT_NE(model.player()->playbackState(), QMediaPlayer::PlayingState);
    EXPECT_EQ(AudioPlayerViewModel::speedLabel(model.playbackSpeed()), QStringLiteral("2x"));

    model.togglePlayPause();
    EXPECT_TRUE(model.isPlaying());
    EXPECT_EQ(model.player()->playbackRate(), 2.0);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return model.player()->position() > 600; }));
    // The periodic observer runs on the application clock.
    clock.advance(AudioPlayerViewModel::tickIntervalMs);
    EXPECT_GT(model.currentTime(), 0.6);
    EXPECT_TRUE(model.currentUtteranceIndex().has_value());

    model.stop();
    EXPECT_FALSE(model.isPlaying());
    EXPECT_EQ(model.player(), nullptr);
    EXPECT_EQ(clock.pendingTimers(), 0) << "the observer is gone with the player";
}

// A meeting's player is replaced as its transcript arrives, often while it
// still opens its file. Tearing it down then can abort the whole program in
// the sound framework, so it ends once the opening has settled: silent and
// unheard until then, gone after.
TEST_F(AudioPlayerViewModelTest, APlayerEndedWhileItOpensItsFileEndsOnceOpenedAndIsNotHeardFrom)
{
    SKIP_WITHOUT_PULSE();
    const QString path = fixtureMp3();
    // The framework is up: the load opens its player at once.
    MediaPlayback::warmUp().waitForFinished();
    model.load(QUrl::fromLocalFile(path), kList);
    QPointer<QMediaPlayer> opening = model.player();
    ASSERT_TRUE(opening);
    ASSERT_EQ(opening->mediaStatus(), QMediaPlayer::LoadingMedia);
    model.stop();
    EXPECT_EQ(model.player(), nullptr);
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return opening.isNull(); })) << "the ended player lingers";
    EXPECT_EQ(model.duration(), 0) << "the ended player's length reached the screen";

    // Replaced at once, twice over, as the transcript and its length arrive.
    model.load(QUrl::fromLocalFile(path), kList);
    model.stop();
    model.load(QUrl::fromLocalFile(path), kList);
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return model.player()->mediaStatus() == QMediaPlayer::LoadedMedia; }));
    EXPECT_NEAR(model.duration(), 4.0, 0.1);
}

TEST_F(AudioPlayerViewModelTest, MissingFileIsLoggedAndKeepsTheEarlierPlayer)
{
    SKIP_WITHOUT_PULSE();
    loadFixture();
    QMediaPlayer* before = model.player();
    const QString missing = AudioTestUtil::home(QStringLiteral("weg/nicht da.mp3"));
    const QList<Utterance> other{{QStringLiteral("C"), QStringLiteral("neu"), 0, 1}};
    model.load(QUrl::fromLocalFile(missing), other);
    EXPECT_EQ(model.player(), before);
    EXPECT_EQ(model.utterances().size(), 1) << "the utterances are taken all the same";
    AppLogger::shared().flush();
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Audio file not found: ") + missing));
}

// A listener opens a meeting, reads a while and then presses Play: the sound
// and the time shown start at once, however long the player waited paused.
TEST(AudioPlayerViewModelFirstPlayTest, FirstPlayAfterAWaitIsHeardAndShownAtOnce)
{
    // A server of its own: its sink plays nothing of the other tests.
    AudioTestUtil::PrivateSoundServer server;
    ASSERT_TRUE(server.isRunning());
    ManualClock clock;
    ManualClock::Scope scope { clock };
    AudioTestUtil::SinkRecording sink;
    AudioPlayerViewModel model;
    const QString path = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("lang.mp3")),
        QStringLiteral("sine=frequency=1000:duration=20"), { QStringLiteral("-c:a"), QStringLiteral("libmp3lame") });
    MediaPlayback::warmUp().waitForFinished();
    model.load(QUrl::fromLocalFile(path), kList);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return model.duration() > 0; }));
    TestEnvironment::waitUntil([] { return false; }, 3000);

    const auto watch = AudioTestUtil::watchPlay(
        sink, [&] { model.togglePlayPause(); },
        [&] {
            clock.advance(AudioPlayerViewModel::tickIntervalMs);
            return model.currentTime();
        },
        3000);
    EXPECT_GE(watch.silentSeconds, 0) << "nothing was heard";
    EXPECT_LT(watch.silentSeconds, 1.0);
    EXPECT_LT(watch.worstLagSeconds, 1.0);
    EXPECT_GT(model.currentTime(), 2.0);
}

TEST(AudioPlayerViewModelRulesTest, UnloadedModelOnlyChangesItsValues)
{
    AudioPlayerViewModel model;
    model.load(QUrl::fromLocalFile(QStringLiteral("/nicht/da.mp3")), {});
    model.togglePlayPause();
    EXPECT_TRUE(model.isPlaying()) << "the pause symbol shows, without sound";
    model.seek(3);
    EXPECT_EQ(model.currentTime(), 3);
    EXPECT_EQ(model.currentUtteranceIndex(), std::nullopt);
    model.setSpeed(0.75f);
    EXPECT_EQ(model.playbackSpeed(), 0.75f);
}

TEST(AudioPlayerViewModelRulesTest, SpeedLabelsAndSkipTargets)
{
    QStringList labels;
    for (float s : AudioPlayerViewModel::speeds())
        labels << AudioPlayerViewModel::speedLabel(s);
    EXPECT_EQ(labels, (QStringList{"0.5x", "0.75x", "1x", "1.25x", "1.5x", "2x"}));

    struct Case {
        double current, duration, back, forward;
    };
    const Case cases[] = {
        {10, 100, 0, 25},
        {90, 100, 75, 100}, // 10 s before the end goes to the end
        {0, 0, 0, 0},       // length not known yet
        {40, 55, 25, 55},   // exactly 15 s left is not less than the length
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AudioPlayerViewModel::skipBackTarget(c.current), c.back);
        EXPECT_EQ(AudioPlayerViewModel::skipForwardTarget(c.current, c.duration), c.forward);
    }
}

namespace {
// The file a player plays, through the descriptor it was handed.
QString playedFile(const AudioPlayerViewModel& model)
{
    return model.player() ? QFileInfo(model.player()->source().toLocalFile()).symLinkTarget() : QString();
}
}

// A meeting stored before such files came as single-stream copies may name
// a file of two sound tracks or of Ogg chains, in which a seek can freeze
// the window for good. The player never opens it as it is: a single-stream
// copy is made once, becomes the meeting's audio and plays to the end
// across the chains; the user's file stays as it was.
TEST_F(AudioPlayerViewModelTest, AMeetingsFileOfSeveralStreamsOrChainsIsBroughtToOneBeforeItPlays)
{
    SKIP_WITHOUT_PULSE();
    using namespace AudioTestUtil;
    MediaPlayback::warmUp().waitForFinished();
    const std::pair<QString, double> files[] = {
        {makeAudio(home(QStringLiteral("Aufnahmen/Bildschirm.m4a")), QStringLiteral("sine=f=300:duration=3"),
             {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=f=3000:duration=2"),
                 QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"), QStringLiteral("-c:a"),
                 QStringLiteral("aac")}),
            3.0},
        {makeChainedOgg(home(QStringLiteral("Aufnahmen/Zusammengefügt.ogg")), 2, 3), 5.0},
    };
    for (const auto& [path, seconds] : files) {
        SCOPED_TRACE(path.toStdString());
        const std::shared_ptr<Transcription> meeting = DatabaseService::shared().createTranscription(
            QFileInfo(path).completeBaseName(), QDateTime::currentDateTimeUtc(), nullptr, std::nullopt, QStringLiteral("de"), false);
        meeting->setAudioURL(QUrl::fromLocalFile(path));
        ASSERT_TRUE(DatabaseService::shared().save());
        const QByteArray before = fileBytes(path);
        AudioPlayerViewModel player;
        player.setMeeting(meeting);
        player.load(QUrl::fromLocalFile(path), kList);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return player.player() != nullptr; }, 60000)) << "nothing plays";
        const QString played = playedFile(player);
        EXPECT_NE(played, path);
        EXPECT_EQ(meeting->audioURL()->toLocalFile(), played);
        EXPECT_TRUE(PartialFiles::inTemporaryFolder(played));
        EXPECT_EQ(streamTypes(played), QStringLiteral("audio"));
        EXPECT_LE(StreamLayout::oggChains(played).size(), 1);
        EXPECT_NEAR(meeting->duration(), seconds, 0.1);
        EXPECT_EQ(fileBytes(path), before);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return player.duration() > 0; }));
        EXPECT_NEAR(player.duration(), seconds, 0.1);

        // Into the later chain or past the shorter track, and on to the end.
        player.seek(seconds - 1.0);
        player.togglePlayPause();
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return player.player()->mediaStatus() == QMediaPlayer::EndOfMedia; }, 20000));

        // Opened again, the meeting's copy plays as it is: no second copy.
        player.stop();
        player.load(*meeting->audioURL(), kList);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return player.player() != nullptr; }));
        EXPECT_EQ(playedFile(player), played);
        player.stop();
    }
}
