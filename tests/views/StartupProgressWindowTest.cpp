/*
 * Checks the window that shows how far a slow start of the program is, and the boxes shown when
 * the library is held by another program or cannot be opened. Progress goes in straight through
 * report(), without a worker; a last field of true marks the end of the work and hides the window.
 * Stopping goes the other way: the window raises the StopSignal it was given, after a question or
 * at once on Ctrl+Q. Widgets are found by object name and many checks compare German text, so
 * renaming or rewording either breaks them. The last test renders the screens and looks for
 * clipped text.
 */
#include "views/StartupProgressWindow.h"

#include "localization/LocalizationService.h"
#include "views/StoreStartupFailure.h"
#include "views/shared/KitLabel.h"

#include "platform/UnixSignalWatcher.h"
#include "platform/persistence/StopSignal.h"
#include "support/ManualClock.h"
#include "support/ui/ScreenShots.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

namespace {
using Step = StartupWorker::Step;
// Builds a report of unfinished work; the reports that end it are written out in the tests with
// true as their last field.
StartupWorker::Progress progress(Step step, qint64 done, qint64 total) { return {step, done, total, false}; }

// Null while no question has been asked, since the box is looked up among the window's
// descendants.
QMessageBox* question(QWidget& window) { return window.findChild<QMessageBox*>(QStringLiteral("startupStopQuestion")); }
}

// A small library starts without the window; work that takes longer shows
// it with the step and how far it is, and the end of the work closes it.
TEST(StartupProgressWindowTest, AppearsOnlyForLongWorkAndGoesByItself)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    StartupProgressWindow window;
    window.report(progress(Step::checking, 0, 1000));
    EXPECT_FALSE(window.isVisible());
    // 100 ms short of the limit, a report must not show the window yet. The next advance lands
    // exactly on showAfterMs, and the report made then shows it, so the limit itself counts as
    // long.
    clock.advance(StartupProgressWindow::showAfterMs - 100);
    window.report(progress(Step::checking, 400, 1000));
    EXPECT_FALSE(window.isVisible());
    clock.advance(100);
    window.report(progress(Step::checking, 500, 1000));
    EXPECT_TRUE(window.isVisible());
    auto* bar = window.findChild<QProgressBar*>(QStringLiteral("startupProgressBar"));
    ASSERT_TRUE(bar);
    // 500 of 1000 is half, compared this way so that the check does not depend on the bar's scale.
    EXPECT_EQ(bar->value() * 2, bar->maximum());
    window.report({Step::preparing, 0, 0, true});
    EXPECT_FALSE(window.isVisible());
}

// One bar over all the steps: it never runs backwards, whatever a report
// says, and a wait of unknown length before any work only moves.
TEST(StartupProgressWindowTest, TheBarNeverRunsBackwards)
{
    StartupProgressWindow window;
    auto* bar = window.findChild<QProgressBar*>(QStringLiteral("startupProgressBar"));
    ASSERT_TRUE(bar);
    window.report(progress(Step::waiting, 0, 0));
    // A QProgressBar whose minimum and maximum are both 0 shows a moving busy state instead of a
    // share.
    EXPECT_EQ(bar->maximum(), 0);
    struct Case {
        Step step;
        qint64 done;
        qint64 total;
        int shown;
    };
    // One window takes these in turn, so the order matters. 300 of 1000 shows 300; 200 in the next
    // step would be a step back and stays at 300; a total of 0 gives no share and also leaves 300;
    // 600 moves on; 2000 of 1000 is held at 1000.
    const Case cases[] = {{Step::checking, 300, 1000, 300}, {Step::preparing, 200, 1000, 300}, {Step::preparing, 10, 0, 300},
        {Step::preparing, 600, 1000, 600}, {Step::preparing, 2000, 1000, 1000}};
    for (const Case& c : cases) {
        window.report(progress(c.step, c.done, c.total));
        EXPECT_EQ(bar->maximum(), 1000);
        EXPECT_EQ(bar->value(), c.shown) << c.done << " of " << c.total;
    }
}

// Closing the window asks first; keeping on waiting changes nothing, and
// stopping raises the start's stop and says so.
TEST(StartupProgressWindowTest, ClosingAsksWhetherToStopTheStart)
{
    StopSignal stop;
    StartupProgressWindow window(&stop);
    window.report(progress(Step::preparing, 100, 1000));
    window.show();
    window.close();
    // The close is refused as long as the question is open, so the window has to be there still.
    EXPECT_TRUE(window.isVisible());
    QMessageBox* box = question(window);
    ASSERT_TRUE(box);
    box->findChild<QPushButton*>(QStringLiteral("startupWaitButton"))->click();
    EXPECT_FALSE(stop.raised());
    EXPECT_TRUE(window.isVisible());

    // Escape takes the same way as closing the window, and a question already answered with
    // waiting does not keep a new one from being asked.
    QTest::keyClick(&window, Qt::Key_Escape);
    box = question(window);
    ASSERT_TRUE(box);
    box->findChild<QPushButton*>(QStringLiteral("startupStopButton"))->click();
    EXPECT_TRUE(stop.raised());
    // The window stays to say that the start is being stopped; raising the signal does not in
    // itself end the work.
    EXPECT_TRUE(window.findChild<QLabel*>(QStringLiteral("startupProgressStep"))->text().contains(QStringLiteral("abgebrochen")));

    // Once the start goes on, an open question goes with the window.
    StopSignal later;
    StartupProgressWindow another(&later);
    another.report(progress(Step::checking, 1, 10));
    another.show();
    another.close();
    ASSERT_TRUE(question(another));
    // The end of the work comes while neither button has been pressed. It must close the window
    // despite the open question, and must not count as a stop.
    another.report({Step::checking, 10, 10, true});
    QApplication::processEvents();
    EXPECT_FALSE(another.isVisible());
    EXPECT_FALSE(later.raised());
}

// While another program holds the file, the window says what it waits for
// and promises no start it cannot keep; the work on the library itself does.
TEST(StartupProgressWindowTest, TheWaitForAnotherProgramSaysWhatItWaitsFor)
{
    StartupProgressWindow window;
    auto* step = window.findChild<KitLabel*>(QStringLiteral("startupProgressStep"));
    auto* hint = window.findChild<KitLabel*>(QStringLiteral("startupProgressHint"));
    ASSERT_TRUE(step && hint);
    // Passed through localized() like the window's own text, so that the comparison holds for the
    // text as it is looked up.
    const QString bigLibrary = localized("Das kann bei einer großen Bibliothek einige Minuten dauern. Halvora startet danach von selbst.");
    window.report(progress(Step::waiting, 0, 0));
    EXPECT_TRUE(step->text().contains(QStringLiteral("anderes Programm"))) << step->text().toStdString();
    EXPECT_NE(hint->text(), bigLibrary);
    EXPECT_TRUE(hint->text().contains(QStringLiteral("erneut versuchen"))) << hint->text().toStdString();
    // Leaving the waiting step must swap the hint as well, not only the step's text.
    window.report(progress(Step::checking, 10, 1000));
    EXPECT_EQ(hint->text(), bigLibrary);
}

// The end of the wait offers to try again, by default, as well as to quit;
// Escape, Ctrl+Q and a signal that asks the program to end quit.
TEST(StartupProgressWindowTest, AHeldLibraryCanBeTriedAgain)
{
    struct Case {
        const char* press;
        std::function<void(QWidget&)> answer;
        // True where the answer must press the retry button, false where it must press some other
        // one.
        bool retry;
    };
    // Return is sent to the box itself and not to a button, so it shows which button is the
    // default. SIGTERM is only emitted as the watcher's Qt signal; no real signal reaches the test
    // process.
    const Case cases[] = {
        {"return", [](QWidget& box) { QTest::keyClick(&box, Qt::Key_Return); }, true},
        {"escape", [](QWidget& box) { QTest::keyClick(&box, Qt::Key_Escape); }, false},
        {"ctrl+q", [](QWidget& box) { QTest::keyClick(&box, Qt::Key_Q, Qt::ControlModifier); }, false},
        {"SIGTERM", [](QWidget&) { emit UnixSignalWatcher::shared().terminationRequested(SIGTERM); }, false},
    };
    for (const Case& c : cases) {
        // The box comes back as a raw pointer that the caller has to delete; each case gets a
        // fresh one, because the clicked button is remembered by the box.
        std::unique_ptr<QMessageBox> box(heldStoreQuestion(QStringLiteral("Ein anderes Programm hält die Bibliotheksdatei geöffnet.")));
        box->show();
        QApplication::setActiveWindow(box.get());
        // Qt triggers shortcuts only in the active window, so the keys must wait for activation.
        ASSERT_TRUE(QTest::qWaitForWindowActive(box.get()));
        c.answer(*box);
        // A box that closed without a button would leave null here, and the next line reads the
        // button's name.
        ASSERT_NE(box->clickedButton(), nullptr) << c.press;
        EXPECT_EQ(box->clickedButton()->objectName() == QLatin1String("heldStoreRetryButton"), c.retry) << c.press;
        EXPECT_FALSE(box->isVisible()) << c.press;
    }
    // The refusal of a library that cannot be opened goes the same ways.
    for (const bool bySignal : {false, true}) {
        std::unique_ptr<QMessageBox> box(storeFailureBox(QStringLiteral("Die Bibliotheksdatei ist beschädigt.")));
        box->show();
        QApplication::setActiveWindow(box.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(box.get()));
        if (bySignal)
            emit UnixSignalWatcher::shared().terminationRequested(SIGHUP);
        else
            QTest::keyClick(box.get(), Qt::Key_Q, Qt::ControlModifier);
        // Only the closing is checked here, since this box is not asked for a retry.
        EXPECT_FALSE(box->isVisible()) << (bySignal ? "signal" : "ctrl+q");
    }
}

// Ctrl+Q is a quit asked on purpose: it stops the start without the
// question that a window closed by chance gets, also while that question
// is open.
TEST(StartupProgressWindowTest, CtrlQStopsTheStart)
{
    for (const bool questionOpen : {false, true}) {
        StopSignal stop;
        StartupProgressWindow window(&stop);
        window.report(progress(Step::preparing, 100, 1000));
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // With the question open the key goes to it instead of the window, which must lead to the
        // same stop.
        QWidget* target = &window;
        if (questionOpen) {
            window.close();
            target = question(window);
            ASSERT_TRUE(target);
            QApplication::setActiveWindow(target);
            ASSERT_TRUE(QTest::qWaitForWindowActive(target));
        }
        QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_TRUE(stop.raised()) << (questionOpen ? "in the question" : "in the window");
        QApplication::processEvents();
        // A question that is deleted and one that is merely hidden both pass; what must not happen
        // is that it stays on the screen.
        EXPECT_FALSE(question(window) && question(window)->isVisible());
    }
}

TEST(StartupProgressWindowTest, Screens)
{
    for (const Step step : {Step::waiting, Step::checking, Step::preparing}) {
        const QString name = step == Step::waiting ? QStringLiteral("startup-progress-waiting")
            : step == Step::checking               ? QStringLiteral("startup-progress-checking")
                                                   : QStringLiteral("startup-progress-preparing");
        const auto checked = ScreenShots::renderChecked(name, [step] {
            auto* w = new StartupProgressWindow;
            w->report(progress(step, 420, 1000));
            return w;
        });
        EXPECT_TRUE(checked.clipped.isEmpty()) << checked.clipped.join(QLatin1Char('\n')).toStdString();
    }
    // Declared outside the lambda because the window keeps a pointer to it while it is rendered.
    StopSignal stop;
    const auto asked = ScreenShots::renderChecked(QStringLiteral("startup-stop-question"), [&stop] {
        auto* w = new StartupProgressWindow(&stop);
        w->report(progress(Step::preparing, 420, 1000));
        w->show();
        // Closing is what creates the question. The box is returned in place of the window, so the
        // picture and the clipping check are of the question.
        w->close();
        return static_cast<QWidget*>(w->findChild<QMessageBox*>(QStringLiteral("startupStopQuestion")));
    });
    EXPECT_TRUE(asked.clipped.isEmpty()) << asked.clipped.join(QLatin1Char('\n')).toStdString();
    const auto held = ScreenShots::renderChecked(QStringLiteral("startup-held-store-question"), [] {
        // The path is put in after the lookup, because the translation is found by the text with
        // its placeholder. A long path without spaces is a hard case for wrapping.
        return static_cast<QWidget*>(heldStoreQuestion(localized("Ein anderes Programm hält die Bibliotheksdatei %@ geöffnet.")
                .replace(QStringLiteral("%@"), QStringLiteral("/home/anna/.local/share/Halvora/Halvora.store"))
            + QLatin1Char(' ') + localized("Beende das andere Programm und versuche es dann erneut.")));
    });
    EXPECT_TRUE(held.clipped.isEmpty()) << held.clipped.join(QLatin1Char('\n')).toStdString();
    const auto refused = ScreenShots::renderChecked(QStringLiteral("startup-store-refusal"), [] {
        return static_cast<QWidget*>(storeFailureBox(localized("Die Bibliotheksdatei %@ ist beschädigt.")
                .replace(QStringLiteral("%@"), QStringLiteral("/home/anna/.local/share/Halvora/Halvora.store"))));
    });
    EXPECT_TRUE(refused.clipped.isEmpty()) << refused.clipped.join(QLatin1Char('\n')).toStdString();
}
