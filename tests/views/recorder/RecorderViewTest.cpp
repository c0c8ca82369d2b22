#include "app/AppState.h"
#include "app/RecordingClock.h"
#include "app/analysis/MeetingSummaryService.h"
#include "core/SettingsKeys.h"
#include "core/TextRules.h"
#include "localization/LocalizationService.h"
#include "platform/UserDefaults.h"
#include "services/analysis/MeetingSummaryStarter.h"
#include "services/audio/AudioRecorderService.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "services/store/DatabaseService.h"
#include "support/FakeBackend.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/NoSoundServer.h"
#include "support/TestEnvironment.h"
#include "support/ui/FindWidget.h"
#include "support/ui/ScreenShots.h"
#include "views/AppWindowRegistry.h"
#include "views/HalvoraApp.h"
#include "views/recorder/PauseReminderWindow.h"
#include "views/mainwindow/MainWindowView.h"
#include "views/recorder/RecorderView.h"
#include "views/review/PostRecordingReviewSheet.h"
#include "views/shared/ScreenPlacement.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

#include <QAudioDevice>
#include <QMediaDevices>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {
using UiTest::find;

QString labelText(QWidget* root, const char* name) { return find<QLabel>(root, name)->text(); }

bool shown(QWidget* root, const char* name) { return find(root, name)->isVisible(); }

// The real recorder on the test sound server, with the main window shown
// and then the recorder's own window.
struct RecorderWindows {
    AppState state;
    MainWindowView main {state};
    std::unique_ptr<RecorderView> window;

    RecorderWindows()
    {
        main.resize(1100, 760);
        main.show();
        window = std::make_unique<RecorderView>(state, false);
        window->show();
    }

    // RECORD, a second of sound and more, STOP: `sheet` is the save form that
    // opens on its own. `whileRecording` looks at the recorder in between.
    void recordAndStop(ManualClock& clock, PostRecordingReviewSheet*& sheet, const std::function<void()>& whileRecording = {})
    {
        find<QAbstractButton>(window.get(), "recordButton")->click();
        ASSERT_TRUE(state.isRecording()) << state.lastError().value_or(QString()).toStdString();
        if (whileRecording)
            whileRecording();
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state.audioRecorder().framesWritten() > 44100; }, 20000));
        clock.advance(2000);
        find<QAbstractButton>(window.get(), "stopButton")->click();
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !state.isRecording(); }));
        clock.advance(500);
        QApplication::processEvents();
        sheet = main.findChild<PostRecordingReviewSheet*>();
        ASSERT_TRUE(sheet && sheet->isVisible()) << "the form appears on its own";
    }
};
}

TEST(RecorderViewTest, ScreensOfEveryStateAreLookedAt)
{
    // The recording clock must not tick while the screens are drawn.
    ManualClock clock;
    ManualClock::Scope scope(clock);
    AppState state(std::make_unique<IdleRecorder>());
    auto panel = [&] { return new RecorderView(state, true); };
    const QSize size(340, 500);

    ScreenShots::render(QStringLiteral("recorder-idle"), panel, size);
    {
        std::unique_ptr<RecorderView> view(panel());
        view->resize(size);
        view->show();
        EXPECT_EQ(labelText(view.get(), "audioQualityLabel"), QStringLiteral("64kbps · Stereo"));
        EXPECT_TRUE(shown(view.get(), "recordButton"));
        EXPECT_FALSE(shown(view.get(), "recordingStatusBanner"));
        EXPECT_FALSE(shown(view.get(), "errorBlock"));
        EXPECT_EQ(ScreenShots::clippedTexts(view.get()), QStringList());
    }

    state.startRecording();
    ASSERT_TRUE(state.isRecording());
    state.recordingClock().setDuration(754);
    ScreenShots::render(QStringLiteral("recorder-recording"), panel, size);
    state.pauseRecording();
    ScreenShots::render(QStringLiteral("recorder-paused"), panel, size);
    {
        std::unique_ptr<RecorderView> view(panel());
        view->resize(size);
        view->show();
        EXPECT_EQ(labelText(view.get(), "recordingStatusText"), QStringLiteral("Aufnahme pausiert"));
        EXPECT_EQ(labelText(view.get(), "bigClock"), QStringLiteral("12:34"));
        EXPECT_TRUE(shown(view.get(), "pausedText"));
        EXPECT_FALSE(shown(view.get(), "statusView"));
        EXPECT_FALSE(find<QComboBox>(view.get(), "deviceMenu")->isEnabled()) << "locked while recording";
        EXPECT_EQ(ScreenShots::clippedTexts(view.get()), QStringList());
    }
    state.setIsPaused(false);
    state.setIsRecording(false);

    // An error with a pending WAV offers its two ways out; without one, the text alone.
    state.setLastError(QStringLiteral("Fehler beim Stoppen: Datei nicht gefunden"));
    state.setPendingWavURL(TestEnvironment::writeFile(QStringLiteral("rec.wav"), "RIFF"));
    EXPECT_EQ(ScreenShots::renderChecked(QStringLiteral("recorder-error"), panel, size).clipped, QStringList());
    {
        std::unique_ptr<RecorderView> view(panel());
        view->resize(size);
        view->show();
        EXPECT_TRUE(shown(view.get(), "retrySaveButton"));
        state.setPendingWavURL(std::nullopt);
        EXPECT_TRUE(shown(view.get(), "lastError"));
        EXPECT_FALSE(shown(view.get(), "retrySaveButton"));
        state.setPendingWavURL(TestEnvironment::writeFile(QStringLiteral("rec.wav"), "RIFF"));
        find<QAbstractButton>(view.get(), "retrySaveButton")->click();
        EXPECT_FALSE(state.lastError().has_value());
        EXPECT_TRUE(state.showReviewSheet());
        EXPECT_FALSE(shown(view.get(), "errorBlock"));
    }

    state.setShowSaveSuccess(true);
    ScreenShots::render(QStringLiteral("recorder-saved"), panel, size);
    {
        std::unique_ptr<RecorderView> view(panel());
        view->show();
        EXPECT_FALSE(shown(view.get(), "normalContentView"));
        find<QAbstractButton>(view.get(), "saveSuccessOkButton")->click();
        EXPECT_FALSE(state.showSaveSuccess());
        EXPECT_TRUE(shown(view.get(), "normalContentView"));
    }

    // The quality line reads the settings whenever the panel comes on screen.
    UserDefaults::standard().setString(SettingsKeys::audioBitrate, QStringLiteral("128k"));
    UserDefaults::standard().setInt(SettingsKeys::audioChannels, 1);
    std::unique_ptr<RecorderView> view(panel());
    view->show();
    EXPECT_EQ(labelText(view.get(), "audioQualityLabel"), QStringLiteral("128kbps · Mono"));

    ScreenShots::render(QStringLiteral("pause-reminder"), [&] { return new PauseReminderWindow(state); });
}

// The calendar's row late in the evening, in English's twelve hours as in
// German's 24, in the recorder and the tray's panel: its time shows whole,
// only a long title gives way.
TEST(RecorderViewTest, TheCalendarRowShowsItsTimeWhole)
{
    ManualClock clock(QDateTime(QDate(2026, 9, 30), QTime(23, 20)));
    ManualClock::Scope scope(clock);
    TestEnvironment::writeFile(QStringLiteral(".calendars/work/events.ics"),
        QByteArrayLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Halvora//DE\r\n"
                          "BEGIN:VEVENT\r\nUID:late\r\nSUMMARY:Abstimmung\r\nDTSTART:20260930T224500\r\nDTEND:20261001T003000\r\nEND:VEVENT\r\n"
                          "BEGIN:VEVENT\r\nUID:later\r\nSUMMARY:Quartalsplanung Vertrieb Nord\r\nDTSTART:20260930T234500\r\n"
                          "DTEND:20261001T004500\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"));
    AppState state(std::make_unique<IdleRecorder>());
    const auto listed = [](QWidget* view) {
        auto* picker = find<QComboBox>(view, "meetingPicker");
        EXPECT_TRUE(TestEnvironment::waitUntil([picker] { return picker->isVisible() && picker->count() == 3; }));
        return view;
    };
    const auto recorder = [&] {
        auto* view = new RecorderView(state, true);
        view->show();
        return listed(view);
    };
    const auto trayPanel = [&] {
        auto* view = new RecorderView(state, false);
        ScreenPlacement::keepBesideTrayIcon(view, [] { return QRect(); });
        view->show();
        return listed(view);
    };
    const auto shownTime = [](QWidget& view) -> QWidget* {
        auto* picker = find<QComboBox>(&view, "meetingPicker");
        const QString english = QStringLiteral("10:45 PM");
        const QString german = QStringLiteral("22:45");
        EXPECT_TRUE(picker->currentText().startsWith(english) || picker->currentText().startsWith(german)) << picker->currentText().toStdString();
        // What the box has room for: its text fits, or what is cut is the title's end.
        QStyleOptionComboBox option;
        option.initFrom(picker);
        const QRect text = picker->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, picker);
        EXPECT_GE(text.width(), picker->fontMetrics().horizontalAdvance(QStringLiteral("10:45 PM Abstimmung")))
            << "the chosen meeting's time and title are cut at " << text.width() << " px";
        return &view;
    };
    const struct {
        const char* name;
        std::function<QWidget*()> make;
        QSize size;
    } screens[] = {{"recorder-calendar", recorder, QSize(340, 500)}, {"tray-panel-calendar", trayPanel, QSize()}};
    for (const auto& screen : screens) {
        const ScreenShots::Checked shots = ScreenShots::renderChecked(QString::fromLatin1(screen.name), screen.make, screen.size, shownTime);
        EXPECT_TRUE(shots.clipped.isEmpty()) << shots.clipped.join(QLatin1Char('\n')).toStdString();
    }
}

// The recorder window opens whole on screen even when the main window sits at
// the screen's lower edge; the tray panel is as large as what it shows, beside
// its icon wherever the tray is.
TEST(RecorderViewTest, TheRecorderWindowAndTheTrayPanelOpenWholeOnScreen)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    HalvoraApp app(HalvoraApp::Options {false, nullptr});
    app.launch();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget* main = app.windows().window(QStringLiteral("main"));
    ASSERT_NE(main, nullptr);
    main->move(area.left() + 40, area.bottom() - 120);
    app.windows().open(QStringLiteral("recorder-window"));
    QWidget* window = app.windows().window(QStringLiteral("recorder-window"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(area.contains(window->geometry())) << "recorder at " << window->geometry().y() << "+" << window->height()
                                                   << ", screen ends at " << area.bottom();

    AppState& state = app.appState();
    RecorderView panel(state, false);
    panel.setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    const struct {
        const char* where;
        QRect icon;
    } trays[] = {
        {"top right", QRect(area.right() - 30, area.top(), 24, 24)},
        {"bottom right", QRect(area.right() - 30, area.bottom() - 24, 24, 24)},
        {"top left", QRect(area.left(), area.top(), 24, 24)},
        {"no icon", QRect()},
    };
    // First with a recording shown (the taller content), then idle again: the
    // idle panel keeps no height from the recording.
    QRect icon;
    ScreenPlacement::keepBesideTrayIcon(&panel, [&] { return icon; });
    state.startRecording();
    for (bool recording : {true, false}) {
        if (!recording) {
            state.setIsPaused(false);
            state.setIsRecording(false);
        }
        for (const auto& tray : trays) {
            icon = tray.icon;
            ScreenPlacement::besideTrayIcon(&panel, tray.icon);
            panel.show();
            QApplication::processEvents();
            EXPECT_EQ(panel.height(), panel.sizeHint().height()) << tray.where << (recording ? " recording" : " idle");
            EXPECT_TRUE(area.contains(panel.geometry())) << tray.where;
            if (tray.icon.isValid())
                EXPECT_LE(std::abs(panel.geometry().center().x() - tray.icon.center().x()), std::max(0, panel.width() / 2))
                    << tray.where;
            EXPECT_FALSE(panel.geometry().intersects(tray.icon)) << tray.where;
            panel.hide();
        }
    }
    // Open while a recording starts and ends: the panel follows its content.
    icon = trays[1].icon;
    ScreenPlacement::besideTrayIcon(&panel, icon);
    panel.show();
    for (bool recording : {true, false}) {
        if (recording) {
            state.startRecording();
        } else {
            state.setIsPaused(false);
            state.setIsRecording(false);
        }
        for (int pass = 0; pass < 3; ++pass)
            QApplication::processEvents();
        EXPECT_EQ(panel.height(), panel.sizeHint().height()) << (recording ? "started while open" : "ended while open");
        EXPECT_TRUE(area.contains(panel.geometry()));
        EXPECT_FALSE(panel.geometry().intersects(icon));
    }
    // As the tray shows it: sized to its content by the same follower.
    const auto trayPanel = [&] {
        auto* view = new RecorderView(state, false);
        ScreenPlacement::keepBesideTrayIcon(view, [] { return QRect(); });
        return view;
    };
    ScreenShots::render(QStringLiteral("tray-panel-idle"), trayPanel);
    state.startRecording();
    state.recordingClock().setDuration(754);
    ScreenShots::render(QStringLiteral("tray-panel-recording"), trayPanel);
    state.setIsPaused(false);
    state.setIsRecording(false);
}

TEST(RecorderViewTest, RecordPauseResumeAndStopFromBothPanels)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    HalvoraApp app(HalvoraApp::Options {false, nullptr});
    app.launch();
    AppState& state = app.appState();
    app.windows().open(QStringLiteral("recorder-window"));
    QWidget* window = app.windows().window(QStringLiteral("recorder-window"));
    ASSERT_NE(window, nullptr);
    RecorderView tray(state, false);
    tray.show();
    // The keys go to the recorder window, as to the window the user works in.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    // The window opens ready to record: Return where the keyboard rests records.
    QWidget* keyboard = window->focusWidget();
    ASSERT_NE(keyboard, nullptr);
    ASSERT_EQ(keyboard->objectName(), QStringLiteral("recordButton"));
    QTest::keyClick(keyboard, Qt::Key_Return);
    ASSERT_TRUE(state.isRecording()) << state.lastError().value_or(QString()).toStdString();
    // The panel shows the recording at once; the stream follows when the
    // server answers, and the stop further down then hands the WAV on at once.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state.audioRecorder().isCapturing(); }));
    // The input hands its audio over in blocks of about 100 ms: the WAV
    // handed on at the stop holds audio once the first has come.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state.audioRecorder().framesWritten() > 0; }));
    // The keyboard follows to Pause, not to "Übersicht" before it in line: the
    // next Return pauses, the one after resumes.
    keyboard = window->focusWidget();
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->objectName(), QStringLiteral("pauseButton"));
    QTest::keyClick(keyboard, Qt::Key_Return);
    EXPECT_TRUE(state.isPaused());
    QTest::keyClick(window->focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(state.isPaused());
    for (QWidget* panel : {window, static_cast<QWidget*>(&tray)}) {
        EXPECT_FALSE(shown(panel, "recordButton"));
        EXPECT_TRUE(shown(panel, "stopButton"));
        EXPECT_EQ(labelText(panel, "recordingStatusText"), QStringLiteral("Aufnahme läuft"));
        EXPECT_FALSE(find<QComboBox>(panel, "deviceMenu")->isEnabled());
    }
    clock.advance(3000);
    EXPECT_EQ(labelText(window, "bigClock"), QStringLiteral("0:03"));

    // Pause from the tray: the floating card appears at the right, in a
    // corner the main window's recording bar leaves free.
    find<QAbstractButton>(&tray, "pauseButton")->click();
    EXPECT_TRUE(state.isPaused());
    PauseReminderWindow* card = app.pauseReminder();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    EXPECT_TRUE(card->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(card->windowFlags() & Qt::WindowStaysOnTopHint);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(card->frameGeometry().right(), area.right() - 20);
    clock.advance(5000);
    EXPECT_EQ(labelText(window, "bigClock"), QStringLiteral("0:03")) << "the clock stands still while paused";

    // "Fortsetzen" on the card closes it and the clock runs on.
    find<QAbstractButton>(card, "resumeButton")->click();
    EXPECT_FALSE(state.isPaused());
    EXPECT_EQ(app.pauseReminder(), nullptr);
    clock.advance(1000);
    EXPECT_EQ(labelText(&tray, "bigClock"), QStringLiteral("0:04"));

    // Stop while paused: the card goes, the panel is idle, the WAV waits for the save flow.
    find<QAbstractButton>(window, "pauseButton")->click();
    ASSERT_NE(app.pauseReminder(), nullptr);
    find<QAbstractButton>(window, "stopButton")->click();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !state.isRecording(); }));
    EXPECT_EQ(app.pauseReminder(), nullptr);
    EXPECT_TRUE(shown(window, "recordButton"));
    EXPECT_TRUE(shown(&tray, "statusView"));
    ASSERT_TRUE(state.pendingWavURL().has_value()) << state.lastError().value_or(QString()).toStdString();
    EXPECT_TRUE(QFileInfo(*state.pendingWavURL()).size() > 44);
    clock.advance(150);
    EXPECT_TRUE(state.showReviewSheet());
}

// A recording of a running calendar meeting with three attendees: the save
// form takes them, and the job of that meeting asks the backend for three
// speakers, whatever the recorder's picker set up for the next recording
// after the save.
TEST(RecorderViewTest, TheJobOfACalendarMeetingsRecordingTakesItsOwnSpeakerCount)
{
    QDateTime now = QDateTime::currentDateTimeUtc();
    now.setTime(QTime(now.time().hour(), now.time().minute()));
    ManualClock clock(now);
    ManualClock::Scope scope(clock);
    const auto utc = [](const QDateTime& t) { return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")); };
    QStringList lines {QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"), QStringLiteral("PRODID:-//Test//Halvora//DE"),
        QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:kundentermin"), QStringLiteral("DTSTAMP:20260101T000000Z"),
        QStringLiteral("SUMMARY:Kundentermin"), QStringLiteral("DTSTART:") + utc(now.addSecs(-10 * 60)),
        QStringLiteral("DTEND:") + utc(now.addSecs(50 * 60))};
    // Each attendee is a person of the library, known by the address.
    for (const char* name : {"Anna Müller", "Bernd Kahl", "Clara Roth"}) {
        const QString email = QString::fromUtf8(name).section(QLatin1Char(' '), 0, 0).toLower() + QStringLiteral("@firma.de");
        lines << QStringLiteral("ATTENDEE;CN=%1;ROLE=REQ-PARTICIPANT:mailto:%2").arg(QString::fromUtf8(name), email);
        DatabaseService::shared().modelContext().insert(StoredParticipant::create(QString::fromUtf8(name), email, std::nullopt, nullptr));
    }
    ASSERT_TRUE(DatabaseService::shared().save());
    lines << QStringLiteral("END:VEVENT") << QStringLiteral("END:VCALENDAR");
    TestEnvironment::writeFile(QStringLiteral(".calendars/arbeit/termine.ics"), (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    FakeBackend fake;
    fake.exportAsBackendURL();
    fake.addAccount(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), QStringLiteral("user-7"));
    fake.setBalanceCents(5000);
    fake.setReply(QStringLiteral("/api/transcribe/status"), FakeBackend::Reply::json({{"status", "processing"}}));
    ASSERT_TRUE(TestEnvironment::signIn());

    RecorderWindows app;
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return app.state.selectedMeeting().has_value(); })) << "the running meeting is chosen";
    ASSERT_EQ(app.state.speakerCount(), 3);

    PostRecordingReviewSheet* sheet = nullptr;
    ASSERT_NO_FATAL_FAILURE(app.recordAndStop(clock, sheet));
    bool saysThree = false;
    for (QLabel* label : sheet->findChildren<QLabel*>())
        saysThree = saysThree || (label->isVisible() && label->text() == QStringLiteral("Insgesamt: 3 benannt + 0 unbekannt = 3 Sprecher"));
    EXPECT_TRUE(saysThree) << "the form takes the meeting's attendees";
    ASSERT_TRUE(find<QAbstractButton>(sheet, "transcribeSwitch")->isChecked());
    find<QAbstractButton>(sheet, "confirmButton")->click();

    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        clock.advance(1000);
        return fake.requestCount(QStringLiteral("/api/transcribe/start")) > 0;
    }, 30000)) << "the job did not start";
    const auto meetings = DatabaseService::shared().fetchAllTranscriptions();
    ASSERT_EQ(meetings.size(), 1u);
    EXPECT_EQ(meetings.front()->speakersExpected(), 3);
    EXPECT_EQ(meetings.front()->expectedParticipants().size(), 3);
    const QJsonObject body = fake.requests(QStringLiteral("/api/transcribe/start")).first().json();
    EXPECT_EQ(body.value(QStringLiteral("speakers_expected")).toInt(), 3) << "the job asks for the meeting's own count";
    EXPECT_EQ(body.value(QStringLiteral("known_speakers")).toArray().size(), 3);
}

// Nordwind and Südstern each have an "Anna Berg"; the invitation names
// Südstern's by her address. From the recorder's calendar row to the profile
// review the meeting's person is she, never the other Anna; the invitation's
// title with a line break reads as one line in the row.
TEST(RecorderViewTest, AnInvitationsPersonIsTheMeetingsPersonUpToTheProfileReview)
{
    QDateTime now = QDateTime::currentDateTimeUtc();
    now.setTime(QTime(now.time().hour(), now.time().minute()));
    ManualClock clock(now);
    ManualClock::Scope scope(clock);
    auto& ctx = DatabaseService::shared().modelContext();
    auto nordwind = Customer::create(QStringLiteral("Nordwind"));
    auto suedstern = Customer::create(QStringLiteral("Südstern"));
    ctx.insert(nordwind);
    ctx.insert(suedstern);
    // Nordwind's first: a look-up by name would find her first.
    auto nordAnna = StoredParticipant::create(QStringLiteral("Anna Berg"), QStringLiteral("anna@nordwind.example"), std::nullopt, nordwind.get());
    auto suedAnna = StoredParticipant::create(QStringLiteral("Anna Berg"), QStringLiteral("anna@suedstern.example"), std::nullopt, suedstern.get());
    for (const auto& p : {nordAnna, suedAnna}) {
        p->setProfileMarkdown(QStringLiteral("# Anna Berg\n## Rolle & Kontext\nEinkauf"));
        ctx.insert(p);
    }
    ASSERT_TRUE(DatabaseService::shared().save());
    const auto utc = [](const QDateTime& t) { return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")); };
    const QStringList lines {QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"), QStringLiteral("PRODID:-//Test//Halvora//DE"),
        QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:einkauf"), QStringLiteral("DTSTAMP:20260101T000000Z"),
        QStringLiteral("SUMMARY:Einkauf\\nRahmenvertrag"), QStringLiteral("DTSTART:") + utc(now.addSecs(-10 * 60)),
        QStringLiteral("DTEND:") + utc(now.addSecs(50 * 60)),
        QStringLiteral("ATTENDEE;CN=Anna Berg;ROLE=REQ-PARTICIPANT:mailto:anna@suedstern.example"), QStringLiteral("END:VEVENT"),
        QStringLiteral("END:VCALENDAR")};
    TestEnvironment::writeFile(QStringLiteral(".calendars/arbeit/termine.ics"), (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    FakeBackend fake;
    fake.exportAsBackendURL();
    fake.addAccount(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), QStringLiteral("user-7"));
    fake.setBalanceCents(5000);
    fake.setReply(QStringLiteral("/api/transcribe/result"), FakeBackend::Reply::json(QJsonObject {{"text", "Guten Morgen."},
        {"utterances", QJsonArray {QJsonObject {{"speaker", "A"}, {"text", "Guten Morgen."}, {"start", 0.2}, {"end", 1.5}}}},
        {"duration", 2.0}, {"detected_speakers", QJsonArray {"A"}}, {"language", "de"}, {"cost_cents", 3},
        {"new_balance_cents", 4000}, {"speaker_mapping", QJsonObject {{"A", "Anna Berg"}}}}));
    fake.setReply(QStringLiteral("/api/analyze"), FakeBackend::Reply::json(QJsonObject {{"result", "{\"summary\": \"Rahmenvertrag besprochen.\"}"},
        {"review_items", QJsonArray {}}, {"cost_cents", 2}, {"new_balance_cents", 3990}}));
    ASSERT_TRUE(TestEnvironment::signIn());
    // A confirmed meeting goes on to its summary and profile review, as the application hands it on.
    MeetingSummaryStarter::setHandler([](const QUuid& id, AppState* s) {
        MeetingSummaryService::performAutoSummary(id, DatabaseService::shared().modelContext(), s);
    });

    RecorderWindows app;
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return app.state.selectedMeeting().has_value(); })) << "the running meeting is chosen";
    EXPECT_TRUE(find<QComboBox>(app.window.get(), "meetingPicker")->currentText().endsWith(QStringLiteral(" Einkauf Rahmenvertrag")))
        << find<QComboBox>(app.window.get(), "meetingPicker")->currentText().toStdString();

    PostRecordingReviewSheet* sheet = nullptr;
    ASSERT_NO_FATAL_FAILURE(app.recordAndStop(clock, sheet, [&] {
        QApplication::processEvents();
        EXPECT_EQ(labelText(app.window.get(), "meetingTitle"), QStringLiteral("Einkauf Rahmenvertrag"));
    }));
    find<QAbstractButton>(sheet, "confirmButton")->click();

    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        clock.advance(1000);
        return fake.requestCount(QStringLiteral("/api/review")) > 0;
    }, 30000)) << "no profile review; the meeting is "
                 << (DatabaseService::shared().fetchAllTranscriptions().empty()
                            ? std::string("missing")
                            : DatabaseService::shared().fetchAllTranscriptions().front()->statusRaw().toStdString());
    const auto meetings = DatabaseService::shared().fetchAllTranscriptions();
    ASSERT_EQ(meetings.size(), 1u);
    EXPECT_EQ(meetings.front()->expectedParticipantIDs(), std::optional<QList<QUuid>>(QList<QUuid> {suedAnna->id()}));
    EXPECT_EQ(meetings.front()->attendees(), QList<StoredParticipant*> {suedAnna.get()});
    QStringList sent;
    for (const QJsonValue& a : fake.requests(QStringLiteral("/api/review")).first().json().value(QStringLiteral("attendees")).toArray())
        sent << a.toObject().value(QStringLiteral("participant_id")).toString();
    EXPECT_EQ(sent, QStringList {TextRules::uuidString(suedAnna->id())}) << "only her profile goes with the meeting";
    MeetingSummaryStarter::setHandler({});
}

// Without a sound server the recorder says so in the wizard's words, once,
// as the reason RECORD cannot be pressed; the device menu says that there is
// no input instead of standing empty.
TEST(RecorderViewTest, WithoutASoundServerTheRecorderSaysWhyItCannotRecord)
{
    const NoSoundServer noServer;
    // Qt keeps one list of inputs per process: run whole, an earlier case
    // listed the test server's inputs, and they stay listed without a server.
    // RECORD must be refused all the same; only the device menu shows that list.
    const bool qtListedInputs = !QMediaDevices::audioInputs().isEmpty();
    ManualClock clock;
    ManualClock::Scope scope(clock);
    AppState state;
    const QString words = QStringLiteral("Kein Sound-Server antwortet (PulseAudio oder PipeWire). Ohne ihn kann Halvora nicht aufnehmen.");
    const QSize size(340, 500);
    const auto waitForTheCause = [&] {
        return TestEnvironment::waitUntil([&] { return !state.audioRecorder().monitoringError().isEmpty(); });
    };
    {
        RecorderView view(state, true);
        view.resize(size);
        view.show();
        state.audioRecorder().startMonitoring();
        ASSERT_TRUE(waitForTheCause());
        auto* record = find<QAbstractButton>(&view, "recordButton");
        EXPECT_TRUE(record->isVisible());
        EXPECT_FALSE(record->isEnabled());
        EXPECT_EQ(record->toolTip(), words);
        EXPECT_EQ(labelText(&view, "recordRefusal"), words);
        // Its three lines stand whole under RECORD, none cut at the top.
        QApplication::processEvents();
        auto* refusal = find<QLabel>(&view, "recordRefusal");
        EXPECT_GE(refusal->height(), refusal->heightForWidth(refusal->width()));
        // Said once: not again on the meter, nor as a failed start.
        EXPECT_FALSE(shown(&view, "monitoringError"));
        EXPECT_FALSE(shown(&view, "errorBlock"));
        QStringList said;
        for (auto* label : view.findChildren<QLabel*>())
            if (label->isVisible() && label->text().contains(QStringLiteral("Sound-Server")))
                said << label->objectName();
        EXPECT_EQ(said, QStringList {QStringLiteral("recordRefusal")});
        for (auto* label : view.findChildren<QLabel*>())
            EXPECT_FALSE(label->isVisible() && label->text().contains(QStringLiteral("Monitoring"))) << label->objectName().toStdString();
        if (!qtListedInputs) {
            auto* menu = find<QComboBox>(&view, "deviceMenu");
            EXPECT_EQ(menu->count(), 0);
            EXPECT_EQ(menu->placeholderText(), QStringLiteral("Kein Audio-Eingang gefunden"));
            EXPECT_FALSE(menu->isEnabled());
        }
        QTest::mouseClick(record, Qt::LeftButton);
        EXPECT_FALSE(state.isRecording());
        EXPECT_FALSE(state.lastError().has_value());
    }
    // The texts were made in German; each picture makes them in its own language.
    const auto panel = [&]() -> QWidget* {
        auto* view = new RecorderView(state, true);
        // On screen, so that its meter opens the monitor again.
        view->show();
        state.audioRecorder().stopMonitoring();
        state.audioRecorder().startMonitoring();
        const QString cause = localized(words);
        TestEnvironment::waitUntil([&] { return state.audioRecorder().monitoringError() == cause; });
        return view;
    };
    const QStringList clipped = ScreenShots::renderChecked(QStringLiteral("recorder-no-sound-server"), panel, size).clipped;
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QLatin1Char('\n')).toStdString();
}

// The pause card takes the first corner that covers nothing of ours; the
// recording bar with its own Resume and Stop is never covered, the main
// window only where no corner is free of it (maximized).
TEST(RecorderViewTest, ThePauseCardTakesACornerThatCoversNothingOfOurs)
{
    const QRect area(0, 0, 1600, 1000);
    const QSize card(360, 80);
    const QPoint topRight(1600 - 360 - 20, 20);
    const QPoint bottomRight(1600 - 360 - 20, 1000 - 80 - 20);
    const QPoint bottomLeft(20, 1000 - 80 - 20);
    struct Case {
        const char* what;
        QList<QRect> bar;
        QList<QRect> windows;
        QPoint expected;
    };
    const Case cases[] = {
        {"nothing open", {}, {}, topRight},
        {"a window on the left", {QRect(0, 40, 320, 36)}, {QRect(0, 0, 1000, 700)}, topRight},
        {"a window at the top right", {QRect(600, 40, 1000, 36)}, {QRect(600, 0, 1000, 700)}, bottomRight},
        {"a window over the right half", {QRect(800, 40, 800, 36)}, {QRect(800, 0, 800, 1000)}, bottomLeft},
        {"maximized", {QRect(0, 40, 1600, 36)}, {QRect(0, 0, 1600, 1000)}, bottomRight},
        {"maximized, the bar at the bottom", {QRect(0, 940, 1600, 36)}, {QRect(0, 0, 1600, 1000)}, topRight},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PauseReminderWindow::position(area, card, c.bar, c.windows), c.expected) << c.what;
}
