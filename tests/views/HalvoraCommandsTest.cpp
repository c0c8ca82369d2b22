#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "core/SettingsKeys.h"
#include "services/audio/AudioRecorderService.h"
#include "localization/LocalizationService.h"
#include "platform/UserDefaults.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"
#include "views/AppWindowRegistry.h"
#include "views/HalvoraApp.h"
#include "views/HalvoraCommands.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// The application as a user starts it, past the first-run wizard.
struct Launched {
    ManualClock clock;
    ManualClock::Scope scope {clock};
    bool onboarded = [] {
        UserDefaults::standard().setBool(SettingsKeys::onboardingCompleted, true);
        return true;
    }();
    HalvoraApp app;

    Launched()
    {
        app.delegate().terminate = [](int) { };
        app.delegate().exportDatabaseDump = [] { };
        app.launch();
        clock.advance(1000);
    }
    QMainWindow* main() const { return qobject_cast<QMainWindow*>(app.windows().window(QStringLiteral("main"))); }
    QAction* action(const char* name) const { return main()->menuBar()->findChild<QAction*>(QString::fromLatin1(name)); }
    // A shortcut as the keyboard delivers it to the active main window.
    void press(Qt::Key key)
    {
        QTest::keyClick(main(), key, Qt::ControlModifier);
        QApplication::processEvents();
    }
};
}

TEST(HalvoraCommandsTest, TheMenuBarCarriesEveryCommandWithItsShortcut)
{
    Launched l;
    ASSERT_NE(l.main(), nullptr);
    const struct {
        const char* name;
        const char* title;
        QKeySequence shortcut;
    } items[] = {
        {"settingsCommand", "Einstellungen", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {"newRecordingCommand", "Neue Aufnahme", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"toggleRecordingCommand", "Aufnahme starten", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {"searchLibraryCommand", "In Bibliothek suchen", QKeySequence(Qt::CTRL | Qt::Key_F)},
    };
    for (const auto& item : items) {
        QAction* a = l.action(item.name);
        ASSERT_NE(a, nullptr) << item.name;
        EXPECT_EQ(a->text(), QString::fromUtf8(item.title));
        EXPECT_EQ(a->shortcut(), item.shortcut) << item.name;
        EXPECT_TRUE(a->isEnabled());
        EXPECT_FALSE(a->isCheckable());
    }
    auto* recording = l.main()->menuBar()->findChild<QMenu*>(QStringLiteral("recordingMenu"));
    ASSERT_NE(recording, nullptr);
    EXPECT_EQ(recording->title(), QStringLiteral("Aufnahme"));
    EXPECT_EQ(recording->actions(), QList<QAction*>({l.action("newRecordingCommand"), l.action("toggleRecordingCommand")}));

    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    EXPECT_EQ(l.action("toggleRecordingCommand")->text(), QStringLiteral("Start Recording"));
    EXPECT_EQ(l.main()->menuBar()->findChild<QMenu*>(QStringLiteral("editMenu"))->title(), QStringLiteral("Edit"));
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
}

TEST(HalvoraCommandsTest, CtrlRStartsAndStopsTheRecordingAndTheSaveSheetFollows)
{
    Launched l;
    AppState& state = l.app.appState();
    QMainWindow* main = l.main();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));

    l.press(Qt::Key_R);
    ASSERT_TRUE(state.isRecording()) << state.lastError().value_or(QString()).toStdString();
    EXPECT_EQ(l.action("toggleRecordingCommand")->text(), QStringLiteral("Aufnahme stoppen"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return QFileInfo(state.audioRecorder().currentRecordingURL()).size() > 20000; }));

    // Paused still counts as recording: the same key stops it.
    state.pauseRecording();
    EXPECT_EQ(l.action("toggleRecordingCommand")->text(), QStringLiteral("Aufnahme stoppen"));
    l.press(Qt::Key_R);
    EXPECT_FALSE(state.isRecording());
    EXPECT_EQ(l.action("toggleRecordingCommand")->text(), QStringLiteral("Aufnahme starten"));
    l.clock.advance(150);
    QApplication::processEvents();
    EXPECT_TRUE(state.showReviewSheet());
    auto* sheet = main->findChild<QDialog*>(QStringLiteral("saveSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    sheet->findChild<QLineEdit*>(QStringLiteral("titleField"));
}

TEST(HalvoraCommandsTest, SettingsSearchAndNewRecordingReachTheirTargets)
{
    Launched l;
    AppState& state = l.app.appState();
    l.main()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(l.main()));

    // The requests reach the main window, which shows the section asked for.
    auto shownSection = [&] {
        for (QWidget* w : l.main()->findChild<QWidget*>(QStringLiteral("contentColumn"))->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!w->isHidden())
                return w->property("sidebarSection").toString();
        return QString();
    };
    l.press(Qt::Key_Comma);
    EXPECT_EQ(shownSection(), QStringLiteral("Einstellungen"));
    EXPECT_FALSE(state.pendingSidebarSection().has_value()) << "the main window took the request";
    l.press(Qt::Key_F);
    EXPECT_EQ(shownSection(), QStringLiteral("Transkripte"));
    l.clock.advance(1000);
    QApplication::processEvents();
    EXPECT_FALSE(state.focusLibrarySearchRequested());
    auto* search = l.main()->findChild<QLineEdit*>(QStringLiteral("librarySearchField"));
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->hasFocus());

    // A second "Neue Aufnahme" brings the first recorder window forward.
    l.action("newRecordingCommand")->trigger();
    QApplication::processEvents();
    QWidget* recorder = l.app.windows().window(QStringLiteral("recorder-window"));
    ASSERT_NE(recorder, nullptr);
    EXPECT_TRUE(recorder->isVisible());
    l.action("newRecordingCommand")->trigger();
    QApplication::processEvents();
    int recorders = 0;
    for (const WindowInfo& w : l.app.windows().windows())
        recorders += w.identifier.startsWith(QLatin1String("recorder-window")) && w.visible;
    EXPECT_EQ(recorders, 1);
}
