/*
 * Drives the whole application object, and some of its parts alone, through launch, recording,
 * pause, quit, window handling, error reporting and appearance changes, and checks the windows,
 * flags, log lines and exit codes that result. Many tests build a Launched, which puts time under
 * manual control and turns program exit into a recorded number; a test then acts on the app state,
 * the delegate or the window registry, moves the clock to just before and just after a delay, and
 * looks. Settings, database, log, language, theme and the shared registry pointers belong to the
 * process, so tests set what they depend on, put back shared objects they replaced, or measure
 * against what earlier tests left. Modal boxes block their caller, so an answer has to be
 * scheduled before the step that opens one.
 */
#include "app/AppDelegate.h"
#include "core/SettingsKeys.h"
#include "app/AppState.h"
#include "app/RecordingClock.h"
#include "app/analysis/MeetingSummaryService.h"
#include "localization/LocalizationService.h"
#include "models/CustomPrompt.h"
#include "models/Transcription.h"
#include "presentation/analysis/AIAnalysisViewModel.h"
#include "services/analysis/AnalysisCalls.h"
#include "platform/UnixSignalWatcher.h"
#include "platform/persistence/ModelContext.h"
#include "services/store/DatabaseService.h"
#include "platform/ActivationPolicy.h"
#include "platform/NotificationService.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "services/audio/AudioRecorderService.h"
#include "support/FakeBackend.h"
#include "support/HeldAnswer.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/RecordingStart.h"
#include "support/TestEnvironment.h"
#include "views/AppWindowRegistry.h"
#include "views/HalvoraApp.h"
#include "views/MenuBarLabel.h"
#include "views/mainwindow/PulsingDot.h"
#include "views/recorder/PauseReminderWindow.h"
#include "views/RootView.h"
#include "views/WindowGeometryKeeper.h"
#include "views/companies/CustomerListView.h"
#include "views/mainwindow/participants/ParticipantListView.h"
#include "views/prompts/PromptLibraryView.h"
#include "views/recorder/RecorderView.h"
#include "views/speakers/SpeakerAssignmentWindow.h"
#include "views/recorder/VoiceMemoPickerSheet.h"
#include "views/mainwindow/transcription/StatusPillView.h"
#include "views/shared/Color.h"
#include "views/shared/ButtonTitle.h"
#include "views/shared/Theme.h"
#include "support/ui/ScreenShots.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAction>
#include <QDialog>
#include <QKeyEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QPainter>
#include <QLabel>
#include <QListView>
#include <QSystemTrayIcon>
#include <QTest>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

#include <cmath>

namespace {
// A started application on a clock the test moves by hand. Member order matters: the clock and its
// scope come before the app, so the app is built while the manual clock is in force and is
// destroyed before that scope ends.
struct Launched {
    ManualClock clock;
    ManualClock::Scope scope {clock};
    HalvoraApp app;
    // One entry for each call of terminate, so comparing with {0} checks two things at once: the
    // quit went through exactly once, and it ended with code 0. An empty list means the program
    // would still be running.
    QList<int> exitCodes;
    int dumps = 0;

    Launched()
    {
        // Both hooks are replaced before launch(), so a quit during the launch would be recorded
        // as well. Because terminate merely notes the code, the app object lives on after a quit
        // and the test can go on inspecting it.
        app.delegate().terminate = [this](int code) { exitCodes.append(code); };
        app.delegate().exportDatabaseDump = [this] { ++dumps; };
        app.launch();
        // Runs what the launch put off for up to a second, such as the delegate's look for the
        // main window at 0.6 s. Tests therefore begin one second after the launch, and their own
        // advances count from there.
        clock.advance(1000);
    }
    // Looks the window up anew on each call and gives null once the registry no longer knows the
    // id. Tests rely on that to see a window go, and should not keep the pointer across a close.
    QWidget* window(const char* id) const { return app.windows().window(QString::fromLatin1(id)); }
};

// What a button shows of its title: "&&" is one "&", a single "&" marks a
// mnemonic and is not drawn.
QString shownText(const QString& title)
{
    // Works for doubled signs as well: in "A &&&& B" each pair skips its first sign and copies its
    // second, which leaves "A && B". "&Ja" becomes "Ja".
    QString out;
    for (qsizetype i = 0; i < title.size(); ++i) {
        // Skips the sign and lets the line below copy whatever follows, even another "&". A sign
        // at the very end has nothing after it and is copied as it stands.
        if (title.at(i) == QLatin1Char('&') && i + 1 < title.size())
            ++i;
        out += title.at(i);
    }
    return out;
}

// Answers the next modal message box with the button showing that text.
void answerNextAlert(const QString& buttonText, QStringList* seenTexts = nullptr)
{
    // Has to be called before the step that opens the box: exec() does not return until the box is
    // answered, and this zero timer fires inside the box's own event loop. It is a real Qt timer,
    // independent of the manual clock, and it serves one box. The list behind seenTexts must still
    // exist when the timer fires.
    QTimer::singleShot(0, [buttonText, seenTexts] {
        // The cast also gives null when no modal widget is open. The assertion then leaves this
        // lambda, not the test that scheduled it, though the test still counts as failed.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        if (seenTexts)
            *seenTexts << box->text() << box->informativeText();
        // The texts are gathered in a fixed order: headline, informative text, then the buttons up
        // to and including the one pressed. A test that wants to see each button must therefore
        // answer with the last one in the box's order.
        for (QAbstractButton* b : box->buttons()) {
            if (seenTexts)
                *seenTexts << shownText(b->text());
            if (shownText(b->text()) == buttonText) {
                b->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << buttonText.toStdString();
    });
}

QStringList tempRecordings()
{
    // Gives bare file names, not paths, and an empty list when the directory does not exist yet.
    return QDir(TestEnvironment::home() + QStringLiteral("/.local/share/Halvora"))
        .entryList({QStringLiteral("temp_recording_*.wav")}, QDir::Files);
}

// A signed-in account with money on it, as a paid analysis needs.
bool signInWithCredit(FakeBackend& fake)
{
    // The backend address is set first, so that the sign-in at the end goes to the fake. The
    // balance of 5000 cents fits the answer used further down, where a cost of 2 leaves 4998.
    // Callers should assert the result, since the paid calls need the account.
    fake.exportAsBackendURL();
    fake.addAccount(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), QStringLiteral("user-7"));
    fake.setBalanceCents(5000);
    return TestEnvironment::signIn();
}

// The backend's summary of a meeting about the third quarter, as the
// analysis answer's "result" carries it.
QString quarterSummary()
{
    // The summary is JSON turned into text, because it travels as a string inside another JSON
    // object. Compact form keeps line breaks out of it.
    return QString::fromUtf8(QJsonDocument(QJsonObject {{"summary", QStringLiteral("Das Team plant das dritte Quartal.")},
        {"hashtags", QJsonArray {}}}).toJson(QJsonDocument::Compact));
}
}

TEST(HalvoraAppTest, LaunchOpensTheMainWindowAndLogsTheBuild)
{
    Launched l;
    QWidget* main = l.window("main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->objectName(), QStringLiteral("main"));
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Halvora"));
    EXPECT_TRUE(main->isVisible());
    // Lower bounds instead of exact sizes, since a start brings the window back as large as it was
    // last left.
    EXPECT_GE(main->width(), 1000);
    EXPECT_GE(main->height(), 700);
    EXPECT_EQ(ActivationPolicy::shared().policy(), ActivationPolicy::Policy::Regular);
    // Qt must not end the program by itself when a window closes. Ending is the delegate's
    // business, which asks about a recording, dumps the database and then terminates.
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    EXPECT_EQ(l.app.delegate().appState(), &l.app.appState());
    EXPECT_EQ(l.app.menuBarLabel().iconSymbol(), QStringLiteral("mic.circle"));
    EXPECT_TRUE(l.app.menuBarLabel().isTemplate());
    const QString log = TestEnvironment::readLog();
    EXPECT_TRUE(log.contains(QStringLiteral("[INFO] [HalvoraApp] App launched, build 1")));
    // The offscreen platform has no tray; the app says so once and goes on.
    EXPECT_EQ(log.count(QStringLiteral("No system tray available")), 1);
}

TEST(HalvoraAppTest, MenuBarIconFollowsTheRecordingState)
{
    // Target is the opacity at the faint end of the pulse and halfCycle the milliseconds to get
    // there. A target of 1.0 with a half cycle of 0 stands for an icon that does not pulse. The
    // table shows the order of precedence: a pause outranks the recording, and open onboarding
    // makes a difference only while nothing is being recorded.
    struct Case { bool recording; bool paused; bool onboarding; const char* symbol; double target; int halfCycle; };
    const Case cases[] = {
        {false, false, false, "mic.circle", 1.0, 0},
        {false, false, true, "mic.circle", 0.4, 1200},
        {true, false, false, "mic.circle.fill", 0.65, 2200},
        {true, false, true, "mic.circle.fill", 0.65, 2200},
        {true, true, false, "pause.circle.fill", 0.3, 500},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MenuBarLabel::iconSymbol(c.recording, c.paused), QString::fromLatin1(c.symbol));
        const MenuBarLabel::Pulse p = MenuBarLabel::pulseFor(c.recording, c.paused, c.onboarding);
        EXPECT_DOUBLE_EQ(p.target, c.target);
        EXPECT_EQ(p.halfCycleMs, c.halfCycle);
    }
    // A paused recording keeps the recording's green at half the saturation. The tolerance takes
    // up rounding in the colour conversion.
    const QColor paused = MenuBarLabel::pausedGreen().toHsv();
    EXPECT_NEAR(paused.hsvSaturationF(), MenuBarLabel::recordingGreen().toHsv().hsvSaturationF() / 2, 0.01);
}

TEST(HalvoraAppTest, PulsesStepThroughAFewFramesAFewTimesASecond)
{
    // From full opacity down to 0.3 in 500 ms and back up in the next 500 ms. At 250 ms half of
    // the way is done: 1.0 - 0.7 / 2 = 0.65, and 750 ms gives the same on the way back. 1500 ms is
    // one full cycle of 1000 plus 500, so 0.3 again. A time before the start, such as -20, counts
    // as the start.
    const MenuBarLabel::Pulse paused{0.3, 500};
    const struct {
        qint64 ms;
        double opacity;
    } cases[] = {{0, 1.0}, {250, 0.65}, {500, 0.3}, {750, 0.65}, {1000, 1.0}, {1500, 0.3}, {-20, 1.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(MenuBarLabel::opacityAt(paused, c.ms), c.opacity, 1e-9) << c.ms;
    // With a half cycle of 0 there is no pulse, so the icon stays fully opaque whatever the time.
    EXPECT_EQ(MenuBarLabel::opacityAt({1.0, 0}, 1234), 1.0);

    // Ten seconds of a paused recording: the icon changes a few times a
    // second at most, through a few distinct frames.
    ManualClock clock;
    // In force before the state and the label are built, so that the label's pulse runs on this
    // clock and ten seconds pass without waiting.
    ManualClock::Scope scope(clock);
    AppState state(std::make_unique<IdleRecorder>());
    MenuBarLabel label(state);
    // On a panel: an icon no panel shows does not pulse.
    label.setShownOnPanel(true);
    state.setIsRecording(true);
    state.setIsPaused(true);
    // Counts how often the icon was announced as changed, while the set beside it holds the
    // distinct opacities. Together they bound both the rate of tray updates and the number of
    // different pictures.
    int changes = 0;
    QSet<double> opacities;
    QObject::connect(&label, &MenuBarLabel::iconChanged, [&] {
        ++changes;
        opacities.insert(label.displayOpacity());
    });
    for (int i = 0; i < 100; ++i)
        clock.advance(100);
    // The upper bound is one change per frame interval over 10,000 ms. The lower one asks for one
    // change per pulse on average: a paused cycle lasts 2 x 500 ms, so ten seconds hold ten of
    // them. Without it an icon that stands still would pass.
    EXPECT_LE(changes, 10 * 1000 / MenuBarLabel::frameIntervalMs);
    EXPECT_GE(changes, 10);
    // A range cut into n steps has n + 1 end points, hence the added one.
    EXPECT_LE(opacities.size(), MenuBarLabel::opacitySteps + 1);
    // The faint end itself must be among the frames. Compared with a tolerance, because the
    // opacity is computed in floating point.
    EXPECT_TRUE(std::any_of(opacities.begin(), opacities.end(), [](double o) { return qAbs(o - 0.3) < 1e-9; }));
}

TEST(HalvoraAppTest, PauseShowsTheReminderClearOfTheRecordingBarAndStopBringsTheSaveSheet)
{
    Launched l;
    AppState& state = l.app.appState();
    // The recording needs a running stream before it is paused or stopped. The state's last error
    // goes into the message, so a failed start tells its reason.
    ASSERT_TRUE(startRecordingAndWaitForStream(state)) << state.lastError().value_or(QString()).toStdString();
    EXPECT_EQ(l.app.menuBarLabel().iconSymbol(), QStringLiteral("mic.circle.fill"));
    state.pauseRecording();
    EXPECT_EQ(l.app.menuBarLabel().iconSymbol(), QStringLiteral("pause.circle.fill"));
    PauseReminderWindow* reminder = l.app.pauseReminder();
    ASSERT_NE(reminder, nullptr);
    EXPECT_TRUE(reminder->isVisible());
    // The reminder stays above other windows but does not take the focus, so keys the user is
    // typing elsewhere keep going where they went.
    EXPECT_TRUE(reminder->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(reminder->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_EQ(reminder->width(), 360);
    // In a corner of the screen, clear of the recording bar's own Resume and Stop.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Either side and either edge will do, as long as the margin is 20 px. QRect's right() and
    // bottom() name the last pixel inside the rectangle, for the card and the screen alike, so the
    // differences come out as the plain margin.
    const QRect card = reminder->frameGeometry();
    EXPECT_TRUE(card.right() == area.right() - 20 || card.left() == area.left() + 20);
    EXPECT_TRUE(card.top() == area.top() + 20 || card.bottom() == area.bottom() - 20);
    // Each bar is brought into screen coordinates before comparing, because the card's geometry is
    // in those. A hidden bar covers nothing and is let through.
    for (auto* bar : l.window("main")->findChildren<QWidget*>(QStringLiteral("recordingBar")))
        EXPECT_FALSE(bar->isVisible() && card.intersects(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size())));
    // Pausing a recording that is already paused must leave the open reminder in place: the same
    // pointer is expected, not merely another reminder.
    state.pauseRecording();
    EXPECT_EQ(l.app.pauseReminder(), reminder) << "never more than one reminder";

    // Its button resumes the recording and the reminder goes away.
    reminder->findChild<QAbstractButton*>(QStringLiteral("resumeButton"))->click();
    EXPECT_FALSE(state.isPaused());
    EXPECT_EQ(l.app.pauseReminder(), nullptr);

    // The other way out of a pause: stopping must take the reminder away as resuming did, and put
    // the icon back to its resting symbol.
    state.pauseRecording();
    state.stopRecording();
    EXPECT_EQ(l.app.pauseReminder(), nullptr);
    EXPECT_EQ(l.app.menuBarLabel().iconSymbol(), QStringLiteral("mic.circle"));
    EXPECT_FALSE(state.shouldOpenMainWindow()) << "the main window was there";
    // With the main window already open the save form comes up 150 ms after the stop. Both sides
    // of that limit are checked.
    l.clock.advance(149);
    EXPECT_FALSE(state.showReviewSheet());
    l.clock.advance(1);
    EXPECT_TRUE(state.showReviewSheet());
}

// The tray's panel is a pop-up over every window: the reminder of a pause
// made there opens beside it, not under it where it can be neither seen nor pressed.
TEST(HalvoraAppTest, ThePauseReminderOpensBesideTheTrayPanel)
{
    Launched l;
    AppState& state = l.app.appState();
    ASSERT_TRUE(startRecordingAndWaitForStream(state)) << state.lastError().value_or(QString()).toStdString();
    l.app.showTrayPopup();
    QWidget* panel = nullptr;
    // Qt::Popup consists of several bits and shares one with every ordinary window, so the masked
    // flags are compared with the whole value; testing for non-zero would match plain windows too.
    // The class name then tells the recorder panel from other pop-ups.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->windowFlags() & Qt::Popup) == Qt::Popup && w->inherits("RecorderView"))
            panel = w;
    ASSERT_NE(panel, nullptr);
    state.pauseRecording();
    ASSERT_NE(l.app.pauseReminder(), nullptr);
    EXPECT_FALSE(l.app.pauseReminder()->frameGeometry().intersects(panel->frameGeometry()))
        << "card " << l.app.pauseReminder()->frameGeometry().x() << "," << l.app.pauseReminder()->frameGeometry().y()
        << " panel " << panel->frameGeometry().x() << "," << panel->frameGeometry().y();
    state.stopRecording();
}

// At rest the program neither reads the input nor animates what nobody sees:
// the level monitor runs only while a meter is on screen, and the recording
// dot stops while its window is hidden or minimized. A paused recording
// costs what a window at rest does: its dot and the pause reminder's symbol
// stand still, and nothing repaints them while the pause lasts.
TEST(HalvoraAppTest, AtRestNothingReadsTheInputOrAnimatesOffScreen)
{
    // Set before the launch, so that the main window comes up with onboarding behind it.
    UserDefaults::standard().setBool(SettingsKeys::onboardingCompleted, true);
    Launched l;
    AppState& state = l.app.appState();
    AudioRecorderService& recorder = state.audioRecorder();
    QWidget* main = l.window("main");
    ASSERT_TRUE(main && main->isVisible());
    // Half a second of real time, not of the manual clock, because the monitor reacts to real
    // events. The check runs on each turn of the loop, so a monitor that starts briefly and stops
    // again is caught as well.
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(recorder.isMonitoring()) << "only the main window is open";
    }

    // The recorder window has a level meter. Showing it must start the monitor and hiding it,
    // without closing, must stop it. Both are waited for, since neither has to be done by the time
    // the call returns.
    l.app.windows().open(QStringLiteral("recorder-window"));
    QWidget* panel = l.window("recorder-window");
    ASSERT_TRUE(panel && panel->isVisible());
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return recorder.isMonitoring(); })) << recorder.monitoringError().toStdString();
    panel->hide();
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !recorder.isMonitoring(); }));

    ASSERT_TRUE(startRecordingAndWaitForStream(state)) << state.lastError().value_or(QString()).toStdString();
    auto* dot = main->findChild<PulsingDot*>();
    ASSERT_NE(dot, nullptr);
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return dot->isPulsing(); }));
    // The dot must stop when its window is minimized and start again when it returns. Waiting for
    // the pulse first makes sure there was something to stop.
    main->showMinimized();
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !dot->isPulsing(); }));
    main->showNormal();
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return dot->isPulsing(); }));

    state.pauseRecording();
    ASSERT_NE(l.app.pauseReminder(), nullptr);
    auto* symbol = l.app.pauseReminder()->findChild<QWidget*>(QStringLiteral("pauseSymbol"));
    ASSERT_NE(symbol, nullptr);
    // Counting starts from a settled state: the symbol is on screen and the dot has come to rest.
    // A symbol that was still hidden would give a count of zero that proves nothing.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return symbol->isVisible() && !dot->isPulsing(); }));
    // Counts paint events on the way to a widget. It returns false, so the widget still gets the
    // event and draws as usual.
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            count += e->type() == QEvent::Paint;
            return false;
        }
    } paints;
    // Five steps of 100 ms let the repaints that the change to paused itself causes go by. The
    // filters are installed after that, otherwise those repaints would be counted as repainting
    // during the pause.
    for (int i = 0; i < 5; ++i) {
        l.clock.advance(100);
        QCoreApplication::processEvents();
    }
    dot->installEventFilter(&paints);
    symbol->installEventFilter(&paints);
    // Two seconds of a pause, frame by frame.
    for (int i = 0; i < 20; ++i) {
        // The clock moves first and events are handled after it, so a repaint that a timer asks
        // for is delivered in the same step and counted.
        l.clock.advance(100);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(paints.count, 0) << "a paused recording repainted what shows nothing new";
    // Nor does the tray icon blink where no panel shows it.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "the test's desktop has no panel";
    EXPECT_FALSE(l.app.menuBarLabel().isPulsing());
    state.resumeRecording();
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return dot->isPulsing(); })) << "the dot pulses again once recording goes on";
    state.stopRecording();
}

TEST(HalvoraAppTest, StopWithTheMainWindowClosedOpensItFirst)
{
    Launched l;
    AppState& state = l.app.appState();
    ASSERT_TRUE(startRecordingAndWaitForStream(state));
    l.window("main")->close();
    // The closed window is deleted through a posted event. Delivering just that kind of event by
    // hand makes it happen here, without running a whole event loop, and the lookup below then
    // finds nothing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(l.window("main"), nullptr);
    state.stopRecording();
    ASSERT_NE(l.window("main"), nullptr) << "the request opens the window \"main\"";
    // Opening the window takes its turn before the form, so the test waits 500 ms instead of the
    // 150 ms that do when the window is already there. By then the request flag has been taken
    // back too.
    l.clock.advance(500);
    EXPECT_TRUE(state.showReviewSheet());
    EXPECT_FALSE(state.shouldOpenMainWindow());
}

TEST(HalvoraAppTest, QuitWhileRecordingAsksAndKeepsTheRecordingOnCancel)
{
    // Earlier cases of this program leave their recordings behind.
    const qsizetype leftOver = tempRecordings().size();
    Launched l;
    AppState& state = l.app.appState();
    ASSERT_TRUE(startRecordingAndWaitForStream(state));
    QStringList texts;
    // Scheduled ahead of requestQuit(), which opens the box and does not return before it is
    // answered.
    answerNextAlert(QStringLiteral("Abbrechen"), &texts);
    l.app.delegate().requestQuit();
    EXPECT_TRUE(state.isRecording());
    EXPECT_TRUE(l.exitCodes.isEmpty());
    EXPECT_EQ(l.dumps, 0);
    // Compares the whole box: headline, explanation and both buttons in their order. "Abbrechen"
    // comes last, which is why both button texts are in the list.
    EXPECT_EQ(texts, (QStringList {QStringLiteral("Aufnahme läuft"),
                         QStringLiteral("Es läuft gerade eine Aufnahme. Die Aufnahme wird gestoppt und beim nächsten Start zur "
                                        "Wiederherstellung angeboten."),
                         QStringLiteral("Aufnahme stoppen & beenden"), QStringLiteral("Abbrechen")}));
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("User cancelled quit - recording continues")));
    // The question must not have disturbed the recording: three seconds on the manual clock make a
    // duration of exactly 3.
    l.clock.advance(3000);
    EXPECT_EQ(state.recordingClock().duration(), 3) << "the clock keeps counting";

    // Confirming stops, waits half a second, flushes, dumps and ends with 0.
    answerNextAlert(QStringLiteral("Aufnahme stoppen & beenden"));
    l.app.delegate().requestQuit();
    EXPECT_FALSE(state.isRecording());
    // The quit waits 500 ms after stopping. At 499 ms nothing has ended, and one more millisecond
    // brings the exit code and the dump.
    l.clock.advance(499);
    EXPECT_TRUE(l.exitCodes.isEmpty());
    l.clock.advance(1);
    EXPECT_EQ(l.exitCodes, QList<int> {0});
    EXPECT_EQ(l.dumps, 1);
    ASSERT_EQ(tempRecordings().size(), leftOver + 1) << "the WAV stays for the recovery scan";
    const QString log = TestEnvironment::readLog();
    // The log may hold earlier cases' recordings: the stop that counts comes after the choice.
    const qsizetype chose = log.lastIndexOf(QStringLiteral("User chose to stop recording and quit"));
    ASSERT_GE(chose, 0);
    // indexOf gives -1 when the text is missing, which is below any valid position. The one
    // comparison thus covers both a stop that was not logged and one that was logged before the
    // choice.
    EXPECT_GT(log.indexOf(QStringLiteral("stopRecording: success"), chose), chose);
}

// "Beenden" while a paid analysis waits for its answer (the summary the
// speaker confirmation asked for, a prompt) asks first, naming what is out
// and that it may be charged and its answer lost. "Abbrechen" stays and the
// answer is taken; "Trotzdem beenden" ends the program. Either way the
// backend was asked once.
TEST(HalvoraAppTest, AQuitWhileAPaidAnalysisIsOutSaysSo)
{
    FakeBackend fake;
    ASSERT_TRUE(signInWithCredit(fake));
    const QString analyze = QStringLiteral("/api/analyze");
    // The reply to /api/analyze around a given result. The two amounts agree with the balance set
    // at sign-in: 5000 - 2 = 4998.
    const auto answer = [](const QString& result) {
        return FakeBackend::Reply::json({{"result", result}, {"review_items", QJsonArray {}}, {"cost_cents", 2}, {"new_balance_cents", 4998}});
    };
    const QString summary = quarterSummary();
    ModelContext& ctx = DatabaseService::shared().modelContext();
    // Stores a meeting with two speakers and its transcript text, and saves it before returning,
    // so the analysis and the quit question can find it under its id and title. The status is the
    // caller's, since a summary starts from "analyzing" and a prompt from a finished meeting.
    const auto meeting = [&](const QString& title, TranscriptionStatus status) {
        auto t = Transcription::create(title, QDateTime(QDate(2026, 3, 2), QTime(9, 30)), QStringLiteral("de"));
        ctx.insert(t);
        t->setUtterances({Utterance(QStringLiteral("A"), QString::fromUtf8("Wir planen das dritte Quartal."), 0, 3),
            Utterance(QStringLiteral("B"), QString::fromUtf8("Das Budget steht noch nicht."), 3, 6)});
        t->setTranscriptText(t->generateFormattedTranscript());
        t->setStatus(status);
        EXPECT_TRUE(DatabaseService::shared().save());
        return t;
    };

    Launched l;
    // The quit goes through the application's menu action here, so the link from the command to
    // the question is tested along with the question.
    auto* quit = l.app.findChild<QAction*>(QStringLiteral("quitCommand"));
    ASSERT_TRUE(quit);
    {
        SCOPED_TRACE("summary, Abbrechen");
        const auto t = meeting(QString::fromUtf8("Quartalsplanung Süd"), TranscriptionStatus::analyzing);
        // Keeps the backend's reply back until release(). Waiting for asked() == 1 then makes sure
        // the request has really gone out before the quit; otherwise the quit might find nothing
        // in flight and not ask.
        HeldAnswer held(fake, analyze, answer(summary));
        MeetingSummaryService::performConfirmedSummary(t->id(), ctx, &l.app.appState());
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return held.asked() == 1; }));
        QStringList texts;
        answerNextAlert(QStringLiteral("Abbrechen"), &texts);
        quit->trigger();
        EXPECT_TRUE(l.exitCodes.isEmpty()) << "the quit dropped the paid answer without a word";
        EXPECT_EQ(l.dumps, 0);
        ASSERT_GE(texts.size(), 2);
        EXPECT_EQ(texts.at(0), QString::fromUtf8("Analyse läuft"));
        EXPECT_TRUE(texts.at(1).contains(QString::fromUtf8("Zusammenfassung von „Quartalsplanung Süd“"))) << texts.at(1).toStdString();
        EXPECT_TRUE(texts.at(1).contains(QString::fromUtf8("womöglich berechnet"))) << texts.at(1).toStdString();
        EXPECT_TRUE(texts.at(1).contains(QString::fromUtf8("geht ihre Antwort verloren"))) << texts.at(1).toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("Trotzdem beenden")));
        // The factory is given the calls that are in flight at this moment, so the pictures show
        // the real name of the meeting. An empty clipped list means no text in the box is cut off
        // in any of them.
        const auto shots = ScreenShots::renderChecked(QStringLiteral("quit-analysis-dialog"), [&] {
            return HalvoraApp::makeAnalysisQuitAlert(AnalysisCalls::namesInFlight(ctx));
        });
        EXPECT_EQ(shots.paths.size(), 4);
        EXPECT_TRUE(shots.clipped.isEmpty()) << shots.clipped.join(u'|').toStdString();
        {
            // Return stays: losing a paid answer takes a deliberate choice.
            std::unique_ptr<QMessageBox> alert(HalvoraApp::makeAnalysisQuitAlert({QStringLiteral("x")}));
            // Tied to the box as its context object, so the key press is dropped if the box is
            // gone before the timer fires. It runs inside the exec() that follows.
            QTimer::singleShot(0, alert.get(), [&alert] { QTest::keyClick(alert.get(), Qt::Key_Return); });
            alert->exec();
            EXPECT_EQ(alert->clickedButton()->objectName(), QStringLiteral("cancelQuitButton"));
        }
        // Let go only after the user has chosen to stay. The summary must still reach the meeting,
        // and the single request shows that it is the first answer that arrived, not a second paid
        // one.
        held.release();
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return t->summary().has_value(); })) << "the answer the user stayed for was lost";
        EXPECT_EQ(fake.requestCount(analyze), 1);
    }
    {
        SCOPED_TRACE("prompt, Trotzdem beenden");
        // Starts the request count again at zero, so the 1 expected at the end of this block
        // stands for the prompt alone and not for the summary before it.
        fake.clearLog();
        auto risks = CustomPrompt::create(QStringLiteral("Risiken"), QString::fromUtf8("Welche Risiken nennt das Gespräch?"), false);
        ctx.insert(risks);
        const auto t = meeting(QStringLiteral("Budgetrunde"), TranscriptionStatus::complete);
        HeldAnswer held(fake, analyze, answer(QStringLiteral("1. Budget offen")));
        AIAnalysisViewModel model(t, &l.app.appState());
        model.runPrompt(risks.get());
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return held.asked() == 1; }));
        QStringList texts;
        answerNextAlert(QStringLiteral("Trotzdem beenden"), &texts);
        quit->trigger();
        ASSERT_GE(texts.size(), 2);
        EXPECT_TRUE(texts.at(1).contains(QString::fromUtf8("Analyse „Risiken“ von „Budgetrunde“"))) << texts.at(1).toStdString();
        // No clock is advanced before this: a quit past an analysis ends at once, unlike one past
        // a recording, which waits half a second for the stop.
        EXPECT_EQ(l.exitCodes, QList<int> {0});
        EXPECT_EQ(l.dumps, 1);
        EXPECT_EQ(fake.requestCount(analyze), 1);
        // The next case's quit finds nothing on its way.
        held.release(true);
        // The calls in flight are kept for the whole process. Waiting until the list is empty lets
        // the call finish while the model and the meeting still exist, and leaves nothing for a
        // later test's quit to ask about.
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return AnalysisCalls::meetingsInFlight().isEmpty(); }));
    }
}

// The quit's question left open until the summary's answer arrives: nothing
// is lost any more, so the box does not stand there saying it would be; the
// quit the user asked for goes on, and the answer was stored first.
TEST(HalvoraAppTest, AQuitQuestionOpenWhenTheAwaitedAnswerArrivesGoesOn)
{
    FakeBackend fake;
    ASSERT_TRUE(signInWithCredit(fake));
    const QString analyze = QStringLiteral("/api/analyze");
    const QString summary = quarterSummary();
    // Launched first: a meeting found "analyzing" at the start is one whose
    // summary the last quit held back, and the start asks it itself.
    Launched l;
    ModelContext& ctx = DatabaseService::shared().modelContext();
    auto t = Transcription::create(QStringLiteral("Quartalsplanung Nord"), QDateTime(QDate(2026, 3, 2), QTime(9, 30)), QStringLiteral("de"));
    ctx.insert(t);
    t->setUtterances({Utterance(QStringLiteral("A"), QString::fromUtf8("Wir planen das dritte Quartal."), 0, 3)});
    t->setTranscriptText(t->generateFormattedTranscript());
    t->setStatus(TranscriptionStatus::analyzing);
    ASSERT_TRUE(DatabaseService::shared().save());

    auto* quit = l.app.findChild<QAction*>(QStringLiteral("quitCommand"));
    ASSERT_TRUE(quit);
    // Created before the summary is started, so that the request meets an answer that is being
    // held back.
    HeldAnswer held(fake, analyze, FakeBackend::Reply::json({{"result", summary}, {"review_items", QJsonArray {}}, {"cost_cents", 2}}));
    MeetingSummaryService::performConfirmedSummary(t->id(), ctx, &l.app.appState());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return held.asked() == 1; }));
    bool asked = false;
    bool closedItself = false;
    // Runs inside the box's own event loop. It lets the answer go while the question is open and
    // keeps handling events until the box has closed or an exit code has been recorded, for at
    // most 20 seconds.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        asked = box->text() == QString::fromUtf8("Analyse läuft");
        held.release();
        closedItself = TestEnvironment::waitUntil([&] { return !box->isVisible() || !l.exitCodes.isEmpty(); }, 20000);
        // Closes the box by hand when it did not go by itself, so that trigger() below returns and
        // the test reports a failure instead of hanging.
        if (!closedItself)
            box->reject();
    });
    // Returns only once the box is gone. What the timer found out is therefore known in the lines
    // below.
    quit->trigger();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(closedItself) << "the box still says the answer will be lost";
    EXPECT_TRUE(t->summary().has_value()) << "the answer that arrived was not stored";
    EXPECT_EQ(l.exitCodes, QList<int> {0}) << "the quit the user asked for did not go on";
    EXPECT_EQ(fake.requestCount(analyze), 1);
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("arrived while the quit asked")));
}

TEST(HalvoraAppTest, QuitWhenIdleEndsAtOnceAndSystemQuitNeverAsks)
{
    {
        // In a block of its own, so this app and its clock are gone before the second one starts.
        // With nothing recorded, the exit code is there without any advance of the clock.
        Launched l;
        l.app.delegate().requestQuit();
        EXPECT_EQ(l.exitCodes, QList<int> {0});
        EXPECT_EQ(l.dumps, 1);
        EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("[INFO] [AppDelegate] App terminating")));
    }
    Launched l;
    ASSERT_TRUE(startRecordingAndWaitForStream(l.app.appState()));
    bool asked = false;
    // Answers "stay" on purpose: if a system quit consulted it, the recording would go on and no
    // exit code would appear, so the checks below would fail in more than one place.
    l.app.delegate().confirmQuitWhileRecording = [&asked] { asked = true; return false; };
    l.app.delegate().requestQuit(AppDelegate::QuitSource::System);
    EXPECT_FALSE(asked);
    EXPECT_FALSE(l.app.appState().isRecording());
    // A system quit skips the question but not the stop. The recording is still ended first and
    // given its half second before the exit.
    l.clock.advance(500);
    EXPECT_EQ(l.exitCodes, QList<int> {0});
    EXPECT_EQ(l.dumps, 1);
}

// A signal that asked to end while nobody listened yet (told by a loop of the
// start before the main window's quit listened) still quits, the system's
// way, once it listens.
TEST(HalvoraAppTest, ASignalThatCameBeforeTheQuitListenedStillQuits)
{
    // Runs the child as a fresh start of the test program. A plain fork would copy just the
    // calling thread, and a process using Qt may well have others.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's exit status tells what happened. The signal is raised and delivered while
    // nothing listens for a quit; after attachSystemQuit() it must still end the program with code
    // 0, and 40 + 0 = 40. Falling through gives 1, and a child that hangs is killed by the alarm
    // after 60 seconds, which is no normal exit at all. The child replaces terminate because the
    // one from Launched merely records.
    EXPECT_EXIT(
        {
            ::alarm(60);
            UnixSignalWatcher& watcher = UnixSignalWatcher::shared();
            ::raise(SIGTERM);
            watcher.deliverPending();
            Launched l;
            l.app.delegate().terminate = [](int code) { ::_exit(40 + code); };
            l.app.attachSystemQuit();
            QApplication::processEvents();
            ::_exit(1);
        },
        ::testing::ExitedWithCode(40), "");
}

namespace {
// A recording stopped and waiting in the save form.
QString recordingInTheSaveForm(Launched& l)
{
    // Four bytes stand in for the recording, since these tests look at the file's name and its
    // marker and not at the sound. The state is then set as a stop would leave it: a pending file,
    // and the save form asked for.
    const QString wav = Paths::dataDir() + QStringLiteral("/temp_recording_Form.wav");
    QFile file(wav);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write("RIFF") == 4);
    file.close();
    l.app.appState().setPendingWavURL(wav);
    l.app.appState().setShowReviewSheet(true);
    return wav;
}
}

// A recording in the save form is asked about as one that runs; answered
// "stay", nothing ends; answered "quit", its file stays marked for the next
// start's offer.
TEST(HalvoraAppTest, AQuitFromTheSaveFormAsksAsDuringARecording)
{
    Launched l;
    const QString wav = recordingInTheSaveForm(l);
    int asked = 0;
    bool quit = false;
    // Reads the answer through a reference, so the same hook says "stay" first and "quit" once the
    // variable below changes.
    l.app.delegate().confirmQuitWhileRecording = [&] { ++asked; return quit; };
    l.app.delegate().requestQuit();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(l.exitCodes.isEmpty()) << "stayed";
    quit = true;
    l.app.delegate().requestQuit();
    EXPECT_EQ(asked, 2);
    // There without moving the clock: the recording had already been stopped, so this quit has no
    // half second to wait for.
    EXPECT_EQ(l.exitCodes, QList<int> {0});
    EXPECT_TRUE(QFile::exists(AudioRecorderService::unsavedMarker(wav)));
}

// The system is not asked (a signal, the session's end): the quit ends at
// once and the recording stays marked for the next start's offer.
TEST(HalvoraAppTest, ASystemQuitFromTheSaveFormEndsWithoutAsking)
{
    Launched l;
    const QString wav = recordingInTheSaveForm(l);
    int asked = 0;
    l.app.delegate().confirmQuitWhileRecording = [&] { ++asked; return false; };
    l.app.delegate().requestQuit(AppDelegate::QuitSource::System);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(l.exitCodes, QList<int> {0});
    EXPECT_TRUE(QFile::exists(AudioRecorderService::unsavedMarker(wav)));
}

TEST(HalvoraAppTest, ReopenBringsBackTheMainWindow)
{
    Launched l;
    AppDelegate& delegate = l.app.delegate();
    // The argument says whether windows are visible. With one on screen there is nothing to bring
    // back, and no request to open the main window may be raised.
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(true));
    EXPECT_FALSE(l.app.appState().shouldOpenMainWindow());

    // Hidden but alive: it comes to the front.
    l.window("main")->hide();
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(false));
    EXPECT_TRUE(l.window("main")->isVisible());

    // Gone: the request opens a new one and resets after half a second.
    l.window("main")->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(false));
    // The window is already open by now, yet the request flag stays up until its own half second
    // has passed. Code that reads the flag must not take it to mean that the window is missing.
    EXPECT_TRUE(l.app.appState().shouldOpenMainWindow());
    ASSERT_NE(l.window("main"), nullptr);
    EXPECT_TRUE(TestEnvironment::readLog().contains(
        QString::fromUtf8("[INFO] [RecorderView] REC-03: openWindow(id:'main') — kein Hauptfenster war offen")));
    l.clock.advance(500);
    EXPECT_FALSE(l.app.appState().shouldOpenMainWindow());
}

TEST(HalvoraAppTest, ClosingTheMainWindowMakesAnAccessoryUnlessAWideWindowRemains)
{
    Launched l;
    AppWindowRegistry& windows = l.app.windows();
    // Two windows on either side of the width that counts: the speaker assignment is wide enough
    // to keep the program a regular one, the recorder with its 340 px is not.
    windows.open(QStringLiteral("speaker-assignment"));
    windows.open(QStringLiteral("recorder-window"));
    l.window("main")->close();
    l.clock.advance(100);
    EXPECT_EQ(ActivationPolicy::shared().policy(), ActivationPolicy::Policy::Regular) << "the 900 px window still counts";

    windows.open(QStringLiteral("main"));
    l.window("speaker-assignment")->close();
    l.window("main")->close();
    // The policy is decided 100 ms after the close, not during it. At 99 ms nothing has changed;
    // at 100 ms the program turns into an accessory although the recorder window is still open.
    // Opening the main window again takes effect at once.
    l.clock.advance(99);
    EXPECT_EQ(ActivationPolicy::shared().policy(), ActivationPolicy::Policy::Regular);
    l.clock.advance(1);
    EXPECT_EQ(ActivationPolicy::shared().policy(), ActivationPolicy::Policy::Accessory);
    windows.open(QStringLiteral("main"));
    EXPECT_EQ(ActivationPolicy::shared().policy(), ActivationPolicy::Policy::Regular);
}

TEST(HalvoraAppTest, WindowLookups)
{
    Launched l;
    AppState& state = l.app.appState();
    AppWindowRegistry& windows = l.app.windows();
    EXPECT_TRUE(state.isMainWindowVisible());

    windows.open(QStringLiteral("recorder-window"));
    QWidget* recorder = l.window("recorder-window");
    EXPECT_EQ(recorder->windowTitle(), QStringLiteral("Neue Aufnahme"));
    EXPECT_EQ(recorder->width(), 340);
    l.window("main")->hide();
    EXPECT_FALSE(state.isMainWindowVisible()) << "the recorder window is 340 px wide";
    // The lookup finds the recorder window while it is visible. Further down, closing also reaches
    // a hidden one, so a window tucked away does not stay behind.
    ASSERT_TRUE(AppState::existingRecorderWindow().has_value());
    EXPECT_EQ(AppState::existingRecorderWindow()->identifier, QStringLiteral("recorder-window"));

    // Hidden: not found, but closed.
    recorder->hide();
    EXPECT_FALSE(AppState::existingRecorderWindow().has_value());
    state.closeRecorderWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(l.window("recorder-window"), nullptr);

    // A window titled like the recorder is neither found nor closed: windows are known by identifier.
    QWidget lookalike;
    // Declared after the app, so it is destroyed before the registry that has adopted it.
    lookalike.setWindowTitle(QStringLiteral("New Recording"));
    lookalike.resize(400, 300);
    windows.adopt(&lookalike, QStringLiteral("other"));
    lookalike.show();
    EXPECT_FALSE(AppState::existingRecorderWindow().has_value());
    state.closeRecorderWindow();
    EXPECT_TRUE(lookalike.isVisible());
    EXPECT_FALSE(state.isMainWindowVisible()) << "exactly 400 px does not count";
    // The limit is strict: a window must be wider than 400 px to count as a main window. At 400 it
    // does not, at 401 it does, whatever its identifier.
    lookalike.resize(401, 300);
    EXPECT_TRUE(state.isMainWindowVisible());
}

TEST(HalvoraAppTest, SceneWindowsAndTheVoiceMemosChoice)
{
    Launched l;
    AppWindowRegistry& windows = l.app.windows();
    windows.open(QStringLiteral("speaker-assignment"));
    QWidget* speakers = l.window("speaker-assignment");
    EXPECT_EQ(speakers->windowTitle(), QStringLiteral("Sprecher zuordnen"));
    // 900x700 where the screen has room; on this small screen, as much as fits.
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(speakers->frameGeometry()));
    // Without a name to search for, this takes the first label in the window. With no meeting
    // chosen, that is the note.
    auto* empty = speakers->findChild<QLabel*>();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), QStringLiteral("Kein Transkript ausgewählt"));
    EXPECT_EQ(empty->size(), QSize(400, 200));
    // A meeting to assign replaces the note with the assignment itself.
    l.app.appState().setSpeakerAssignmentTranscription(
        Transcription::create(QStringLiteral("Weekly <b>"), QDateTime::currentDateTime(), QStringLiteral("de")));
    auto* summary = speakers->findChild<QLabel*>(QStringLiteral("headerSummary"));
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->text(), QStringLiteral("Weekly <b>"));
    // The text alone would read the same either way, so the format is checked too: as plain text
    // the "<b>" in a meeting's title is shown as typed and not taken for markup.
    EXPECT_EQ(summary->textFormat(), Qt::PlainText);

    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    // The content is no real audio, so the row expected below must not depend on the file being
    // decoded. The folder is set before the picker opens, which reads it then.
    const QString memo = TestEnvironment::writeFile(QStringLiteral("Memos/a.m4a"), "not really audio");
    UserDefaults::standard().setString(QStringLiteral("voiceMemos.customFolderPath"), QFileInfo(memo).absolutePath());
    windows.open(QStringLiteral("voice-memos"));
    auto* picker = qobject_cast<VoiceMemoPickerSheet*>(l.window("voice-memos"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->windowTitle(), localized("Sprachmemos"));
    EXPECT_EQ(picker->size(), QSize(480, 520));
    auto* list = picker->findChild<QListView*>(QStringLiteral("memoList"));
    // The folder is read in the background, hence the wait, and the row has to be visible before
    // it can be clicked.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return list->isVisible() && list->model()->rowCount() == 1; }, 60000));
    // visualRect() is in the coordinates of the viewport, so the click goes to the viewport and
    // not to the list around it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    picker->findChild<QAbstractButton*>(QStringLiteral("importButton"))->click();
    // Importing hands over the full path and closes the picker, whose deletion is then delivered
    // by hand before the lookup.
    EXPECT_EQ(l.app.appState().selectedVoiceMemoURLs(), QStringList {memo});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(l.window("voice-memos"), nullptr);
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
}

TEST(HalvoraAppTest, OpenedUrlsReachTheSignInOnlyWithTheExactScheme)
{
    Launched l;
    QStringList handed;
    std::optional<QString> failure;
    // Takes the place of the sign-in and reports whatever the variable holds at that moment:
    // nothing for success at first, an error text later.
    l.app.delegate().oauthCallbackHandler = [&](const QString& url, std::function<void(std::optional<QString>)> done) {
        handed << url;
        done(failure);
    };
    // Three URLs that must not be handed on: the right scheme in capitals, a foreign scheme with
    // the same path, and text with no scheme at all. The comparison is therefore exact, including
    // upper and lower case.
    l.app.delegate().handleOpenUrl(QStringLiteral("HALVORA://auth-callback?code=1"));
    l.app.delegate().handleOpenUrl(QStringLiteral("https://example.invalid/auth-callback"));
    l.app.delegate().handleOpenUrl(QStringLiteral("no-scheme"));
    EXPECT_TRUE(handed.isEmpty());
    l.app.delegate().handleOpenUrl(QStringLiteral("halvora://auth-callback?code=1"));
    EXPECT_EQ(handed.size(), 1);
    EXPECT_FALSE(l.app.appState().lastError().has_value());
    failure = QStringLiteral("Anmeldung fehlgeschlagen");
    // The scheme alone decides, so a different path under it is handed on as well. This time the
    // handler fails, and its text must end up both in the state's last error and in the log.
    l.app.delegate().handleOpenUrl(QStringLiteral("halvora://other"));
    EXPECT_EQ(l.app.appState().lastError(), QStringLiteral("Anmeldung fehlgeschlagen"));
    const QString log = TestEnvironment::readLog();
    EXPECT_TRUE(log.contains(QStringLiteral("[ERROR] [HalvoraApp] onOpenURL OAuth-Handler: Anmeldung fehlgeschlagen")));
    EXPECT_FALSE(log.contains(QStringLiteral("code=1"))) << "callback URLs carry tokens and are never logged";
}

TEST(HalvoraAppTest, LaunchFindsAMainWindowThatAppearsLate)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    AppWindowRegistry windows;
    // No application object exists here to provide a registry, so the test lends its own. It is a
    // local variable, and the shared pointer has to be cleared again before the test ends.
    WindowRegistry::setShared(&windows);
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    QWidget late;
    late.resize(1000, 700);
    // Goes past the attempt at 600 ms with no window registered. 700 + 499 = 1199 ms is still
    // before the next attempt, and the last millisecond reaches 1200.
    clock.advance(700);
    windows.adopt(&late, QStringLiteral("main"));
    EXPECT_FALSE(late.isVisible());
    clock.advance(499);
    EXPECT_FALSE(late.isVisible()) << "the second attempt ran at 0.6 s";
    clock.advance(1);
    EXPECT_TRUE(late.isVisible()) << "the third attempt at 1.2 s brings it forward";
    WindowRegistry::setShared(nullptr);
}

namespace {
// Counts its own paint events, so a test can tell whether a signal came before or after the window
// was drawn.
class PaintCount : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};
}

// The store's work beside the window waits for the window's first frame;
// the Show event comes before anything is painted.
TEST(HalvoraAppTest, AWindowTellsOfItsFirstFramePaintedOncePerShow)
{
    AppWindowRegistry windows;
    PaintCount window;
    window.resize(1000, 700);
    windows.adopt(&window, QStringLiteral("main"));
    int shown = 0;
    // Holds the number of paints at the moment of each signal. Its length says how often the
    // signal came, its values that a paint had come first.
    QList<int> paintsWhenTold;
    QObject::connect(&windows, &WindowRegistry::windowShown, [&] { ++shown; });
    QObject::connect(&windows, &WindowRegistry::windowPainted, [&](const QString& id) {
        EXPECT_EQ(id, QStringLiteral("main"));
        paintsWhenTold << window.paints;
    });
    window.show();
    // The Show event is handled within show(), so this signal has already arrived although no
    // event loop has run and nothing is painted.
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(paintsWhenTold.isEmpty()) << "told at the Show event, before the window was painted";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !paintsWhenTold.isEmpty(); }, 5000));
    EXPECT_GE(paintsWhenTold.first(), 1);
    window.update();
    window.resize(1100, 700);
    // Handled twice, so that a signal posted as a result of these repaints would also be delivered
    // before the count is checked.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(paintsWhenTold.size(), 1) << "later frames are not the first";
    // Hiding and showing makes the next frame a first one again. The paint count must have grown
    // since the first signal, which shows that it waited for a new paint.
    window.hide();
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return paintsWhenTold.size() == 2; }, 5000));
    EXPECT_GT(paintsWhenTold.last(), paintsWhenTold.first());
}

TEST(HalvoraAppTest, ParseMajor)
{
    // The text is split at the dots and empty pieces are passed over, so ".3.1" gives 3 and "..7"
    // gives 7. The first remaining piece must be a number as a whole, sign allowed: "2a" and " 2"
    // give 0, and so does a value too large for 64 bits. A result of 0 can thus mean an unreadable
    // version as well as a real 0.
    struct Case { const char* text; qint64 major; };
    const Case cases[] = {
        {"2.0.0", 2}, {"10.0", 10}, {"release-2.0", 0}, {"", 0}, {".3.1", 3}, {"..7", 7},
        {"+4.1", 4}, {"-1.0", -1}, {" 2.0", 0}, {"2a.0", 0}, {"?", 0}, {"99999999999999999999.1", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RootView::parseMajor(QString::fromLatin1(c.text)), c.major) << c.text;
}

TEST(HalvoraAppTest, WhatsNewDecision)
{
    // A null stored value means the key does not exist. The major numbers are compared as numbers,
    // so 10 is newer than 2 although the text sorts before it. Showing the news leaves the stored
    // version alone; it is written only in the case of a finished onboarding with nothing stored,
    // which saves the current version and shows nothing. Before onboarding is done, nothing is
    // shown or written.
    struct Case { bool onboardingDone; const char* stored; const char* current; bool shows; const char* storedAfter; };
    const Case cases[] = {
        {true, "1.9.3", "2.0.0", true, "1.9.3"},
        {true, "2.0.0", "2.4.1", false, "2.0.0"},
        {true, "2.1", "10.0", true, "2.1"},
        {true, "1.9", "2.0", true, "1.9"},
        {true, nullptr, "2.0.0", false, "2.0.0"},
        {false, nullptr, "2.0.0", false, nullptr},
        {false, "1.0", "2.0.0", false, "1.0"},
    };
    ManualClock clock;
    ManualClock::Scope scope(clock);
    for (const Case& c : cases) {
        UserDefaults& d = UserDefaults::standard();
        d.setBool(QStringLiteral("onboarding.completed"), c.onboardingDone);
        // The settings outlast each round, so a case without a stored version has to remove the
        // one left by the case before.
        if (c.stored)
            d.setString(QStringLiteral("whatsNew.lastSeenVersion"), QString::fromLatin1(c.stored));
        else
            d.remove(QStringLiteral("whatsNew.lastSeenVersion"));
        AppState state;
        RootView::checkWhatsNew(state, QString::fromLatin1(c.current));
        // The news appears 800 ms after the check. The flag must still be down at 799 ms, for the
        // cases that show it as for the others.
        clock.advance(799);
        EXPECT_FALSE(state.showWhatsNew());
        clock.advance(1);
        EXPECT_EQ(state.showWhatsNew(), c.shows) << c.current;
        EXPECT_EQ(d.string(QStringLiteral("whatsNew.lastSeenVersion")),
            c.storedAfter ? std::optional<QString>(QString::fromLatin1(c.storedAfter)) : std::nullopt);
    }
}

TEST(HalvoraAppTest, MainWindowGrowsAroundItsCentreButNeverShrinks)
{
    // The window grows to at least 1000 x 700, with half of the growth on either side. A height of
    // 600 lacks 100, so the top moves up by 50, from 100 to 50; a width of 900 moves the left edge
    // from 100 to 50 likewise. A size already large enough is left alone in both directions.
    struct Case { QRect before; QRect after; };
    const Case cases[] = {
        {QRect(100, 100, 1200, 600), QRect(100, 50, 1200, 700)},
        {QRect(100, 100, 900, 800), QRect(50, 100, 1000, 800)},
        {QRect(100, 100, 1300, 900), QRect(100, 100, 1300, 900)},
    };
    ManualClock clock;
    ManualClock::Scope scope(clock);
    AppWindowRegistry windows;
    WindowRegistry::setShared(&windows);
    // A window below the minimum that was registered first. It must keep its size, which shows
    // that the main window is picked by identifier and not by position or size.
    QWidget narrow;
    narrow.resize(300, 200);
    windows.adopt(&narrow, QStringLiteral("recorder-window"));
    QWidget main;
    windows.adopt(&main, QStringLiteral("main"));
    for (const Case& c : cases) {
        main.setGeometry(c.before);
        RootView::resizeWindowIfNeeded(1000, 700);
        EXPECT_EQ(main.geometry(), c.before) << "the work waits for the next turn";
        // Advancing by 0 runs the work that is due at once but was put off to the next turn.
        clock.advance(0);
        EXPECT_EQ(main.geometry(), c.after);
    }
    EXPECT_EQ(narrow.size(), QSize(300, 200));
    WindowRegistry::setShared(nullptr);
}

TEST(HalvoraAppTest, TheMainWindowOpensWhereAndAsLargeAsItWasLeft)
{
    {
        Launched l;
        QWidget* main = l.window("main");
        ASSERT_NE(main, nullptr);
        // Differs from the default in both place and size, so finding it after the next start
        // cannot be chance. Handling events lets the window's keeper learn of the change before
        // the first app goes.
        main->setGeometry(QRect(40, 30, 1180, 760));
        QApplication::processEvents();
    }
    // The next start, as a fresh process would find the settings.
    Launched again;
    again.clock.advance(0);
    QWidget* main = again.window("main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->size(), QSize(1180, 760));
    EXPECT_EQ(main->geometry().topLeft(), QPoint(40, 30));

    // What the settings file may hold instead: only a whole value counts.
    using Keeper = WindowGeometryKeeper;
    const QSize minimum(200, 150);
    // The stored text is left, top, width, height and a flag of 0 or 1, separated by blanks. A
    // negative left edge is valid, as on a screen to the left of the main one.
    EXPECT_EQ(Keeper::parse(QStringLiteral("40 30 1180 760 0"), minimum), (Keeper::Stored {QRect(40, 30, 1180, 760), false}));
    EXPECT_EQ(Keeper::parse(QStringLiteral("-1900 0 1000 700 1"), minimum), (Keeper::Stored {QRect(-1900, 0, 1000, 700), true}));
    // Each entry breaks one rule: nothing at all, a missing flag, a field too many, a word for a
    // number, a width of 100 below the minimum of 200, and a flag other than 0 or 1. Each must be
    // refused as a whole, with no part of it used.
    for (const char* bad : {"", "40 30 1180 760", "40 30 1180 760 0 1", "a 30 1180 760 0", "40 30 100 760 0", "40 30 1180 760 2"})
        EXPECT_EQ(Keeper::parse(QString::fromLatin1(bad), minimum), std::nullopt) << bad;
    EXPECT_EQ(Keeper::format({QRect(40, 30, 1180, 760), true}), QStringLiteral("40 30 1180 760 1"));
}

TEST(HalvoraAppTest, BuiltInPromptsOnlyWhenNoneIsLeft)
{
    ModelContext& context = DatabaseService::shared().modelContext();
    auto builtIns = [&context] {
        QStringList titles;
        for (const auto& p : context.fetch<CustomPrompt>())
            if (p->isBuiltIn())
                titles << p->title();
        return titles;
    };
    // Any built-in prompt left (here one the user kept) means nothing is added.
    for (const auto& p : context.fetch<CustomPrompt>())
        if (p->isBuiltIn())
            context.remove(p.get());
    // Carries the built-in mark, and that is what the start looks for, not for a particular title.
    context.insert(CustomPrompt::create(QStringLiteral("Entscheidungen"), QStringLiteral("Text"), true));
    DatabaseService::shared().save();
    {
        Launched l;
        EXPECT_EQ(builtIns(), QStringList {QStringLiteral("Entscheidungen")});
        EXPECT_FALSE(TestEnvironment::readLog().contains(QStringLiteral("Built-in prompts created")));
    }
    // Now no built-in prompt is left, so the start has to add its own two. The "Entscheidungen"
    // found afterwards is a new one, as the one from above is removed here.
    for (const auto& p : context.fetch<CustomPrompt>())
        if (p->isBuiltIn())
            context.remove(p.get());
    DatabaseService::shared().save();
    Launched l;
    const auto prompts = context.fetch<CustomPrompt>();
    QStringList created;
    for (const auto& p : prompts)
        if (p->isBuiltIn())
            created << p->title();
    EXPECT_EQ(created, (QStringList {QStringLiteral("Action Items"), QStringLiteral("Entscheidungen")}));
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("[INFO] [AppDelegate] Built-in prompts created")));
}

TEST(HalvoraAppTest, ErrorsReachTheUserThroughWhatIsOpen)
{
    // Reports itself as available, so errors take the way of a notification when no suitable
    // window is open, and keeps what would have been posted as "title: body".
    struct Collecting final : NotificationService {
        QStringList bodies;
        bool isAvailable() override { return true; }
        void post(const QString& title, const QString& body) override { bodies << title + QStringLiteral(": ") + body; }
    } notifications;
    NotificationService::setShared(&notifications);
    Launched l;
    AppState& state = l.app.appState();

    int retried = 0;
    // The notice keeps the callback it was given, and calling it through the notice runs it once.
    // The second error below comes without one and must not inherit it.
    state.presentUserError(QStringLiteral("Fehler A"), [&retried] { ++retried; });
    ASSERT_TRUE(state.errorNotice().has_value());
    EXPECT_EQ(state.errorNotice()->text, QStringLiteral("Fehler A"));
    // Remembered because the same text may come twice in a row. The new identifier is what lets a
    // view see the second as another error.
    const QUuid first = state.errorNotice()->id;
    state.errorNotice()->retry();
    EXPECT_EQ(retried, 1);
    state.presentUserError(QStringLiteral("Fehler A"));
    EXPECT_NE(state.errorNotice()->id, first) << "the same text is a new notice";
    EXPECT_FALSE(state.errorNotice()->retry);

    state.presentInsufficientBalance();
    EXPECT_TRUE(state.showInsufficientBalanceAlert());
    EXPECT_TRUE(notifications.bodies.isEmpty());

    // With the recorder window on screen only the panel shows errors.
    l.app.windows().open(QStringLiteral("recorder-window"));
    // Cleared first, because the notice from before would otherwise still be there and hide
    // whether a new one was set. The alert flag is reset further down for the same reason.
    state.setErrorNotice(std::nullopt);
    state.presentUserError(QStringLiteral("Fehler B"));
    EXPECT_FALSE(state.errorNotice().has_value());
    EXPECT_TRUE(notifications.bodies.isEmpty());

    // No large window: a notification titled with the application's name.
    l.window("recorder-window")->close();
    l.window("main")->hide();
    state.setShowInsufficientBalanceAlert(false);
    state.presentUserError(QStringLiteral("Fehler C"));
    state.presentInsufficientBalance();
    EXPECT_FALSE(state.showInsufficientBalanceAlert());
    ASSERT_EQ(notifications.bodies.size(), 2);
    EXPECT_EQ(notifications.bodies[0], QStringLiteral("Halvora: Fehler C"));
    EXPECT_TRUE(notifications.bodies[1].startsWith(QStringLiteral("Halvora: ")));
    // The balance is written the German way, with a comma for the decimals.
    EXPECT_TRUE(notifications.bodies[1].contains(QStringLiteral("0,00"))) << notifications.bodies[1].toStdString();
    NotificationService::setShared(nullptr);
}

TEST(HalvoraAppTest, WithoutATrayClosingTheLastWindowQuitsThroughTheOneQuitRoad)
{
    // The offscreen platform has no tray host.
    enum class Answer { none, goOn, stop };
    // One row per way to close the main window. The question is expected exactly in the rows with
    // a recording, so "none" also stands for not being asked.
    struct Case {
        const char* name;
        QStringList alsoOpen;   // scene windows left open when "main" closes
        bool recording;
        Answer answer;          // to the question while recording
        bool quits;
    } cases[] = {
        { "idle, last window", {}, false, Answer::none, true },
        { "another window stays", { QStringLiteral("recorder-window") }, false, Answer::none, false },
        { "recording, the user goes on", {}, true, Answer::goOn, false },
        { "recording, the user stops", {}, true, Answer::stop, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Launched l;
        int asked = 0;
        // Takes the place of the message box, counts how often it is asked and says yes to
        // quitting only in the row where the user stops.
        l.app.delegate().confirmQuitWhileRecording = [&] {
            ++asked;
            return c.answer == Answer::stop;
        };
        for (const QString& id : c.alsoOpen)
            l.app.windows().open(id);
        if (c.recording)
            ASSERT_TRUE(startRecordingAndWaitForStream(l.app.appState()));
        l.window("main")->close();
        // Covers the half second a quit takes when a recording has to be stopped first. The other
        // rows simply have nothing more happen in it.
        l.clock.advance(500);
        EXPECT_EQ(asked, c.answer == Answer::none ? 0 : 1);
        EXPECT_EQ(l.exitCodes, c.quits ? QList<int> {0} : QList<int> {});
        EXPECT_EQ(l.dumps, c.quits ? 1 : 0);
        EXPECT_EQ(l.app.appState().isRecording(), c.answer == Answer::goOn);
        if (c.answer == Answer::goOn) {
            // The window was closed before the question was answered. When the user goes on
            // recording, it has to be back, as without a tray there would be no way to reach the
            // recording.
            ASSERT_NE(l.window("main"), nullptr) << "the recording goes on in a window the user can reach";
            EXPECT_TRUE(l.window("main")->isVisible());
            l.app.appState().stopRecording();
        }
    }
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Last window closed and no tray to stay in - quitting")));
}

TEST(HalvoraAppTest, QuitDialogShowsItsAmpersand)
{
    // Each "&" in a title is doubled, so a title that already holds two gets four. Reading the
    // result back with shownText() must give the original, which checks both directions against
    // each other.
    const struct {
        const char* title;
        const char* escaped;
    } titles[] = { { "Stop & Quit", "Stop && Quit" }, { "A && B", "A &&&& B" }, { "Ohne", "Ohne" }, { "&", "&&" } };
    for (const auto& t : titles) {
        EXPECT_EQ(ButtonTitle::plain(QString::fromUtf8(t.title)), QString::fromUtf8(t.escaped));
        EXPECT_EQ(shownText(ButtonTitle::plain(QString::fromUtf8(t.title))), QString::fromUtf8(t.title));
    }

    for (const char* language : { "de", "en" }) {
        LocalizationService::shared().setLanguage(QString::fromLatin1(language));
        std::unique_ptr<QMessageBox> alert(HalvoraApp::makeQuitAlert());
        QStringList shown;
        for (QAbstractButton* b : alert->buttons()) {
            // A single "&" left in the text would be taken as an Alt shortcut and vanish from the
            // label. An empty key sequence shows that none remains.
            EXPECT_TRUE(QKeySequence::mnemonic(b->text()).isEmpty()) << b->text().toStdString();
            shown << shownText(b->text());
        }
        EXPECT_TRUE(shown.contains(localized("Aufnahme stoppen & beenden"))) << shown.join('|').toStdString();
    }
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
    {
        // Return keeps the recording going.
        std::unique_ptr<QMessageBox> alert(HalvoraApp::makeQuitAlert());
        // Sent from a timer because exec() blocks. It stands for a user who presses Return without
        // reading, and that must not end a recording.
        QTimer::singleShot(0, alert.get(), [&alert] { QTest::keyClick(alert.get(), Qt::Key_Return); });
        alert->exec();
        EXPECT_EQ(alert->buttonRole(alert->clickedButton()), QMessageBox::RejectRole);
        EXPECT_EQ(alert->clickedButton()->objectName(), QStringLiteral("cancelQuitButton"));
    }
    EXPECT_EQ(ScreenShots::render(QStringLiteral("quit-dialog"), [] { return HalvoraApp::makeQuitAlert(); }).size(), 4);
    // A fresh box for the check of cut-off texts. It is shown first so that its layout has real
    // sizes to measure.
    std::unique_ptr<QMessageBox> alert(HalvoraApp::makeQuitAlert());
    alert->show();
    EXPECT_EQ(ScreenShots::clippedTexts(alert.get()), QStringList());
}

namespace {
// Relative luminance as WCAG defines it: each channel is turned from its sRGB value into linear
// light and then weighted. The weights add up to 1, so black gives 0 and white gives 1.
// Transparency is not taken into account.
double luminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Does not depend on the order of the two colours, because the lighter one is put on top. The
// result runs from 1 for equal colours to 1.05 / 0.05 = 21 for black on white.
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The icon at the tray's usual size over a panel of that colour.
QImage onPanel(const QIcon& icon, const QColor& panel)
{
    // Filled with the panel's colour before the icon is drawn, so half-transparent pixels are
    // already mixed with it and can be compared as plain colours.
    QImage image(22, 22, QImage::Format_ARGB32);
    image.fill(panel);
    QPainter p(&image);
    p.drawPixmap(0, 0, icon.pixmap(22));
    return image;
}

// Pixels that stand out from the panel clearly (WCAG's 3:1 for graphics).
int clearPixels(const QImage& image, const QColor& panel)
{
    // Faint pixels on smoothed edges fall below the limit and are left out, so the count speaks
    // for the solid part of the symbol.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += contrast(image.pixelColor(x, y), panel) >= 3.0 ? 1 : 0;
    return n;
}
}

TEST(HalvoraAppTest, TrayIconStandsOutOnLightAndDarkPanels)
{
    // Two light and two dark panels. Each is tried with both appearances of the application,
    // because a desktop may have a dark panel above light windows and the icon cannot count on the
    // two matching.
    const QColor panels[] = { QColor(0xf6, 0xf5, 0xf4), QColor(0xde, 0xdd, 0xda), QColor(0x30, 0x30, 0x30), Qt::black };
    const struct {
        bool recording;
        bool paused;
    } states[] = { { false, false }, { true, false }, { true, true } };
    for (const QPalette& palette : { Theme::lightPalette(), Theme::darkPalette() }) {
        for (const auto& s : states) {
            for (const QColor& panel : panels) {
                const QIcon icon = MenuBarLabel::iconFor(s.recording, s.paused, 1.0, palette);
                // At least 40 of the 22 x 22 = 484 pixels must be clearly visible. The icon is
                // drawn at full opacity here, without the dimming of a pulse.
                EXPECT_GE(clearPixels(onPanel(icon, panel), panel), 40)
                    << (Theme::isDark(palette) ? "dark" : "light") << " appearance, recording " << s.recording
                    << " paused " << s.paused << ", panel " << panel.name().toStdString();
            }
        }
    }

    // Looked at: each state on a light and a dark panel strip, in both appearances.
    const auto strip = [] {
        auto* w = new QLabel();
        // Gives 190 x 70 pixels: two rows of 35, each with three states in two sizes. The icons
        // start at 8 and stand 30 apart, so the sixth begins at 158 and ends well inside the
        // strip.
        QImage image(6 * 30 + 10, 2 * 30 + 10, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        const QColor panelColors[] = { QColor(0xf6, 0xf5, 0xf4), QColor(0x30, 0x30, 0x30) };
        for (int row = 0; row < 2; ++row) {
            p.fillRect(QRect(0, row * 35, image.width(), 35), panelColors[row]);
            int x = 8;
            for (const auto& s : { std::pair { false, false }, { true, false }, { true, true } }) {
                for (int size : { 22, 16 }) {
                    // Uses the application's current palette, so the strip follows whichever
                    // appearance is being pictured.
                    p.drawPixmap(x, row * 35 + 6, MenuBarLabel::iconFor(s.first, s.second, 1.0, QGuiApplication::palette()).pixmap(size));
                    x += 30;
                }
            }
        }
        // Painting is ended before the image is turned into a pixmap, as the painter would
        // otherwise still be open on it.
        p.end();
        w->setPixmap(QPixmap::fromImage(image));
        return w;
    };
    EXPECT_EQ(ScreenShots::render(QStringLiteral("tray-icon"), strip).size(), 4);
}

namespace {
// The mean lightness (0 … 255) of what a widget shows.
int shownLightness(QWidget* widget)
{
    // grab() draws the widget together with its children, so the mean covers what the user sees
    // there and not just the background colour.
    const QImage image = widget->grab().toImage();
    // In 64 bits, because large pictures go past an int: 4000 x 3000 white pixels add up to
    // 3,060,000,000. The divisor is kept at 1 or more, so a widget without any area gives 0
    // instead of dividing by zero.
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += image.pixelColor(x, y).lightness();
    return int(sum / std::max<qint64>(1, qint64(image.width()) * image.height()));
}
}

TEST(HalvoraAppTest, EveryWindowFollowsALiveSwitchOfTheAppearance)
{
    UserDefaults::standard().setBool(SettingsKeys::onboardingCompleted, true);
    Theme::shared().install();
    // The light appearance is in place before any window is built. The first switch in the loop is
    // therefore a real change for windows that are already open.
    Theme::shared().applyColorScheme(QStringLiteral("light"));
    Launched l;
    AppState& state = l.app.appState();
    AppWindowRegistry& windows = l.app.windows();
    auto meeting = DatabaseService::shared().createTranscription(QStringLiteral("Kick-off Müller"),
        QDateTime::currentDateTimeUtc(), nullptr, std::nullopt, QStringLiteral("de"), false);
    meeting->setUtterances({ Utterance(QStringLiteral("A"), QStringLiteral("Guten Morgen."), 1, 4) });
    DatabaseService::shared().save();
    // Brings the meeting up in the main window, where the date line, the status pill and the
    // export button checked below are found. The clock then gives the window time to get there.
    state.setNavigateToTranscription(meeting);
    l.clock.advance(1000);
    windows.open(QStringLiteral("recorder-window"));
    state.setSpeakerAssignmentTranscription(meeting);
    windows.open(QStringLiteral("speaker-assignment"));
    // The save form, asking whether to discard the recording.
    state.setPendingWavURL(TestEnvironment::writeFile(QStringLiteral("rec/temp_recording_1.wav"), QByteArray(64, 'x')));
    state.setPendingFilename(QStringLiteral("Weekly"));
    state.setShowReviewSheet(true);
    l.clock.advance(200);
    QApplication::processEvents();
    auto* sheet = l.window("main")->findChild<QDialog*>(QStringLiteral("saveSheet"));
    ASSERT_NE(sheet, nullptr);
    // Sent straight to the form, so it does not matter which window has the focus. Escape does not
    // discard the recording at once but opens the confirmation, one of the surfaces checked below.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(sheet, &escape);
    QApplication::processEvents();

    // Reports a missing widget by name and returns null, so callers have to check the result
    // before they use it.
    const auto find = [&](const char* window, const char* name) {
        QWidget* w = l.window(window)->findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    };
    // Surfaces: what they show as a whole is dark in the dark appearance and light in the light one.
    const struct {
        const char* window;
        const char* name;
    } surfaces[] = {
        { "main", "exportMenuButton" }, { "main", "discardConfirm" }, { "recorder-window", "deviceMenu" },
        { "speaker-assignment", "closeButton" }, { "speaker-assignment", "contextModeToggle" },
    };
    // Starts from light, so each entry is a real switch. Going dark a second time finds widgets
    // that follow the first change and then stay as they are.
    for (const char* scheme : { "dark", "light", "dark" }) {
        SCOPED_TRACE(scheme);
        Theme::shared().applyColorScheme(QString::fromLatin1(scheme));
        QApplication::processEvents();
        const bool dark = QLatin1String(scheme) == QLatin1String("dark");
        for (const auto& s : surfaces) {
            QWidget* w = find(s.window, s.name);
            if (!w)
                continue;
            const int lightness = shownLightness(w);
            // 128 is the middle of the scale from 0 to 255. The mean must lie below it in the dark
            // appearance and at or above it in the light one.
            EXPECT_EQ(lightness < 128, dark) << s.name << " shows a mean lightness of " << lightness;
        }
        // The date line: text that stands out from the header behind it.
        auto* date = qobject_cast<QAbstractButton*>(find("main", "meetingDateButton"));
        ASSERT_NE(date, nullptr);
        const QColor ink = date->palette().color(QPalette::ButtonText);
        const QColor behind = date->parentWidget()->palette().color(QPalette::Window);
        // The text colour may be partly transparent, which contrast() does not consider, so it is
        // first mixed with the colour behind it. With 1.0 behind, ink of 0 and an alpha of 0.6,
        // the channel becomes 1 - 0.6 = 0.4.
        QColor blended = behind;
        blended.setRedF(behind.redF() + (ink.redF() - behind.redF()) * ink.alphaF());
        blended.setGreenF(behind.greenF() + (ink.greenF() - behind.greenF()) * ink.alphaF());
        blended.setBlueF(behind.blueF() + (ink.blueF() - behind.blueF()) * ink.alphaF());
        EXPECT_GE(contrast(blended, behind), 3.0) << "date line " << ink.name(QColor::HexArgb).toStdString();
        // The header's "Wartet…" pill takes the primary tint of the appearance shown.
        auto* pill = l.window("main")->findChild<StatusPillView*>(QStringLiteral("statusPill"));
        ASSERT_NE(pill, nullptr);
        EXPECT_EQ(pill->color(), Color::briselPrimary(dark)) << pill->text().toStdString();
    }
    // The theme is shared by the whole process, so the light appearance is put back for the tests
    // that follow.
    Theme::shared().applyColorScheme(QStringLiteral("light"));
}

TEST(HalvoraAppTest, ScreensLookedAtAfterALiveSwitchOfTheAppearance)
{
    UserDefaults::standard().setBool(SettingsKeys::onboardingCompleted, true);
    ManualClock clock;
    ManualClock::Scope scope { clock };
    // The views are built straight on a state with an idle recorder, without the application
    // around them. No recording device and no launch work plays a part in the pictures.
    AppState state(std::make_unique<IdleRecorder>());
    ModelContext& context = DatabaseService::shared().modelContext();
    // A fixed date and fixed texts, so the pictures do not change from one day to the next.
    auto meeting = DatabaseService::shared().createTranscription(QStringLiteral("Kick-off Müller"),
        QDateTime(QDate(2026, 3, 4), QTime(10, 0)), nullptr, std::nullopt, QStringLiteral("de"), false);
    meeting->setUtterances({ Utterance(QStringLiteral("A"), QStringLiteral("Guten Morgen, wir fangen an."), 1, 4),
        Utterance(QStringLiteral("B"), QStringLiteral("Das Budget für das zweite Quartal steht."), 5, 9) });
    meeting->setDuration(9);
    DatabaseService::shared().save();

    // Builds a new main view for each picture series. The navigation is asked for after the view
    // exists, and a second passes on the clock, so the meeting is open when the picture is taken.
    const auto main = [&] {
        auto* root = new RootView(state);
        state.setNavigateToTranscription(meeting);
        clock.advance(1000);
        return root;
    };
    EXPECT_EQ(ScreenShots::renderLiveSwitch(QStringLiteral("live-main"), main, QSize(1000, 700)).size(), 4);
    EXPECT_EQ(ScreenShots::renderLiveSwitch(QStringLiteral("live-main-maximized"), main, QSize(1600, 1000)).size(), 4);
    EXPECT_EQ(ScreenShots::renderLiveSwitch(QStringLiteral("live-recorder"), [&] { return new RecorderView(state, true); },
                  QSize(340, 500)).size(), 4);
    // The meeting is put into the state before the window is built, so the window comes up with
    // the assignment and not with the note that nothing is chosen.
    EXPECT_EQ(ScreenShots::renderLiveSwitch(QStringLiteral("live-speakers"), [&] {
        state.setSpeakerAssignmentTranscription(meeting);
        return new SpeakerAssignmentWindow(state);
    }, QSize(900, 700)).size(), 4);
    EXPECT_EQ(ScreenShots::renderLiveSwitch(QStringLiteral("live-people"), [&] { return new ParticipantListView(state, context); },
                  QSize(1000, 700)).size(), 4);
    EXPECT_EQ(ScreenShots::renderLiveSwitch(QStringLiteral("live-companies"), [&] { return new CustomerListView(state, context); },
                  QSize(1000, 700)).size(), 4);
    EXPECT_EQ(ScreenShots::renderLiveSwitch(QStringLiteral("live-prompts"), [&] { return new PromptLibraryView(context); },
                  QSize(1000, 700)).size(), 4);
}
