/*
 * Drives a preloaded write shim through two environment variables, one naming the limited folder
 * and one a file that holds the free byte count. Writing that file sets a limit and removing it
 * lifts the limit. A process without the shim gets no limit, so runsHere() repeats the current
 * test in a child that preloads it.
 */
#include "support/FullDisk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <dlfcn.h>

FullDisk::FullDisk(const QString& folder)
    : folder_(folder.isEmpty() ? dir_.path() + QStringLiteral("/vault") : folder)
{
    QDir().mkpath(folder_);
    // The variables take effect only where the shim is loaded.
    qputenv("HALVORA_TEST_FULL_DISK_DIR", QFile::encodeName(folder_));
    qputenv("HALVORA_TEST_FULL_DISK_FREE_FILE", QFile::encodeName(freeFile()));
}

void FullDisk::setFreeBytes(qint64 bytes)
{
    // A new file each time: the shim starts counting afresh.
    const QString staged = freeFile() + QStringLiteral(".new");
    QFile f(staged);
    if (f.open(QIODevice::WriteOnly))
        f.write(QByteArray::number(bytes));
    // Closed before the rename, so the count is complete once it appears under its real name.
    f.close();
    // QFile::rename() refuses to replace an existing file, so the old count has to go first.
    QFile::remove(freeFile());
    QFile::rename(staged, freeFile());
}

void FullDisk::clear() { QFile::remove(freeFile()); }

QProcessEnvironment FullDisk::environment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("LD_PRELOAD"), shimPath());
    // A sanitizer runtime otherwise insists on coming first.
    base.insert(QStringLiteral("ASAN_OPTIONS"),
        base.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    // Set again here because a caller's base need not come from this process's environment.
    base.insert(QStringLiteral("HALVORA_TEST_FULL_DISK_DIR"), folder());
    base.insert(QStringLiteral("HALVORA_TEST_FULL_DISK_FREE_FILE"), freeFile());
    return base;
}

bool FullDisk::shimLoaded() { return dlsym(RTLD_DEFAULT, "halvora_full_disk_shim") != nullptr; }

QString FullDisk::shimPath() { return QStringLiteral(HALVORA_FULL_DISK_SHIM); }

bool FullDisk::runsHere()
{
    if (shimLoaded())
        return true;
    // Null outside a running test, so call this from a test body.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), shimPath());
    env.insert(QStringLiteral("ASAN_OPTIONS"),
        env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The filter picks just this test. In the child shimLoaded() is true, so it runs the body and
    // starts no further child.
    child.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(info->test_suite_name()), QString::fromUtf8(info->name()))});
    const bool ended = child.waitForFinished(110000);
    const QByteArray output = child.readAll();
    EXPECT_TRUE(ended) << "the child with the write shim did not end";
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A filter that matches nothing also exits with 0, so the summary must show that one test
    // passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    return false;
}
