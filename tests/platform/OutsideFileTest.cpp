// Copying a file from a folder that is not ours ends on the work's stop and
// leaves nothing behind.
#include "platform/OutsideFile.h"
#include "platform/WorkStop.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(OutsideFileTest, AStopEndsARunningCopyAndRemovesItsPart)
{
    const qint64 size = 1024LL * 1024 * 1024;
    const QString from = QDir(TestEnvironment::home()).filePath(QStringLiteral("catalogue.db"));
    {
        QFile sparse(from);
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        ASSERT_TRUE(sparse.resize(size));
    }
    const QString to = QDir(TestEnvironment::home()).filePath(QStringLiteral("copy.db"));
    const WorkStopPtr stop = WorkStop::create();
    std::atomic<bool> done = false;
    bool copied = true;
    QString error;
    std::thread copier([&] {
        const WorkStop::Scope scope(stop.get());
        OutsideFile file(from, 2 * size);
        copied = file.copyTo(to, &error);
        done = true;
    });
    // Raised while the copy runs: a gigabyte is still far from copied.
    TestEnvironment::waitUntil([&] { return done || QFileInfo(to).size() > 0; });
    stop->raise();
    copier.join();
    EXPECT_FALSE(copied);
    EXPECT_EQ(error, QStringLiteral("stopped"));
    EXPECT_FALSE(QFileInfo::exists(to));
}
