// The copy of a trimmed recording onto the original's disk: whole, or on a
// stop gone without a trace.
#include "platform/WorkStop.h"
#include "services/audio/DurableCopy.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(DurableCopyTest, ACopyIsWholeAndNeverReplacesAFile)
{
    QByteArray content(3 * 1024 * 1024 + 17, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 7);
    const QString from = TestEnvironment::writeFile(QStringLiteral("copy/from.mp3"), content);
    const QString to = QDir(TestEnvironment::home()).filePath(QStringLiteral("copy/to.mp3"));
    EXPECT_EQ(DurableCopy::copyWhole(QFile::encodeName(from), QFile::encodeName(to)), 0);
    QFile copied(to);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), content);
    EXPECT_EQ(QFileInfo(to).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    EXPECT_EQ(DurableCopy::copyWhole(QFile::encodeName(from), QFile::encodeName(to)), EEXIST);
    EXPECT_EQ(QFileInfo(to).size(), content.size());
}

// The stop of a copy that runs: it ends with the next block, and its partial
// file goes. The source is a FIFO here only so that the test decides when
// each block arrives.
TEST(DurableCopyTest, AStopEndsARunningCopyAndRemovesItsPart)
{
    const QString from = QDir(TestEnvironment::home()).filePath(QStringLiteral("source.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(from).constData(), 0600), 0);
    const QString to = QDir(TestEnvironment::home()).filePath(QStringLiteral("part.mp3"));
    const WorkStopPtr stop = WorkStop::create();
    int result = -1;
    std::thread copier([&] {
        const WorkStop::Scope scope(stop.get());
        result = DurableCopy::copyWhole(QFile::encodeName(from), QFile::encodeName(to));
    });
    const int writer = ::open(QFile::encodeName(from).constData(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const QByteArray block(64 * 1024, 'a');
    ASSERT_EQ(::write(writer, block.constData(), size_t(block.size())), block.size());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return QFileInfo(to).size() == block.size(); }));
    stop->raise();
    // The copier waits in its read: one more block wakes it.
    ASSERT_EQ(::write(writer, block.constData(), size_t(block.size())), block.size());
    copier.join();
    ::close(writer);
    EXPECT_EQ(result, ECANCELED);
    EXPECT_FALSE(QFileInfo::exists(to));
}
