#include "views/StartupProgressWindow.h"

#include "support/ManualClock.h"
#include "support/ui/ScreenShots.h"

#include <QProgressBar>

#include <gtest/gtest.h>

namespace {
using Step = DatabaseService::StartupStep;
DatabaseService::StartupProgress progress(Step step, qint64 done, qint64 total) { return {step, done, total, false}; }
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
    clock.advance(StartupProgressWindow::showAfterMs - 100);
    window.report(progress(Step::checking, 400, 1000));
    EXPECT_FALSE(window.isVisible());
    clock.advance(100);
    window.report(progress(Step::checking, 500, 1000));
    EXPECT_TRUE(window.isVisible());
    auto* bar = window.findChild<QProgressBar*>(QStringLiteral("startupProgressBar"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->value() * 2, bar->maximum());
    // Where the size is unknown the bar only moves.
    window.report(progress(Step::preparing, 10, 0));
    EXPECT_EQ(bar->maximum(), 0);
    window.report({Step::preparing, 0, 0, true});
    EXPECT_FALSE(window.isVisible());
}

TEST(StartupProgressWindowTest, Screens)
{
    for (const Step step : {Step::checking, Step::preparing}) {
        const QString name = step == Step::checking ? QStringLiteral("startup-progress-checking") : QStringLiteral("startup-progress-preparing");
        ScreenShots::render(name, [step] {
            auto* w = new StartupProgressWindow;
            w->report(progress(step, 420, 1000));
            return w;
        });
        StartupProgressWindow window;
        window.report(progress(step, 420, 1000));
        window.show();
        EXPECT_TRUE(ScreenShots::clippedTexts(&window).isEmpty()) << ScreenShots::clippedTexts(&window).join(QLatin1Char('\n')).toStdString();
    }
}
