// Qt's file panel reads its settings (QtProject.conf, under a lock beside it)
// when it opens and saves them when it closes. Either name turned into a FIFO
// while the program runs held the panel, and the main thread, for good.
#include "platform/Paths.h"
#include "support/FifoTrap.h"
#include "views/shared/FileDialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QSettings>

#include <gtest/gtest.h>

TEST(FileDialogsTest, APanelWaitsInNoSettingsFileReplacedWhileTheProgramRuns)
{
    const QString conf = Paths::xdgConfigHome() + QStringLiteral("/QtProject.conf");
    for (const QString& replaced : {conf, conf + QStringLiteral(".lock")}) {
        SCOPED_TRACE(replaced.toStdString());
        // As the program starts: Qt's settings in the config folder, sound.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Paths::xdgConfigHome());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Paths::xdgConfigHome());
        QFile::remove(conf);
        delete FileDialogs::make(nullptr, QStringLiteral("Erst"), QString());
        ASSERT_TRUE(QFile::exists(conf)) << "the panel keeps its state there";

        FifoTrap trap(1000);
        QFile::remove(replaced);
        ASSERT_TRUE(trap.make(replaced));
        QFileDialog* panel = FileDialogs::make(nullptr, QStringLiteral("Dann"), QString());
        panel->show();
        QApplication::processEvents();
        delete panel;
        EXPECT_FALSE(trap.fired()) << "the panel waited in the FIFO";
        QFile::remove(replaced);
    }
}
