// The program's own files that anyone can replace: a settings file that is
// no readable regular file is never read, the program goes on with settings
// in memory, and the main window says what is wrong for as long as it holds.
#include "app/AppState.h"
#include "app/OwnFileNotice.h"
#include "localization/LocalizationService.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "support/FifoTrap.h"
#include "support/IdleRecorder.h"
#include "support/OddFiles.h"
#include "support/TestEnvironment.h"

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
