#include "platform/audio/MediaPlayback.h"
#include "support/AudioTestUtil.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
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
