#include "app/AppState.h"
#include "app/RecordingClock.h"
#include "core/SettingsKeys.h"
#include "localization/LocalizationService.h"
#include "platform/UserDefaults.h"
#include "services/audio/AudioRecorderService.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"
#include "support/ui/FindWidget.h"
#include "support/ui/ScreenShots.h"
#include "views/AppWindowRegistry.h"
#include "views/HalvoraApp.h"
#include "views/recorder/PauseReminderWindow.h"
#include "views/recorder/RecorderView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>

#include <gtest/gtest.h>

namespace {
using UiTest::find;

QString labelText(QWidget* root, const char* name) { return find<QLabel>(root, name)->text(); }

bool shown(QWidget* root, const char* name) { return find(root, name)->isVisible(); }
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
    ScreenShots::render(QStringLiteral("recorder-error"), panel, size);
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

    find<QAbstractButton>(window, "recordButton")->click();
    ASSERT_TRUE(state.isRecording()) << state.lastError().value_or(QString()).toStdString();
    // The panel shows the recording at once; the stream follows when the
    // server answers, and the stop further down then hands the WAV on at once.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state.audioRecorder().isCapturing(); }));
    for (QWidget* panel : {window, static_cast<QWidget*>(&tray)}) {
        EXPECT_FALSE(shown(panel, "recordButton"));
        EXPECT_TRUE(shown(panel, "stopButton"));
        EXPECT_EQ(labelText(panel, "recordingStatusText"), QStringLiteral("Aufnahme läuft"));
        EXPECT_FALSE(find<QComboBox>(panel, "deviceMenu")->isEnabled());
    }
    clock.advance(3000);
    EXPECT_EQ(labelText(window, "bigClock"), QStringLiteral("0:03"));

    // Pause from the tray: the floating card appears at the top right.
    find<QAbstractButton>(&tray, "pauseButton")->click();
    EXPECT_TRUE(state.isPaused());
    PauseReminderWindow* card = app.pauseReminder();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    EXPECT_TRUE(card->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(card->windowFlags() & Qt::WindowStaysOnTopHint);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(card->frameGeometry().topRight(), QPoint(area.right() - 20, area.top() + 20));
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
