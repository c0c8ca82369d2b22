// Ctrl+Q reaches the quit from every window and sheet of the real
// application, and asks there what a quit asks anywhere else.
#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "localization/LocalizationService.h"
#include "support/ManualClock.h"
#include "support/RecordingStart.h"
#include "support/TestEnvironment.h"
#include "views/AppWindowRegistry.h"
#include "views/HalvoraApp.h"
#include "views/review/ImportReviewWrapper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace {
struct Launched {
    ManualClock clock;
    ManualClock::Scope scope {clock};
    HalvoraApp app;
    QList<int> exitCodes;
    int dumps = 0;
    int workStops = 0;

    Launched()
    {
        app.delegate().terminate = [this](int code) { exitCodes.append(code); };
        app.delegate().exportDatabaseDump = [this] { ++dumps; };
        app.delegate().stopWorkAtQuit = [this] { ++workStops; };
        app.launch();
        clock.advance(1000);
    }
    QWidget* mainWindow() const { return app.windows().window(QStringLiteral("main")); }
};

QString makeWav()
{
    const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral("Import/Kundentermin.wav"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=2", path});
    p.waitForFinished(30000);
    return path;
}

// The window under a sheet may take its activation late: the sheet is the
// active one once that has passed.
bool activate(QWidget* window)
{
    for (int i = 0; i < 5 && QApplication::activeWindow() != window; ++i) {
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window);
        QApplication::processEvents();
    }
    return QApplication::activeWindow() == window;
}

// Runs answer on the next message box once it is the modal one (the keys'
// own delivery turns the event loop before the question opens).
void onNextAlert(std::function<void(QMessageBox&)> answer)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer = std::move(answer)] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll->stop();
        poll->deleteLater();
        answer(*box);
    });
    poll->start();
}

// Ctrl+Q as the window system hands it to the active window.
void pressQuitKeys()
{
    QWidget* active = QApplication::activeWindow();
    ASSERT_NE(active, nullptr);
    QTest::keyClick(active->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
}

// The tray menu's last item, as a click on it triggers it: the menu is made
// also where no tray shows it, as on this platform.
void chooseTrayQuit()
{
    QMenu* tray = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("trayMenu"))
            tray = qobject_cast<QMenu*>(w);
    ASSERT_NE(tray, nullptr);
    ASSERT_FALSE(tray->actions().isEmpty());
    QAction* quit = tray->actions().last();
    EXPECT_EQ(quit->text(), QStringLiteral("Beenden"));
    // The menu follows the language like every other.
    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    QStringList titles;
    for (QAction* a : tray->actions())
        if (!a->isSeparator())
            titles << a->text();
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
    EXPECT_EQ(titles, (QStringList {QStringLiteral("New Recording"), QStringLiteral("Open Halvora Window"), QStringLiteral("Quit")}));
    quit->trigger();
}
}

TEST(QuitFromEveryWindowTest, CtrlQQuitsFromEverySheetAsFromTheMainWindow)
{
    const QString wav = makeWav();
    struct Case {
        const char* name;
        // Opens what the user looks at when pressing the keys; null: the main window itself.
        std::function<QWidget*(Launched&)> open;
    };
    const Case cases[] = {
        {"the main window", [](Launched& l) { return l.mainWindow(); }},
        {"the import form of a picked file",
            [&wav](Launched& l) -> QWidget* { return ImportReviewWrapper::present(l.app.appState(), wav, l.mainWindow()); }},
        {"a window-modal question on the main window",
            [](Launched& l) -> QWidget* {
                auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Halvora"), QStringLiteral("Frage"),
                    QMessageBox::Ok | QMessageBox::Cancel, l.mainWindow());
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->setWindowModality(Qt::WindowModal);
                box->open();
                return box;
            }},
        {"the voice memo window", [](Launched& l) {
             l.app.windows().open(QStringLiteral("voice-memos"));
             return l.app.windows().window(QStringLiteral("voice-memos"));
         }},
    };
    const struct {
        const char* name;
        void (*quit)();
    } roads[] = {{"Ctrl+Q", pressQuitKeys}, {"the tray's Beenden", chooseTrayQuit}};
    for (const auto& road : roads) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(road.name) + " in " + c.name);
            Launched l;
            QPointer<QWidget> shown = c.open(l);
            ASSERT_NE(shown, nullptr);
            ASSERT_TRUE(activate(shown));
            ASSERT_NO_FATAL_FAILURE(road.quit());
            EXPECT_EQ(l.exitCodes, QList<int> {0});
            EXPECT_EQ(l.workStops, 1) << "the work stops as the quit is decided";
            EXPECT_EQ(l.dumps, 1);
            if (shown && shown != l.mainWindow())
                delete shown;
        }
    }
}

TEST(QuitFromEveryWindowTest, CtrlQInASheetWhileRecordingAsksOnceAndStaysWhenTheUserGoesOn)
{
    Launched l;
    ASSERT_TRUE(startRecordingAndWaitForStream(l.app.appState()));
    QPointer<QWidget> sheet = ImportReviewWrapper::present(l.app.appState(), makeWav(), l.mainWindow());
    ASSERT_TRUE(activate(sheet));
    int asked = 0;
    bool pressedAgain = false;
    // The question of a quit while recording, answered "go on" after Ctrl+Q
    // was pressed in it once more: that asks nothing a second time.
    onNextAlert([&](QMessageBox& box) {
        ++asked;
        if (activate(&box)) {
            pressQuitKeys();
            pressedAgain = true;
        }
        for (QAbstractButton* b : box.buttons())
            if (box.buttonRole(b) == QMessageBox::RejectRole)
                b->click();
    });
    pressQuitKeys();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(pressedAgain);
    EXPECT_TRUE(l.exitCodes.isEmpty());
    EXPECT_EQ(l.dumps, 0);
    EXPECT_EQ(l.workStops, 0);
    EXPECT_TRUE(l.app.appState().isRecording());
    EXPECT_TRUE(sheet && sheet->isVisible()) << "the form stays as it was";

    // Asked again, from the tray this time, and confirmed: the recording
    // stops, and the quit ends.
    ASSERT_TRUE(activate(sheet));
    onNextAlert([&](QMessageBox&) { ++asked; });
    onNextAlert([](QMessageBox& box) {
        for (QAbstractButton* b : box.buttons())
            if (box.buttonRole(b) == QMessageBox::AcceptRole)
                b->click();
    });
    ASSERT_NO_FATAL_FAILURE(chooseTrayQuit());
    EXPECT_EQ(asked, 2) << "the tray asks what Ctrl+Q asks";
    EXPECT_FALSE(l.app.appState().isRecording());
    l.clock.advance(500);
    EXPECT_EQ(l.exitCodes, QList<int> {0});
    EXPECT_EQ(l.dumps, 1);
    delete sheet;
}
