// The program's own files that anyone can replace: a settings file that is
// no readable regular file is never read, the program goes on with settings
// in memory, and the main window says what is wrong for as long as it holds.
#include "app/AppState.h"
#include "app/OwnFileNotice.h"
#include "localization/LocalizationService.h"
#include "platform/AppLogger.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "services/cloud/CloudSessionFile.h"
#include "support/FifoTrap.h"
#include "support/IdleRecorder.h"
#include "support/OddFiles.h"
#include "support/TestEnvironment.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }
}

TEST(OwnFileNoticeTest, ASettingsFileThatIsNoReadableRegularFileIsLeftAsItIsAndSaidOnce)
{
    const QString settings = Paths::settingsFile();
    FifoTrap trap;
    struct Case {
        const char* what;
        std::function<bool()> place;
        QString notice;
    };
    const Case cases[] = {
        // The FIFO last: the trap keeps an eye on its path until the end.
        {"sparse 4 GB", [&] { return OddFiles::makeSparse(settings, 4LL << 30); },
            u("Die Einstellungsdatei ") + settings + u(" ist zu groß für Einstellungen und wird nicht gelesen.")},
        {"FIFO", [&] { return trap.make(settings); },
            u("Die Einstellungsdatei ") + settings + u(" ist keine gewöhnliche Datei und wird nicht gelesen.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(settings);
        ASSERT_TRUE(c.place());
        const QFileInfo before(settings);
        UserDefaults::resetStandardForTesting();
        UserDefaults& d = UserDefaults::standard();
        ASSERT_TRUE(d.unusable());
        // The run goes on with what is set meanwhile; nothing reaches the file.
        d.setBool(u("onboarding.completed"), true);
        EXPECT_EQ(d.boolValue(u("onboarding.completed")), true);
        EXPECT_FALSE(d.sync());
        EXPECT_EQ(QFileInfo(settings).size(), before.size());
        EXPECT_EQ(QFileInfo(settings).isFile(), before.isFile());

        // No wizard: a file stood there, so this is no first start.
        UserDefaults::resetStandardForTesting();
        AppState state {std::make_unique<IdleRecorder>()};
        EXPECT_FALSE(state.isInOnboarding());
        EXPECT_FALSE(state.errorNotice()) << "it lasts: a band of its own, nothing floated";
        ASSERT_TRUE(state.ownFileNotice());
        EXPECT_EQ(*state.ownFileNotice(), c.notice
                + u(" Halvora arbeitet bis zum Beenden mit Standardeinstellungen und speichert keine Änderungen daran. "
                    "Ersetze oder entferne die Datei und starte Halvora dann erneut."));
    }
    EXPECT_FALSE(trap.fired()) << "the settings were read from a FIFO";
    EXPECT_TRUE(TestEnvironment::readLog().contains(u("Settings not read, changes kept in memory only: not a regular file (FIFO): ") + settings));

    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    const auto english = OwnFileNotice::atStart(UserDefaults::standard(), u("not a regular file (FIFO)"), u("/x/app.log"));
    ASSERT_TRUE(english);
    EXPECT_TRUE(english->endsWith(u("The log file /x/app.log is not a regular file. Halvora writes the log again once it has been removed.")))
        << english->toStdString();
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
}

// No folder where the settings belong (a FIFO, a socket, a link to a device):
// the file is not missing, so this is no first start. It was taken for one
// and brought back the wizard and every one-time migration without a word.
TEST(OwnFileNoticeTest, ASettingsFolderThatIsNoFolderIsSaidAndIsNoFirstStart)
{
    const QString folder = QFileInfo(Paths::settingsFile()).absolutePath();
    FifoTrap trap;
    struct Case {
        const char* what;
        std::function<bool()> place;
    };
    const Case cases[] = {
        {"FIFO", [&] { return trap.make(folder); }},
        {"socket", [&] { return OddFiles::makeSocket(folder); }},
        {"link to a device", [&] { return QFile::link(u("/dev/urandom"), folder); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        QFile::remove(folder);
        ASSERT_TRUE(c.place());
        UserDefaults::resetStandardForTesting();
        ASSERT_TRUE(UserDefaults::standard().unusable());
        EXPECT_TRUE(UserDefaults::standard().unusable()->problem.startsWith(u("its folder is no folder")));
        AppState state {std::make_unique<IdleRecorder>()};
        EXPECT_FALSE(state.isInOnboarding());
        ASSERT_TRUE(state.ownFileNotice());
        EXPECT_EQ(*state.ownFileNotice(), u("Der Einstellungsordner ") + folder
                + u(" ist kein Ordner, die Einstellungen werden nicht gelesen. Halvora arbeitet bis zum Beenden mit Standardeinstellungen "
                    "und speichert keine Änderungen daran. Entferne, was an seiner Stelle steht, und starte Halvora dann erneut."));
    }
    EXPECT_FALSE(trap.fired());
    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    EXPECT_TRUE(OwnFileNotice::ofThisStart()->startsWith(u("The settings folder ") + folder + u(" is not a folder, so the settings are not read.")));
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
    QFile::remove(folder);
    UserDefaults::resetStandardForTesting();
}

// QSettings takes a lock beside its file at every save, the first read
// included: it read whatever stood at the lock's name whole, waited for the
// writer of a FIFO and for a folder to go, for good. What is no small regular
// file there keeps the settings in memory, and the notice names the lock.
TEST(OwnFileNoticeTest, ASettingsLockThatIsNoSmallRegularFileKeepsTheSettingsInMemoryAndIsNamed)
{
    const QString settings = Paths::settingsFile();
    const QString lock = settings + u(".lock");
    FifoTrap trap;
    struct Case {
        const char* what;
        std::function<bool()> place;
    };
    const Case cases[] = {
        {"FIFO", [&] { return trap.make(lock); }},
        {"link to a device", [&] { return QFile::link(u("/dev/zero"), lock); }},
        {"sparse 4 GB", [&] { return OddFiles::makeSparse(lock, 4LL << 30); }},
        {"folder", [&] { return QDir().mkpath(lock); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(lock).removeRecursively();
        QFile::remove(lock);
        QFile::remove(settings);
        UserDefaults::resetStandardForTesting();
        UserDefaults::standard().setBool(u("onboarding.completed"), true);
        ASSERT_TRUE(UserDefaults::standard().sync());
        const QByteArray before = [&] { QFile f(settings); return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(); }();
        UserDefaults::resetStandardForTesting();
        ASSERT_TRUE(c.place());

        UserDefaults::resetStandardForTesting();
        UserDefaults& d = UserDefaults::standard();
        ASSERT_TRUE(d.unusable());
        EXPECT_EQ(d.unusable()->sideFile, lock);
        d.setBool(u("onboarding.completed"), false);
        EXPECT_FALSE(d.sync());
        QFile f(settings);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before) << "nothing reached the file";

        UserDefaults::resetStandardForTesting();
        AppState state {std::make_unique<IdleRecorder>()};
        EXPECT_FALSE(state.isInOnboarding());
        ASSERT_TRUE(state.ownFileNotice());
        EXPECT_EQ(*state.ownFileNotice(), u("Die Sperrdatei ") + lock
                + u(" der Einstellungen ist keine gewöhnliche kleine Datei, die Einstellungen werden nicht gelesen. Halvora arbeitet bis "
                    "zum Beenden mit Standardeinstellungen und speichert keine Änderungen daran. Entferne, was an seiner Stelle steht, und "
                    "starte Halvora dann erneut."));
    }
    EXPECT_FALSE(trap.fired()) << "QSettings opened the FIFO at its lock's name";
    EXPECT_TRUE(TestEnvironment::readLog().contains(u("its lock file ") + lock + u(": not a regular file (FIFO)")));
    QDir(lock).removeRecursively();
    UserDefaults::resetStandardForTesting();
}

// A log that cannot be written and a sign-in session that cannot be read are
// said in the window too, and go once they can be used again.
TEST(OwnFileNoticeTest, ALogThatCannotBeWrittenAndASessionThatCannotBeReadAreSaid)
{
    AppState state {std::make_unique<IdleRecorder>()};
    ASSERT_FALSE(state.ownFileNotice());
    const QString log = AppLogger::shared().filePath();
    AppLogger::resetForTesting();
    {
        // The log's folder is the owner's alone: to anyone else the file cannot be opened.
        Unprivileged nobody;
        AppLogger::shared().info(u("eine Zeile"), "Halvora/OwnFileNoticeTest");
        AppLogger::shared().flush();
    }
    ASSERT_TRUE(state.ownFileNotice());
    EXPECT_EQ(*state.ownFileNotice(), u("Die Protokolldatei ") + log
            + u(" kann nicht geschrieben werden. Halvora schreibt das Protokoll erst wieder, wenn sie beschreibbar ist oder entfernt wurde."));
    AppLogger::resetForTesting();
    AppLogger::shared().info(u("wieder da"), "Halvora/OwnFileNoticeTest");
    AppLogger::shared().flush();
    EXPECT_FALSE(state.ownFileNotice());

    FifoTrap trap;
    ASSERT_TRUE(trap.make(CloudSessionFile::path()));
    ASSERT_TRUE(state.ownFileNotice());
    EXPECT_EQ(*state.ownFileNotice(), u("Die Anmeldedatei ") + CloudSessionFile::path()
            + u(" kann nicht gelesen werden. Halvora ist deshalb abgemeldet; die nächste Anmeldung ersetzt die Datei."));
    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    EXPECT_EQ(*state.ownFileNotice(), u("The sign-in file ") + CloudSessionFile::path()
            + u(" cannot be read, so Halvora is signed out; the next sign-in replaces the file."));
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
    QFile::remove(CloudSessionFile::path());
    EXPECT_FALSE(state.ownFileNotice());
    EXPECT_FALSE(trap.fired());
}
