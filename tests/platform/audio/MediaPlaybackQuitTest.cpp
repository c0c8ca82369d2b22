// The media framework's first start, as the program meets it in a fresh
// home: a quit while it scans its plugins. A program of its own, as the
// framework starts once per process.
#include "platform/WorkPool.h"
#include "platform/audio/MediaPlayback.h"
#include "support/AudioTestUtil.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {
// The command lines of this process's children.
QStringList childCommands()
{
    QStringList out;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(QStringLiteral("/proc/self/task/%1/children").arg(task));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& pid : children.readAll().split(' ')) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(QString::fromLatin1(pid.trimmed())));
            if (!pid.trimmed().isEmpty() && cmdline.open(QIODevice::ReadOnly))
                out << QString::fromLocal8Bit(cmdline.readAll().replace('\0', ' '));
        }
    }
    return out;
}
}

// The framework's first start in a home without its plugin registry scans
// every plugin in a helper process of its own and waits for it, seconds long
// and deaf to any stop. The quit neither waits for that helper nor for the
// work that waits for it.
TEST(MediaPlaybackQuitTest, AQuitDoesNotWaitForTheFrameworksPluginScan)
{
    const QStringList scanners = QDir(QStringLiteral("/usr/lib/x86_64-linux-gnu/gstreamer1.0/gstreamer-1.0"))
                                     .entryList({QStringLiteral("gst-plugin-scanner")}, QDir::Files | QDir::Executable);
    if (scanners.isEmpty())
        GTEST_SKIP() << "no plugin scanner of the media framework";
    // The helper, held until the test lets it go, then the real one.
    const QString release = AudioTestUtil::home(QStringLiteral("scan-may-go"));
    const QString held = AudioTestUtil::writeScript(AudioTestUtil::home(QStringLiteral("bin/held-plugin-scanner")),
        "while [ ! -e '" + release.toUtf8() + "' ]; do sleep 0.05; done\n"
        "exec /usr/lib/x86_64-linux-gnu/gstreamer1.0/gstreamer-1.0/gst-plugin-scanner \"$@\"\n");
    qputenv("GST_PLUGIN_SCANNER_1_0", held.toUtf8());
    QFuture<void> warm = MediaPlayback::warmUp();
    ASSERT_TRUE(TestEnvironment::waitUntil([] { return !childCommands().filter(QStringLiteral("held-plugin-scanner")).isEmpty(); }, 30000))
        << "the framework scans its plugins in its helper";

    // Bounds of ten minutes: a quit that waited for the scan would not return.
    EXPECT_FALSE(WorkPool::shared().stop({600000, 600000}));
    EXPECT_FALSE(warm.isFinished()) << "the scan still runs";
    EXPECT_TRUE(TestEnvironment::readLog().contains(
        QStringLiteral("[INFO] [WorkPool] Quit does not wait for work in a library call no stop reaches: MediaPlayback.cpp:")));

    TestEnvironment::writeFile(QDir(TestEnvironment::home()).relativeFilePath(release), "");
    warm.waitForFinished();
}
