/*
 * Drives the trimming screen through synthetic mouse and key events and checks it at three levels:
 * the waveform view alone, the whole screen, and the floating window with its reports. Helpers at
 * the top make a sound file, wait for a screen to settle and translate presses and drags into
 * events. The screen tests follow one path: create the screen, show it, wait for loading, operate
 * buttons found by object name, then read labels or callback results. Waveform positions are
 * pixels proportional to time, so the expected seconds follow from the widget's width and the
 * duration set or loaded.
 */
#include "app/WindowIdentifiers.h"
#include "localization/LocalizationService.h"
#include "support/AudioTestUtil.h"
#include "support/TestEnvironment.h"
#include "support/ui/ScreenShots.h"
#include "views/AppWindowRegistry.h"
#include "views/shared/BriselButton.h"
#include "views/trimmer/AudioTrimmerView.h"
#include "views/trimmer/AudioTrimmerWindow.h"
#include "views/trimmer/TrimWaveformView.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {
// Louder and softer passages, so the envelope has a shape to look at.
QString speechLike(const QString& name, int seconds)
{
    // The amplitude factor swings between 0.15 and 1: two slow sines of different pace are
    // multiplied, so loud passages come at uneven distances and silence is never held. The length
    // in seconds goes into the source's d parameter.
    return AudioTestUtil::makeAudio(AudioTestUtil::home(name),
        QStringLiteral("aevalsrc=sin(440*2*PI*t)*(0.15+0.85*abs(sin(t/2))*abs(sin(t*1.7))):s=44100:d=%1").arg(seconds),
        { QStringLiteral("-c:a"), QStringLiteral("libmp3lame") });
}

// Waits for loading to end either way: the waveform page became current, or the error box was
// shown. True therefore does not mean that the file could be read. The stack and the error box
// must already exist when this is called, as neither lookup is checked for null.
bool loaded(QWidget* screen)
{
    return TestEnvironment::waitUntil(
        [&] {
            // Both are looked up by child search on each poll, and the error box is tested with
            // isHidden(), which reports the widget's own state even when an ancestor is not
            // visible.
            auto* stack = screen->findChild<QStackedWidget*>();
            auto* error = screen->findChild<QWidget*>(QStringLiteral("errorBox"));
            return stack->currentWidget()->objectName() == QLatin1String("waveformScroll") || !error->isHidden();
        },
        60000);
}

void mouse(QWidget* w, QEvent::Type type, QPointF pos)
{
    // Qt's buttons() holds what is still pressed after the event, so a release of the only button
    // carries none, while press and move carry the left one.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, w->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
    // sendEvent delivers at once and without hit testing: the handler has finished on return,
    // which lets the event live on the stack, and positions outside the widget still reach it, as
    // in a real drag that leaves the view.
    QApplication::sendEvent(w, &event);
}

// The first move goes 12 points to the right, beyond the 10 points under which a press still
// counts as a click, so the gesture is a drag before it jumps to its target.
void drag(QWidget* w, QPointF from, QPointF to)
{
    mouse(w, QEvent::MouseButtonPress, from);
    mouse(w, QEvent::MouseMove, from + QPointF(12, 0));
    mouse(w, QEvent::MouseMove, to);
    mouse(w, QEvent::MouseButtonRelease, to);
}

// The label must exist under that name; a renamed label crashes here instead of failing an
// expectation.
QString text(QWidget* root, const char* name)
{
    return root->findChild<QLabel*>(QString::fromLatin1(name))->text();
}

// Hidden windows are left out, so a window that was closed but still awaits deletion no longer
// counts as open.
QList<QWidget*> trimmerWindows()
{
    QList<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == WindowIdentifiers::audioTrimmer && w->isVisible())
            out << w;
    return out;
}
}

TEST(AudioTrimmerViewTest, WaveformHandlesStopASecondApartAndClicksSeek)
{
    // 600 points for 60 seconds make 10 points a second. The end at 20 thus lies at x 200, and the
    // start dragged to x 590 is held at 20 - 1 = 19. The end handle's centre lies 11.5 points left
    // of its bound, at 188.5.
    TrimWaveformView view;
    view.setFixedWidth(600);
    view.setDuration(60);
    view.setEndTime(20);
    QList<double> seeks;
    view.setOnSeek([&](double t) { seeks << t; });
    view.show();

    // The start handle's centre lies 11.5 points right of its bound; dragged past the end it stops a second before it.
    drag(&view, QPointF(11.5, 80), QPointF(590, 80));
    EXPECT_EQ(view.startTime(), 19);
    // The end handle, dragged beyond the right edge, stops at the duration.
    drag(&view, QPointF(20 * 10 - 11.5, 80), QPointF(700, 80));
    EXPECT_EQ(view.endTime(), 60);
    EXPECT_TRUE(seeks.isEmpty());

    // Clicks (a press that does not travel 10 points) seek, unclamped, at the edges exactly.
    mouse(&view, QEvent::MouseButtonPress, QPointF(600, 40));
    mouse(&view, QEvent::MouseButtonRelease, QPointF(600, 40));
    mouse(&view, QEvent::MouseButtonPress, QPointF(100, 40));
    mouse(&view, QEvent::MouseMove, QPointF(104, 40));
    mouse(&view, QEvent::MouseButtonRelease, QPointF(104, 40));
    // The release decides the time: pressed at 100 and let go at 104 gives 10.4, not 10. The list
    // holds just these two, so the small move between them asked for no seek of its own.
    EXPECT_EQ(seeks, (QList<double> { 60, 10.4 }));

    // The playhead (at 0) dragged beyond the right edge asks for the end.
    seeks.clear();
    // Seeks are only handed to the callback and nothing here calls setCurrentTime, so the playhead
    // still stands at 0. The drag crosses the start bound at x 300, which must stay where it is.
    view.setStartTime(30);
    drag(&view, QPointF(2, 80), QPointF(900, 80));
    EXPECT_EQ(seeks.last(), 60);
    EXPECT_EQ(view.startTime(), 30);
}

namespace {
// Collects the areas a widget paints.
class PaintedAreas : public QObject {
public:
    explicit PaintedAreas(QWidget* w) { w->installEventFilter(this); }
    QRegion region;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent*>(event)->region();
        // False passes the event on; true would swallow the paint and leave the widget undrawn.
        return false;
    }
};

// Builds a view in a given state from nothing, as the reference for one that reached that state
// step by step. The samples come from a fixed formula, between 0.2 and 1, so two views in the same
// state can be compared pixel by pixel. Again 10 points are one second.
std::unique_ptr<TrimWaveformView> waveformAt(double start, double end, double current, const QPalette& palette)
{
    auto view = std::make_unique<TrimWaveformView>();
    view->setPalette(palette);
    view->setFixedWidth(600);
    QVector<float> samples(1200);
    for (int i = 0; i < samples.size(); ++i)
        samples[i] = float(0.2 + 0.8 * std::abs(std::sin(i / 17.0)));
    view->setSamples(samples);
    view->setDuration(60);
    view->setStartTime(start);
    view->setEndTime(end);
    view->setCurrentTime(current);
    return view;
}
}

// While the preview plays, a new playhead position repaints only the strips
// the playhead leaves and enters; whatever moved, the view looks as a view
// drawn afresh in that state.
TEST(AudioTrimmerViewTest, APlayheadMoveRepaintsItsStripsOnlyAndTheViewStaysAsDrawnAfresh)
{
    const QPalette light = QApplication::palette();
    auto view = waveformAt(5, 50, 10, light);
    view->show();
    // The first full paint has to be over before the collector is installed, or its region would
    // cover the whole view and hide what the playhead move repaints.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QApplication::processEvents();

    PaintedAreas painted(view.get());
    view->setCurrentTime(11);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !painted.region.isEmpty(); }));
    // The playhead was at x 100 and is at 110: its strips, not the whole band.
    const QRect strips = painted.region.boundingRect();
    EXPECT_TRUE(painted.region.contains(QPoint(100, 40)));
    EXPECT_TRUE(painted.region.contains(QPoint(110, 40)));
    // The strips must reach at least 7 points beyond the old and new positions: 100 - 7 = 93 and
    // 110 + 7 = 117. That is 25 points at the least, and the limit of 40 keeps it far from the 600
    // of a full repaint.
    EXPECT_LE(strips.left(), 93);
    EXPECT_GE(strips.right(), 117);
    EXPECT_LT(strips.width(), 40);
    EXPECT_EQ(view->grab().toImage(), waveformAt(5, 50, 11, light)->grab().toImage());

    // A moved bound and a changed appearance draw the waveform again.
    view->setStartTime(8);
    EXPECT_EQ(view->grab().toImage(), waveformAt(8, 50, 11, light)->grab().toImage());
    QPalette dark = light;
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Highlight, QColor(0x30, 0x80, 0xff));
    view->setPalette(dark);
    const QImage darkImage = view->grab().toImage();
    // Without this check the next one would also pass if the drawing ignored the palette
    // altogether.
    EXPECT_NE(darkImage, waveformAt(8, 50, 11, light)->grab().toImage());
    EXPECT_EQ(darkImage, waveformAt(8, 50, 11, dark)->grab().toImage());
}

TEST(AudioTrimmerViewTest, TrimmerScreenSetsTheRangeWithItsTools)
{
    const QString source = speechLike(QStringLiteral("Kundentermin.mp3"), 90);
    // A factory, because the picture and the checks below each need a screen brought to the same
    // state. The nudges move whichever bound is active, hence the click on the end bound first: 90
    // - 5 × 5 = 65 seconds, or 1:05. Clicks are placed as fractions of the waveform's width, so
    // they hit 12 and 30 seconds at any width.
    auto make = [&] {
        auto* screen = new AudioTrimmerView(source, false, [](const QString&, double) { });
        screen->resize(750, 550);
        screen->show();
        loaded(screen);
        // A kept range from 0:12 to 1:05 and the playhead at 0:30.
        screen->findChild<QAbstractButton*>(QStringLiteral("endBoundButton"))->click();
        for (int i = 0; i < 5; ++i)
            screen->findChild<QAbstractButton*>(QStringLiteral("nudgeMinus5"))->click();
        auto* waveform = screen->findChild<TrimWaveformView*>();
        mouse(waveform, QEvent::MouseButtonPress, QPointF(waveform->width() * 12.0 / 90, 40));
        mouse(waveform, QEvent::MouseButtonRelease, QPointF(waveform->width() * 12.0 / 90, 40));
        screen->findChild<QAbstractButton*>(QStringLiteral("keepFromPlayheadButton"))->click();
        mouse(waveform, QEvent::MouseButtonPress, QPointF(waveform->width() * 30.0 / 90, 40));
        mouse(waveform, QEvent::MouseButtonRelease, QPointF(waveform->width() * 30.0 / 90, 40));
        return screen;
    };
    // Tall enough to show the selection tools below the waveform.
    ScreenShots::render(QStringLiteral("audio-trimmer"), make, QSize(750, 860));

    std::unique_ptr<QWidget> screen(make());
    EXPECT_EQ(text(screen.get(), "startValue"), QStringLiteral("0:12"));
    EXPECT_EQ(text(screen.get(), "endValue"), QStringLiteral("1:05"));
    // 65 - 12 = 53 seconds; the later move of the playhead to 0:30 leaves the range alone.
    EXPECT_EQ(text(screen.get(), "newDurationValue"), QStringLiteral("0:53"));
    EXPECT_EQ(text(screen.get(), "timeText"), QStringLiteral("0:30 / 1:30"));
    // "Ab hier behalten" made the start the active bound.
    auto* startBound = screen->findChild<BriselButton*>(QStringLiteral("startBoundButton"));
    EXPECT_EQ(startBound->buttonStyle(), BriselButton::ButtonStyle::primary);
    EXPECT_TRUE(screen->findChild<QAbstractButton*>(QStringLiteral("trimButton"))->isEnabled());
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("rangeWarning"))->isHidden());

    // Zoom widens the waveform inside its scroll area.
    auto* waveform = screen->findChild<TrimWaveformView*>();
    const int width = waveform->width();
    screen->findChild<QAbstractButton*>(QStringLiteral("zoomInButton"))->click();
    EXPECT_EQ(text(screen.get(), "zoomText"), QStringLiteral("2x"));
    EXPECT_EQ(waveform->width(), 2 * width);
    EXPECT_EQ(ScreenShots::clippedTexts(screen.get()), QStringList());
}

TEST(AudioTrimmerViewTest, AnUnreadableFileShowsWhyAndCannotBeTrimmed)
{
    const QString path = TestEnvironment::writeFile(QStringLiteral("kaputt.m4a"), "kein Audio");
    auto make = [&] {
        auto* screen = new AudioTrimmerView(path, false, [](const QString&, double) { });
        screen->resize(750, 550);
        screen->show();
        // Returns through the error box, since the waveform page never comes for a file of plain
        // text.
        loaded(screen);
        return screen;
    };
    ScreenShots::render(QStringLiteral("audio-trimmer-unreadable"), make, QSize(750, 550));
    std::unique_ptr<QWidget> screen(make());
    EXPECT_EQ(text(screen.get(), "errorText"), QStringLiteral("Konnte Audio-Dauer nicht lesen"));
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("waveformCard"))->isHidden());
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("rangeWarning"))->isHidden());
    auto* trim = screen->findChild<BriselButton*>(QStringLiteral("trimButton"));
    EXPECT_EQ(trim->title(), QStringLiteral("Audio trimmen"));
    EXPECT_FALSE(trim->isEnabled());
    EXPECT_EQ(ScreenShots::clippedTexts(screen.get()), QStringList());
}

TEST(AudioTrimmerViewTest, OneFloatingWindowThatReportsAndThenCloses)
{
    AppWindowRegistry registry;
    WindowRegistry::setShared(&registry);
    const QString first = speechLike(QStringLiteral("eins.mp3"), 20);
    const QString second = speechLike(QStringLiteral("zwei.mp3"), 30);
    int firstReports = 0;
    AudioTrimmerWindow::open(first, false, [&](const QString&, double) { ++firstReports; });
    // value(0) gives null for an empty list, which the assertion then reports. The QPointer turns
    // null when the window is deleted, so it can show later that the first window is really gone
    // and not just hidden.
    QPointer<QWidget> old = trimmerWindows().value(0);
    ASSERT_TRUE(old);

    struct Report {
        QString url;
        // Negative means nothing reported yet; the wait below ends once the callback has stored a
        // real duration.
        double seconds = -1;
        bool windowStillOpen = false;
    } report;
    AudioTrimmerWindow::open(second, false, [&](const QString& url, double seconds) {
        // Whether a window is open is recorded inside the callback, as afterwards it can no longer
        // be told whether the report came before the closing.
        report = { url, seconds, !trimmerWindows().isEmpty() };
    });
    QApplication::processEvents();
    // processEvents() does not carry out deleteLater() here, so the deferred deletions are
    // delivered explicitly before the old window is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    ASSERT_EQ(trimmerWindows().size(), 1);
    QWidget* window = trimmerWindows().first();
    EXPECT_EQ(registry.window(WindowIdentifiers::audioTrimmer), window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Audio trimmen"));
    EXPECT_EQ(window->minimumSize(), QSize(600, 450));
    EXPECT_EQ(window->maximumSize(), QSize(1400, 900));
    EXPECT_EQ(window->size(), QSize(750, 550));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // The playhead at 0:10, kept until there: a trim of the first ten seconds.
    ASSERT_TRUE(loaded(window));
    auto* waveform = window->findChild<TrimWaveformView*>();
    // A third of the width is 10 of the file's 30 seconds. With the start left at 0, keeping until
    // there leaves 10 seconds.
    const QPointF at(waveform->width() * 10.0 / 30, 40);
    mouse(waveform, QEvent::MouseButtonPress, at);
    mouse(waveform, QEvent::MouseButtonRelease, at);
    window->findChild<QAbstractButton*>(QStringLiteral("keepUntilPlayheadButton"))->click();
    window->findChild<QAbstractButton*>(QStringLiteral("trimButton"))->click();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return report.seconds >= 0; }, 60000));
    EXPECT_NEAR(report.seconds, 10, 0.1);
    EXPECT_TRUE(report.windowStillOpen);
    EXPECT_NEAR(AudioTestUtil::durationOf(report.url), 10, 0.2);
    EXPECT_TRUE(trimmerWindows().isEmpty());
    EXPECT_EQ(firstReports, 0);

    // Cancelling reports nothing; the short form hands on the duration alone.
    int shortReports = 0;
    AudioTrimmerWindow::open(second, [&](double) { ++shortReports; });
    ASSERT_EQ(trimmerWindows().size(), 1);
    trimmerWindows().first()->findChild<QAbstractButton*>(QStringLiteral("cancelButton"))->click();
    EXPECT_TRUE(trimmerWindows().isEmpty());
    EXPECT_EQ(shortReports, 0);
    // The registry is a local of this test, so the shared pointer must not outlive it.
    WindowRegistry::setShared(nullptr);
}

// A trim its caller refuses where it starts (the meeting began to be
// transcribed while the screen was open) says why, and the file stays.
TEST(AudioTrimmerViewTest, ARefusedStartSaysWhyAndLeavesTheFile)
{
    const QString source = speechLike(QStringLiteral("laeuft.mp3"), 20);
    // Gives an empty array when the file cannot be opened, so a file that vanished would also
    // differ from its earlier content.
    const auto bytes = [&] {
        QFile f(source);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytes();
    const QString why = QStringLiteral("Die Transkription dieses Meetings läuft noch: die Aufnahme wird erst danach gekürzt.");
    int reports = 0;
    auto make = [&] {
        // Every screen made here counts into the same variable, the one for the picture included,
        // so zero at the end covers them all.
        auto* screen = new AudioTrimmerView(source, true, [&](const QString&, double) { ++reports; });
        // A returned text refuses the start and is what the error label shows. The check must be
        // set before the click on trim further down.
        screen->setStartCheck([] { return std::optional<QString>(localized("Die Transkription dieses Meetings läuft noch: die Aufnahme wird erst danach gekürzt.")); });
        screen->resize(750, 550);
        screen->show();
        loaded(screen);
        screen->findChild<QAbstractButton*>(QStringLiteral("trimButton"))->click();
        return screen;
    };
    ScreenShots::render(QStringLiteral("audio-trimmer-start-refused"), make, QSize(750, 550));
    std::unique_ptr<QWidget> screen(make());
    EXPECT_EQ(text(screen.get(), "errorText"), why);
    EXPECT_TRUE(screen->findChild<QAbstractButton*>(QStringLiteral("trimButton"))->isEnabled());
    // The condition is never true, so this runs its full time with events handled: a trim that had
    // started in spite of the refusal gets the chance to report or to change the file before both
    // are checked.
    TestEnvironment::waitUntil([] { return false; }, 300);
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(ScreenShots::clippedTexts(screen.get()), QStringList());
}

// Every tool of the trimmer by keyboard: Tab reaches play, the two "keep"
// buttons, the bounds and their steps before "Abbrechen" and "Audio
// trimmen", in the order they stand; Return and Space press them where the
// keyboard is (Space plays only where no button has it).
TEST(AudioTrimmerViewTest, EveryToolIsReachedAndPressedByKeys)
{
    const QString source = speechLike(QStringLiteral("Kundentermin.mp3"), 90);
    auto* screen = new AudioTrimmerView(source, false, [](const QString&, double) { });
    std::unique_ptr<QWidget> owner(screen);
    screen->resize(750, 900);
    screen->show();
    ASSERT_TRUE(loaded(screen));
    // Qt has a focus widget only in an active window; without this the walk below would find none.
    QApplication::setActiveWindow(screen);
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen));
    QStringList order;
    if (!QApplication::focusWidget())
        QTest::keyClick(screen, Qt::Key_Tab);
    // Walks with Tab until a name comes up again, which means the ring is closed; 40 steps are the
    // upper bound. Names identify the widgets, so two focusable widgets sharing an object name
    // would end the walk too early.
    for (int i = 0; i < 40; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus || order.contains(focus->objectName()))
            break;
        order << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    const QStringList tools = {QStringLiteral("playPauseButton"), QStringLiteral("keepFromPlayheadButton"),
        QStringLiteral("keepUntilPlayheadButton"), QStringLiteral("startBoundButton"), QStringLiteral("endBoundButton"),
        QStringLiteral("nudgeMinus5"), QStringLiteral("nudgeMinus1"), QStringLiteral("nudgePlus1"), QStringLiteral("nudgePlus5"),
        QStringLiteral("cancelButton"), QStringLiteral("trimButton")};
    // The chain is a ring: read from play, where the window's keyboard starts.
    const qsizetype play = order.indexOf(QStringLiteral("playPauseButton"));
    ASSERT_GE(play, 0) << order.join(u", ").toStdString();
    // Rotates the ring, for instance a, b, play, c with play at 2 becomes play, c, a, b.
    order = order.mid(play) + order.mid(0, play);
    qsizetype last = -1;
    for (const QString& tool : tools) {
        // Other widgets may stand between the tools, only the relative order counts. A tool that
        // was not reached gives -1 and fails, and the maximum keeps it from lowering the bar for
        // the tools after it.
        const qsizetype at = order.indexOf(tool);
        EXPECT_GT(at, last) << tool.toStdString() << " in " << order.join(u", ").toStdString();
        last = std::max(last, at);
    }
    // "Ende" by Space, then "-5s" twice by Return: the end moves back ten seconds.
    const auto press = [&](const char* name, Qt::Key key) {
        auto* b = screen->findChild<QAbstractButton*>(QString::fromLatin1(name));
        b->setFocus(Qt::TabFocusReason);
        QTest::keyClick(b, key);
    };
    press("endBoundButton", Qt::Key_Space);
    press("nudgeMinus5", Qt::Key_Return);
    // Sent to whatever has the focus, not to the button by name: the second step only counts if
    // the first press left the focus on it. 90 - 2 × 5 = 80 seconds, or 1:20.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(text(screen, "endValue"), QStringLiteral("1:20"));
    EXPECT_EQ(screen->findChild<BriselButton*>(QStringLiteral("endBoundButton"))->buttonStyle(), BriselButton::ButtonStyle::primary);
}
