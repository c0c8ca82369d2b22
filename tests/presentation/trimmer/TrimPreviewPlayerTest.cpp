#include "presentation/trimmer/TrimPreviewPlayer.h"
#include "platform/audio/MediaPlayback.h"
#include "support/AudioTestUtil.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {
class TrimPreviewPlayerTest : public ::testing::Test {
protected:
    ManualClock clock;
    ManualClock::Scope scope { clock };
    TrimPreviewPlayer preview;
    QList<double> reported;

    void loadSeconds(int seconds)
    {
        const QString path = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("vorschau.mp3")),
            QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), { QStringLiteral("-c:a"), QStringLiteral("libmp3lame") });
        preview.load(path);
        preview.setOnTimeUpdate([this](double s) { reported << s; });
        opened();
    }
    // The player's own word that the load is done, the framework's first
    // start included.
    void opened()
    {
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !preview.isOpening(); }, AudioTestUtil::playerOpensWithinMs))
            << "still opening, " << (preview.player() ? "status " + std::to_string(int(preview.player()->mediaStatus())) : "the framework not started");
        ASSERT_TRUE(preview.player());
        ASSERT_EQ(preview.player()->mediaStatus(), QMediaPlayer::LoadedMedia) << "error '" << preview.player()->errorString().toStdString() << "'";
    }
    // One tick of the observer, after the player has moved past `position` ms.
    // The sound plays in real time: a machine busy with the whole suite, two
    // programs on two cores, has been seen to hold it for longer than the
    // usual wait. If it never gets there, say where it stood.
    void tickAfter(qint64 position)
    {
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return preview.player()->position() >= position; }, AudioTestUtil::playerOpensWithinMs))
            << "waited for " << position << " ms, stood at " << preview.player()->position() << " of " << preview.player()->duration()
            << " ms, status " << int(preview.player()->mediaStatus()) << ", state " << int(preview.player()->playbackState()) << ", error '"
            << preview.player()->errorString().toStdString() << "'";
        clock.advance(TrimPreviewPlayer::tickIntervalMs);
    }
};
}

TEST_F(TrimPreviewPlayerTest, BeforeLoadingNothingPlays)
{
    preview.playFrom(1, 2);
    EXPECT_FALSE(preview.isPlaying());
    preview.seekTo(1);
    preview.stop();
    EXPECT_FALSE(preview.isPlaying());
    clock.advance(1000);
    EXPECT_TRUE(reported.isEmpty());
}

// A load while the media framework still starts (its first start scans every
// plugin, seconds on a busy machine) returns at once and says it is opening;
// the file opens once the framework is up. The scan is held here until the
// load has returned, or for a minute if the load waits for it.
TEST_F(TrimPreviewPlayerTest, ALoadWhileTheFrameworkStartsReturnsAtOnceAndSaysItIsOpening)
{
    SKIP_WITHOUT_PULSE();
    const QString scanner = QStringLiteral("/usr/lib/x86_64-linux-gnu/gstreamer1.0/gstreamer-1.0/gst-plugin-scanner");
    if (!QFileInfo(scanner).isExecutable())
        GTEST_SKIP() << "no plugin scanner of the media framework";
    const QString release = AudioTestUtil::home(QStringLiteral("scan-may-go"));
    const QString held = AudioTestUtil::writeScript(AudioTestUtil::home(QStringLiteral("bin/held-plugin-scanner")),
        "while [ ! -e '" + release.toUtf8() + "' ]; do sleep 0.05; done\nexec " + scanner.toUtf8() + " \"$@\"\n");
    qputenv("GST_PLUGIN_SCANNER_1_0", held.toUtf8());
    const QString path = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("erst.mp3")),
        QStringLiteral("sine=frequency=440:duration=2"), {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")});
    QSemaphore returned;
    std::atomic<bool> waited {false};
    std::unique_ptr<QThread> watchdog(QThread::create([&] {
        if (returned.tryAcquire(1, 60000))
            return;
        waited = true;
        TestEnvironment::writeFile(QDir(TestEnvironment::home()).relativeFilePath(release), "");
    }));
    watchdog->start();

    preview.load(path);
    returned.release();
    watchdog->wait();
    EXPECT_FALSE(waited) << "the load waited for the framework's start";
    EXPECT_TRUE(preview.isOpening());

    TestEnvironment::writeFile(QDir(TestEnvironment::home()).relativeFilePath(release), "");
    opened();
    qunsetenv("GST_PLUGIN_SCANNER_1_0");
}

TEST_F(TrimPreviewPlayerTest, AnEndBeforeTheStartStopsAtTheFirstTick)
{
    SKIP_WITHOUT_PULSE();
    loadSeconds(8);
    preview.playFrom(5, 3);
    EXPECT_TRUE(preview.isPlaying());
    tickAfter(5000);
    EXPECT_FALSE(preview.isPlaying());
    ASSERT_EQ(reported.size(), 1);
    EXPECT_GE(reported.first(), 5.0);
    EXPECT_NE(preview.player()->playbackState(), QMediaPlayer::PlayingState);
}

TEST_F(TrimPreviewPlayerTest, PlaysToTheEndBoundAndRestartsWhereAsked)
{
    SKIP_WITHOUT_PULSE();
    loadSeconds(8);
    preview.playFrom(1, 1.5);
    tickAfter(1100);
    EXPECT_TRUE(preview.isPlaying());
    tickAfter(1500);
    EXPECT_FALSE(preview.isPlaying());
    // Stopped where it was, not rewound; the next play starts where it is asked to.
    EXPECT_GE(preview.player()->position(), 1500);
    preview.playFrom(1, 0);
    EXPECT_LT(preview.player()->position(), 1400);
    // A seek while playing keeps playing; without an end nothing stops it.
    preview.seekTo(6);
    tickAfter(6000);
    EXPECT_TRUE(preview.isPlaying());
    EXPECT_GE(reported.last(), 6.0);
    // Two seconds of sound are left; a machine busy with the whole suite has
    // been seen to need longer than the usual wait. If it never ends, say where it stood.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return preview.player()->mediaStatus() == QMediaPlayer::EndOfMedia; }, AudioTestUtil::playerOpensWithinMs))
        << "stood at " << preview.player()->position() << " of " << preview.player()->duration() << " ms, status "
        << int(preview.player()->mediaStatus()) << ", state " << int(preview.player()->playbackState()) << ", error '"
        << preview.player()->errorString().toStdString() << "'";
    clock.advance(TrimPreviewPlayer::tickIntervalMs);
    EXPECT_TRUE(preview.isPlaying());
    preview.stop();
    EXPECT_FALSE(preview.isPlaying());
}

TEST_F(TrimPreviewPlayerTest, PlayPressedWhileTheFileStillOpensStartsWhereAskedAndStopsAtTheEnd)
{
    SKIP_WITHOUT_PULSE();
    const QString path = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("frisch.mp3")),
        QStringLiteral("sine=frequency=440:duration=8"), { QStringLiteral("-c:a"), QStringLiteral("libmp3lame") });
    // The framework's start is the test's wait: Play is pressed while the file opens.
    MediaPlayback::warmUp().waitForFinished();
    preview.load(path);
    preview.setOnTimeUpdate([this](double s) { reported << s; });
    ASSERT_TRUE(preview.isOpening());
    preview.playFrom(5, 5.5);
    // Before the file is open the playhead stays where it was put.
    clock.advance(TrimPreviewPlayer::tickIntervalMs);
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_EQ(reported.last(), 5.0);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return preview.player()->position() > 0; }, AudioTestUtil::playerOpensWithinMs));
    EXPECT_GE(preview.player()->position(), 4900) << "played from the start of the file";
    tickAfter(5500);
    EXPECT_FALSE(preview.isPlaying());
    EXPECT_NE(preview.player()->playbackState(), QMediaPlayer::PlayingState);
    // The first look past the end bound stops it; how far past depends on how
    // busy the machine was, but never as far as the file's own end.
    EXPECT_GE(reported.last(), 5.5);
    EXPECT_LT(reported.last(), 8.0);
}

TEST_F(TrimPreviewPlayerTest, AnEndBoundMovedWhilePlayingStopsThereAndNotAtTheOldOne)
{
    SKIP_WITHOUT_PULSE();
    loadSeconds(8);
    preview.playFrom(1, 7);
    tickAfter(1200);
    EXPECT_TRUE(preview.isPlaying());
    preview.setEndTime(1.5);
    tickAfter(1500);
    EXPECT_FALSE(preview.isPlaying());
    // Moved behind the playhead: the next look stops it at once.
    preview.playFrom(2, 7);
    tickAfter(2100);
    preview.setEndTime(1.0);
    EXPECT_FALSE(preview.isPlaying());
    // Not playing: a moved bound starts nothing.
    preview.setEndTime(7);
    EXPECT_FALSE(preview.isPlaying());
}

// The trimmer's first Play of a window, pressed a while after the file was
// opened: heard and shown at once.
TEST(TrimPreviewPlayerFirstPlayTest, FirstPlayAfterAWaitIsHeardAndShownAtOnce)
{
    // A server of its own: its sink plays nothing of the other tests.
    AudioTestUtil::PrivateSoundServer server;
    ASSERT_TRUE(server.isRunning());
    ManualClock clock;
    ManualClock::Scope scope { clock };
    AudioTestUtil::SinkRecording sink;
    TrimPreviewPlayer preview;
    double shown = 0;
    preview.setOnTimeUpdate([&](double s) { shown = s; });
    preview.load(AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("lang.mp3")),
        QStringLiteral("sine=frequency=1000:duration=20"), { QStringLiteral("-c:a"), QStringLiteral("libmp3lame") }));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !preview.isOpening(); }, AudioTestUtil::playerOpensWithinMs));
    ASSERT_TRUE(preview.player());
    ASSERT_EQ(preview.player()->mediaStatus(), QMediaPlayer::LoadedMedia);
    TestEnvironment::waitUntil([] { return false; }, 3000);

    const auto watch = AudioTestUtil::watchPlay(
        sink, [&] { preview.playFrom(0, 20); },
        [&] {
            clock.advance(TrimPreviewPlayer::tickIntervalMs);
            return shown;
        },
        3000);
    EXPECT_GE(watch.silentSeconds, 0) << "nothing was heard";
    EXPECT_LT(watch.silentSeconds, 1.0);
    EXPECT_LT(watch.worstLagSeconds, 1.0);
    EXPECT_GT(shown, 2.0);
}
