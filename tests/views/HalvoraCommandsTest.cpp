#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "models/Transcription.h"
#include "services/store/DatabaseService.h"
#include "core/SettingsKeys.h"
#include "services/audio/AudioRecorderService.h"
#include "localization/LocalizationService.h"
#include "platform/UserDefaults.h"
#include "support/ManualClock.h"
#include "support/NoSoundServer.h"
#include "support/TestEnvironment.h"
#include "support/ui/HeldKey.h"
#include "views/AppWindowRegistry.h"
#include "views/HalvoraApp.h"
#include "views/HalvoraCommands.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWindow>

#include <functional>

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
    // The item as the main window's menu bar shows it.
    QAction* action(const char* name) const
    {
        for (QMenu* menu : main()->menuBar()->findChildren<QMenu*>())
            for (QAction* a : menu->actions())
                if (a->objectName() == QLatin1String(name))
                    return a;
        return nullptr;
    }
    // "Neue Aufnahme" chosen in the menu bar: the recorder window it shows.
    QWidget* openRecorder()
    {
        action("newRecordingCommand")->trigger();
        QApplication::processEvents();
        return app.windows().window(QStringLiteral("recorder-window"));
    }
    // A shortcut as the keyboard delivers it to the active window (the main one unless named).
    void press(Qt::Key key, QWidget* window = nullptr)
    {
        QTest::keyClick(window ? window : main(), key, Qt::ControlModifier);
        QApplication::processEvents();
    }
    static void activate(QWidget* window)
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
};

// The first line of the shown transcript opened by a double-click on its
// text, as a hand does, and `typed` added at its end.
void typeAtFirstLineEnd(QWidget* window, const QString& typed)
{
    auto* list = window->findChild<QListView*>(QStringLiteral("utteranceList"));
    ASSERT_NE(list, nullptr);
    const QRect r = list->visualRect(list->model()->index(0, 0));
    const QPoint onText(r.left() + 120, r.bottom() - 8);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onText);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, onText);
    auto* editor = list->findChild<QLineEdit*>(QStringLiteral("utteranceEditor"));
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, typed);
}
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

// Ctrl+R held down starts the recording once: the key's repeats, marked as
// such or not, trigger no command, so they neither stop it nor start another.
TEST(HalvoraCommandsTest, AHeldCtrlRStartsTheRecordingAndItsRepeatsLeaveItRunning)
{
    Launched l;
    AppState& state = l.app.appState();
    Launched::activate(l.main());
    int changes = 0;
    QObject::connect(&state, &AppState::isRecordingChanged, [&] { ++changes; });
    UiTest::KeyScript keys;
    keys.hold(Qt::Key_R, 30, {}, Qt::ControlModifier).then([&] {
        l.clock.advance(150);
        QApplication::processEvents();
    });
    ASSERT_TRUE(keys.run(30000, true));
    EXPECT_TRUE(state.isRecording()) << state.lastError().value_or(QString()).toStdString();
    EXPECT_EQ(changes, 1) << "the repeats stopped or started a recording";
    state.stopRecording();
    l.clock.advance(150);
    QApplication::processEvents();
}

TEST(HalvoraCommandsTest, WithoutASoundServerCtrlRBringsTheRecorderThatSaysWhyAndStartsNothing)
{
    const NoSoundServer noServer;
    Launched l;
    AppState& state = l.app.appState();
    QWidget* recorder = l.openRecorder();
    ASSERT_NE(recorder, nullptr);
    // Qt may still list the inputs of a server that has gone: the recorder's
    // own attempt is what tells.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state.audioRecorder().soundServerMissing(); }));
    recorder->close();
    QApplication::processEvents();
    Launched::activate(l.main());

    l.press(Qt::Key_R);
    EXPECT_FALSE(state.isRecording());
    // The recorder says the cause where RECORD stands; a failed start would say it twice.
    EXPECT_FALSE(state.lastError().has_value()) << state.lastError().value_or(QString()).toStdString();
    EXPECT_TRUE(state.recordingRefusal().has_value());
    recorder = l.app.windows().window(QStringLiteral("recorder-window"));
    ASSERT_NE(recorder, nullptr);
    EXPECT_TRUE(recorder->isVisible());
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
    QWidget* recorder = l.openRecorder();
    ASSERT_NE(recorder, nullptr);
    EXPECT_TRUE(recorder->isVisible());
    l.action("newRecordingCommand")->trigger();
    QApplication::processEvents();
    int recorders = 0;
    for (const WindowInfo& w : l.app.windows().windows())
        recorders += w.identifier.startsWith(QLatin1String("recorder-window")) && w.visible;
    EXPECT_EQ(recorders, 1);
}

// The keys typed right after Ctrl+F are the search, however soon they come:
// here in the same turn of the event loop, with the clock held. They went to
// the sidebar, where the list kept the keyboard, whose type-ahead opened
// "Workshop" on the "W" and lost the search.
TEST(HalvoraCommandsTest, KeysTypedRightAfterCtrlFGoToTheSearchField)
{
    Launched l;
    for (const char* title : {"Workshop Vertrieb", "Wochenplanung"})
        DatabaseService::shared().createTranscription(QString::fromUtf8(title), QDateTime::currentDateTimeUtc(), nullptr,
            std::nullopt, QStringLiteral("de"), false);
    DatabaseService::shared().save();
    Launched::activate(l.main());
    auto* sidebar = l.main()->findChild<QListView*>(QStringLiteral("sidebarList"));
    ASSERT_NE(sidebar, nullptr);
    for (const bool libraryShown : {false, true}) {
        SCOPED_TRACE(libraryShown ? "from the library" : "from the welcome page");
        l.app.appState().setPendingSidebarSection(libraryShown ? SidebarSection::library : SidebarSection::welcome);
        l.clock.advance(1000);
        QApplication::processEvents();
        sidebar->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(sidebar, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Wo"));
        auto* search = l.main()->findChild<QLineEdit*>(QStringLiteral("librarySearchField"));
        ASSERT_NE(search, nullptr);
        EXPECT_EQ(search->text(), QStringLiteral("Wo"));
        EXPECT_TRUE(search->hasFocus());
        l.clock.advance(1000);
        QApplication::processEvents();
        EXPECT_EQ(search->text(), QStringLiteral("Wo")) << "the late focus selected nothing the next key would replace";
        EXPECT_TRUE(search->isVisible()) << "the library stays";
        search->clear();
    }
}

TEST(HalvoraCommandsTest, CtrlFOpensTheTranscriptFindBarWhileItsTabIsShownAndSearchesTheLibraryElsewhere)
{
    // Qt's warning when two shortcuts claim the key, kept for a look at the end.
    static QStringList warnings;
    warnings.clear();
    struct Capture {
        QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings << text; });
        ~Capture() { qInstallMessageHandler(previous); }
    } capture;
    Launched l;
    AppState& state = l.app.appState();
    auto meeting = DatabaseService::shared().createTranscription(QStringLiteral("Budgetrunde"),
        QDateTime::currentDateTimeUtc(), nullptr, std::nullopt, QStringLiteral("de"), false);
    meeting->setUtterances({Utterance(QStringLiteral("A"), QStringLiteral("Das Budget steht."), 1, 4)});
    DatabaseService::shared().save();
    state.setNavigateToTranscription(meeting);
    l.clock.advance(1000);
    QApplication::processEvents();
    Launched::activate(l.main());
    auto* findBar = l.main()->findChild<QWidget*>(QStringLiteral("findBar"));
    ASSERT_NE(findBar, nullptr) << "the transcript tab is shown";
    auto* search = l.main()->findChild<QLineEdit*>(QStringLiteral("librarySearchField"));
    ASSERT_NE(search, nullptr);

    // Wherever the focus is in the window, the shown transcript takes the key.
    search->setFocus();
    l.press(Qt::Key_F);
    EXPECT_TRUE(findBar->isVisible());
    EXPECT_TRUE(l.main()->findChild<QLineEdit*>(QStringLiteral("findField"))->hasFocus());
    l.press(Qt::Key_F);
    EXPECT_FALSE(findBar->isVisible()) << "pressed again, the find bar closes";

    // The menu item says "library" and means it, transcript or not.
    l.action("searchLibraryCommand")->trigger();
    l.clock.advance(1000);
    QApplication::processEvents();
    EXPECT_TRUE(search->hasFocus());
    EXPECT_FALSE(findBar->isVisible());

    // Another tab: the key is the library search again.
    QTest::mouseClick(l.main()->findChild<QAbstractButton*>(QStringLiteral("detailTab.Analyse")), Qt::LeftButton);
    l.main()->findChild<QWidget*>(QStringLiteral("contentColumn"))->setFocus();
    l.press(Qt::Key_F);
    l.clock.advance(1000);
    QApplication::processEvents();
    EXPECT_TRUE(search->hasFocus());
    EXPECT_FALSE(warnings.join(QLatin1Char('\n')).contains(QLatin1String("Ambiguous"))) << warnings.join(QLatin1Char('\n')).toStdString();
}

TEST(HalvoraCommandsTest, TheCommandsReachFromTheRecorderWindow)
{
    Launched l;
    AppState& state = l.app.appState();
    QWidget* recorder = l.openRecorder();
    ASSERT_NE(recorder, nullptr);
    Launched::activate(recorder);

    l.press(Qt::Key_R, recorder);
    ASSERT_TRUE(state.isRecording()) << state.lastError().value_or(QString()).toStdString();
    l.press(Qt::Key_R, recorder);
    EXPECT_FALSE(state.isRecording());

    // Ctrl+N with the recorder in front keeps the one recorder; Ctrl+, reaches the main window.
    l.press(Qt::Key_N, recorder);
    int recorders = 0;
    for (const WindowInfo& w : l.app.windows().windows())
        recorders += w.identifier.startsWith(QLatin1String("recorder-window")) && w.visible;
    EXPECT_EQ(recorders, 1);
    Launched::activate(recorder);
    l.press(Qt::Key_Comma, recorder);
    EXPECT_FALSE(state.pendingSidebarSection().has_value()) << "the main window took the settings request";
}

// The recorder behind the main window: "Neue Aufnahme" by Ctrl+N, by the
// welcome screen's button and by the tray's menu brings it in front, with the
// keyboard on its next step: RECORD, or Pause while recording. It had stayed
// on "Übersicht", pressed last time, whose Return raised the main window again.
TEST(HalvoraCommandsTest, NewRecordingBringsTheRecorderInFrontOfTheMainWindow)
{
    Launched l;
    QWidget* recorder = l.openRecorder();
    ASSERT_NE(recorder, nullptr);
    QMenu* tray = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("trayMenu"))
            tray = qobject_cast<QMenu*>(w);
    ASSERT_NE(tray, nullptr);
    const struct {
        const char* name;
        std::function<void()> take;
    } entries[] = {
        {"Ctrl+N", [&] { l.press(Qt::Key_N); }},
        {"the welcome page",
            [&] {
                auto* button = l.main()->findChild<QAbstractButton*>(QStringLiteral("newRecordingButton"));
                ASSERT_NE(button, nullptr);
                ASSERT_TRUE(button->isVisible());
                QTest::mouseClick(button, Qt::LeftButton);
            }},
        {"the tray", [&] { tray->actions().first()->trigger(); }},
    };
    AppState& state = l.app.appState();
    for (const bool recording : {false, true}) {
        for (const auto& entry : entries) {
            SCOPED_TRACE(std::string(entry.name) + (recording ? " while recording" : ""));
            // Return on "Übersicht" sends the user to the main window.
            Launched::activate(recorder);
            auto* overview = recorder->findChild<QWidget*>(QStringLiteral("showMainWindowButton"));
            overview->setFocus(Qt::TabFocusReason);
            QTest::keyClick(overview, Qt::Key_Return);
            EXPECT_TRUE(QTest::qWaitForWindowActive(l.main()));
            if (QApplication::activeWindow() != l.main())
                Launched::activate(l.main());
            entry.take();
            EXPECT_TRUE(QTest::qWaitForWindowActive(recorder));
            EXPECT_EQ(QApplication::activeWindow(), recorder);
            QWidget* keyboard = QApplication::focusWidget();
            ASSERT_NE(keyboard, nullptr);
            EXPECT_EQ(keyboard->objectName(), recording ? QStringLiteral("pauseButton") : QStringLiteral("recordButton"));
        }
        // Return there records; the next road finds the recording running.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        if (!recording)
            ASSERT_TRUE(state.isRecording()) << state.lastError().value_or(QString()).toStdString();
    }
    EXPECT_TRUE(state.isPaused()) << "Return on Pause paused";
    l.press(Qt::Key_R, recorder);
    EXPECT_FALSE(state.isRecording());
}

// Text typed and not yet confirmed stays the user's through the quit, from
// the menu or by a signal alike, and without a question: a title being
// edited and a transcript line being edited are kept, as a click elsewhere
// keeps them (the quit dropped both).
TEST(HalvoraCommandsTest, TheQuitKeepsATitleAndATranscriptLineStillBeingTyped)
{
    struct Case {
        const char* what;
        bool title;
        bool bySignal;
    };
    const Case cases[] = {{"title, Ctrl+Q", true, false}, {"title, SIGTERM", true, true}, {"line, Ctrl+Q", false, false},
        {"line, SIGTERM", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Launched l;
        int exits = 0;
        l.app.delegate().terminate = [&exits](int) { ++exits; };
        auto meeting = DatabaseService::shared().createTranscription(QStringLiteral("Budgetrunde"),
            QDateTime::currentDateTimeUtc(), nullptr, std::nullopt, QStringLiteral("de"), false);
        meeting->setUtterances({Utterance(QStringLiteral("A"), QStringLiteral("Das Budget steht."), 1, 4)});
        DatabaseService::shared().save();
        l.app.appState().setNavigateToTranscription(meeting);
        l.clock.advance(1000);
        QApplication::processEvents();
        Launched::activate(l.main());

        if (c.title) {
            QTest::mouseClick(l.main()->findChild<QWidget*>(QStringLiteral("detailTitle")), Qt::LeftButton);
            auto* field = l.main()->findChild<QLineEdit*>(QStringLiteral("titleField"));
            ASSERT_TRUE(field && field->isVisible());
            QTest::keyClick(field, Qt::Key_End);
            QTest::keyClicks(field, QStringLiteral(" Q3"));
        } else {
            ASSERT_NO_FATAL_FAILURE(typeAtFirstLineEnd(l.main(), QStringLiteral(" Gut.")));
        }
        if (c.bySignal)
            l.app.delegate().requestQuit(AppDelegate::QuitSource::System);
        else
            l.press(Qt::Key_Q);
        EXPECT_EQ(exits, 1) << "the quit asked nothing";
        EXPECT_EQ(meeting->title(), c.title ? QStringLiteral("Budgetrunde Q3") : QStringLiteral("Budgetrunde"));
        EXPECT_EQ(meeting->utterances().value(0).text, c.title ? QStringLiteral("Das Budget steht.") : QStringLiteral("Das Budget steht. Gut."));
        EXPECT_FALSE(DatabaseService::shared().modelContext().hasChanges()) << "kept before the store's last save";
        DatabaseService::shared().modelContext().remove(meeting.get());
        DatabaseService::shared().save();
    }
}

// Leaving a field keeps what it holds: the title when the focus goes
// elsewhere in the window, a transcript line when another meeting is shown.
// Only Esc (or the cancel button) drops a title being edited.
TEST(HalvoraCommandsTest, LeavingAFieldKeepsWhatItHoldsAndEscDropsTheTitle)
{
    Launched l;
    const auto create = [](const QString& title) {
        auto m = DatabaseService::shared().createTranscription(title, QDateTime::currentDateTimeUtc(), nullptr, std::nullopt, QStringLiteral("de"), false);
        m->setUtterances({Utterance(QStringLiteral("A"), QStringLiteral("Das Budget steht."), 1, 4)});
        DatabaseService::shared().save();
        return m;
    };
    auto meeting = create(QStringLiteral("Budgetrunde"));
    auto other = create(QStringLiteral("Weekly"));
    const auto show = [&](const std::shared_ptr<Transcription>& m) {
        l.app.appState().setNavigateToTranscription(m);
        l.clock.advance(1000);
        QApplication::processEvents();
        // The meeting shown before goes on an event of its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    };
    show(meeting);
    Launched::activate(l.main());
    const auto editTitle = [&](const QString& typed) {
        QTest::mouseClick(l.main()->findChild<QWidget*>(QStringLiteral("detailTitle")), Qt::LeftButton);
        auto* field = l.main()->findChild<QLineEdit*>(QStringLiteral("titleField"));
        EXPECT_TRUE(field && field->hasFocus());
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, typed);
        return field;
    };

    QLineEdit* field = editTitle(QStringLiteral(" Q3"));
    QTest::keyClick(field, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(meeting->title(), QStringLiteral("Budgetrunde")) << "Esc drops the typing";
    EXPECT_FALSE(field->isVisible());

    editTitle(QStringLiteral(" Q4"));
    l.main()->findChild<QLineEdit*>(QStringLiteral("librarySearchField"))->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(meeting->title(), QStringLiteral("Budgetrunde Q4")) << "a click elsewhere keeps it";

    ASSERT_NO_FATAL_FAILURE(typeAtFirstLineEnd(l.main(), QStringLiteral(" Gut.")));
    show(other);
    EXPECT_EQ(meeting->utterances().value(0).text, QStringLiteral("Das Budget steht. Gut.")) << "another meeting shown keeps the line";

    // A click on another meeting in the library while the title is edited.
    QLineEdit* otherField = editTitle(QStringLiteral(" intern"));
    ASSERT_EQ(otherField->text(), QStringLiteral("Weekly intern"));
    auto* library = l.main()->findChild<QListView*>(QStringLiteral("libraryList"));
    ASSERT_NE(library, nullptr);
    const QModelIndexList rows = library->model()->match(library->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("Budgetrunde Q4"), 1,
        Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    QTest::mouseClick(library->viewport(), Qt::LeftButton, {}, library->visualRect(rows.front()).center());
    l.clock.advance(1000);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_EQ(other->title(), QStringLiteral("Weekly intern")) << "the title is kept when another meeting is chosen";
    EXPECT_FALSE(DatabaseService::shared().modelContext().hasChanges());
}
