#include "app/AppState.h"
#include "platform/ChildProcesses.h"
#include "support/IdleRecorder.h"
#include "support/TestEnvironment.h"
#include "support/ui/ScreenShots.h"
#include "views/mainwindow/MainWindowView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

// A program the user asked to open (the notes app through the desktop's
// opener, the sound settings) that does not start is said in the main
// window's banner, by the program's name, where the user looks after the
// click that brought nothing.
namespace {
// The start of `program` as the desktop refuses it, waited for until the
// application state has heard of it.
bool failStart(AppState& state, const QString& program)
{
    ChildProcesses::launchDetached(program, {QStringLiteral("obsidian://open?path=%2FNotizen%2FGr%C3%BC%C3%9Fe.md")}, {},
        [](const QString&, const QStringList&) { return false; });
    return TestEnvironment::waitUntil([&] { return state.errorNotice().has_value(); }, 10000);
}
}

TEST(StartFailureNoticeTest, AStartThatFailsIsSaidInTheMainWindow)
{
    AppState state(std::make_unique<IdleRecorder>());
    MainWindowView view(state);
    view.resize(1000, 700);
    view.show();
    ASSERT_TRUE(failStart(state, QStringLiteral("/usr/bin/xdg-open")));
    QApplication::processEvents();
    EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("errorBanner"))->property("presented").toBool());
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("errorBannerText"))->text(),
        QStringLiteral("„xdg-open“ ließ sich nicht starten. Die Einzelheiten stehen im Protokoll von Halvora."));
    EXPECT_TRUE(view.findChild<QAbstractButton*>(QStringLiteral("errorRetryButton"))->isHidden()) << "nothing to try again from here";

    // Worded when it arises, so each picture words it in its own language.
    const ScreenShots::Checked shots = ScreenShots::renderChecked(QStringLiteral("main-window-start-failed"), [&]() -> QWidget* {
        state.setErrorNotice(std::nullopt);
        EXPECT_TRUE(failStart(state, QStringLiteral("/usr/bin/gnome-control-center")));
        return new MainWindowView(state);
    }, QSize(1000, 700), [](QWidget& w) { return w.findChild<QWidget*>(QStringLiteral("errorBanner")); });
    EXPECT_EQ(shots.clipped, QStringList());
}
