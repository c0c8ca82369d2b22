#include "platform/audio/MediaPlayback.h"
#include "support/AudioTestUtil.h"
#include "support/FifoTrap.h"
#include "support/HostileFile.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMediaPlayer>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {
// The property blocks `pactl list <what>` prints for this process.
QStringList ourBlocks(const QString& what)
{
    const QString pid = QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid());
    return AudioTestUtil::pactl({ QStringLiteral("list"), what })
        .split(QRegularExpression(QStringLiteral("\n(?=\\S)")))
        .filter(pid);
}
}

// The sound framework frees the main loop its PulseAudio sinks share when the
// last of them closes, and a player torn down while it opens its file then
// aborts the program. Once the framework has started, one connection of ours
// holds that loop for good: a client on the sound server, playing nothing.
TEST(MediaPlaybackTest, OnceStartedTheFrameworkKeepsItsSoundOutputLoopWithoutAStream)
{
    SKIP_WITHOUT_PULSE();
    MediaPlayback::warmUp().waitForFinished();
    ASSERT_TRUE(TestEnvironment::waitUntil([] { return !ourBlocks(QStringLiteral("clients")).filter(QStringLiteral("held output")).isEmpty(); }))
        << ourBlocks(QStringLiteral("clients")).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(ourBlocks(QStringLiteral("sink-inputs")).isEmpty()) << "the held output plays nothing";

    // Players come and go, the one still opening its file too; the loop stays.
    const QString path = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("kurz.mp3")),
        QStringLiteral("sine=frequency=440:duration=2"), { QStringLiteral("-c:a"), QStringLiteral("libmp3lame") });
    for (int i = 0; i < 3; ++i) {
        MediaPlayback::Player player = MediaPlayback::open(path);
        TestEnvironment::waitUntil([] { return false; }, i * 40);
    }
    EXPECT_EQ(ourBlocks(QStringLiteral("clients")).filter(QStringLiteral("held output")).size(), 1);
}

// The framework opens a player's file on the thread that asks for it. A
// replaced meeting file is refused before that (a FIFO held the main thread
// in its open for good, a device would be read without end); a regular file
// plays, its length read from the file the door opened.
TEST(MediaPlaybackTest, APlayerOpensOnlyARegularFileAndNeverWaitsForAFifo)
{
    SKIP_WITHOUT_PULSE();
    MediaPlayback::warmUp().waitForFinished();
    for (const HostileFile::Kind kind : {HostileFile::Kind::fifo, HostileFile::Kind::linkToDevZero, HostileFile::Kind::directory}) {
        SCOPED_TRACE(HostileFile::name(kind).toStdString());
        const QString path = AudioTestUtil::home(QStringLiteral("ersetzt.mp3"));
        FifoTrap trap;
        ASSERT_TRUE(kind == HostileFile::Kind::fifo ? trap.make(path) : HostileFile::put(path, kind));
        {
            MediaPlayback::Player player = MediaPlayback::open(path);
            EXPECT_TRUE(player->source().isEmpty()) << player->source().toString().toStdString();
        }
        EXPECT_FALSE(trap.fired()) << "the player waited in the open of a FIFO";
        QFile::remove(path);
        QDir(path).removeRecursively();
    }

    const QString path = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("echt.mp3")),
        QStringLiteral("sine=frequency=440:duration=2"), { QStringLiteral("-c:a"), QStringLiteral("libmp3lame") });
    MediaPlayback::Player player = MediaPlayback::open(path);
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return player->duration() > 1500; }, 20000)) << player->duration();
}
