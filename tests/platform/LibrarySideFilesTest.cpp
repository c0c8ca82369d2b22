// Qt keeps the state of its file panels in QtProject.conf in the config
// folder, and takes a lock beside it at each save: a FIFO at the lock's name
// held the program in the file panel's close for good. The program looks
// first and sends Qt's settings of the run somewhere of its own.
#include "platform/LibrarySideFiles.h"
#include "platform/Paths.h"
#include "support/FifoTrap.h"
#include "support/TestEnvironment.h"

#include <QSettings>

#include <gtest/gtest.h>

TEST(LibrarySideFilesTest, QtsOwnSettingsStayAwayFromALockThatIsNoSmallRegularFile)
{
    const QString conf = Paths::xdgConfigHome() + QStringLiteral("/QtProject.conf");
    const QString lock = conf + QStringLiteral(".lock");
    // A sound home changes nothing.
    LibrarySideFiles::guardQtSettings();
    EXPECT_EQ(QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName(), conf);

    FifoTrap trap;
    ASSERT_TRUE(trap.make(lock));
    LibrarySideFiles::guardQtSettings();
    {
        QSettings qt(QSettings::UserScope, QStringLiteral("QtProject"));
        EXPECT_FALSE(qt.fileName().startsWith(Paths::xdgConfigHome() + QLatin1Char('/'))) << qt.fileName().toStdString();
        qt.setValue(QStringLiteral("FileDialog/lastVisited"), QStringLiteral("file:///tmp"));
        qt.sync();
        EXPECT_EQ(qt.status(), QSettings::NoError);
    }
    EXPECT_FALSE(trap.fired()) << "Qt's settings took their lock through the FIFO";
    EXPECT_FALSE(QFile::exists(conf)) << "nothing written beside the FIFO";
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Qt's own settings not used: not a regular file (FIFO): ") + lock));

    // The words for what may not be left to a library.
    const QString sparse = TestEnvironment::home() + QStringLiteral("/big.lock");
    QFile big(sparse);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(qint64(4) << 30));
    big.close();
    EXPECT_EQ(LibrarySideFiles::problem(sparse, LibrarySideFiles::lockMaxBytes), QStringLiteral("4096 MB, more than 0 MB"));
    EXPECT_EQ(LibrarySideFiles::problem(TestEnvironment::home() + QStringLiteral("/none.lock"), LibrarySideFiles::lockMaxBytes), QString());
}
