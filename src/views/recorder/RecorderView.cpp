/*
 * Assembles the recorder panel and keeps it in step with the app state. The constructor builds the
 * parts from top to bottom through helper methods that store the widgets which change later. From
 * then on the signals of the state, the device manager and the audio recorder lead to refresh(),
 * which sets texts, visibility and locks from the current values. Clicks go to the view model and
 * come back as state changes. The focus methods and the event filter make sure the keyboard rests
 * on the next useful button and that its ring is drawn.
 */
#include "views/recorder/RecorderView.h"

#include "app/AppState.h"
#include "app/RecordingClock.h"
#include "core/DurationFormatter.h"
#include "localization/LocalizationService.h"
#include "platform/SystemSettings.h"
#include "presentation/RecorderPanelViewModel.h"
#include "services/audio/AudioDeviceManager.h"
#include "services/audio/AudioRecorderService.h"
#include "views/recorder/CalendarPickerView.h"
#include "views/recorder/DevicePickerView.h"
#include "views/recorder/RecorderActionButton.h"
#include "views/recorder/RecorderDivider.h"
#include "views/recorder/RecorderMeterView.h"
#include "views/RecordingDurationText.h"
#include "views/recorder/RecordingStatusBanner.h"
#include "views/shared/KitPalette.h"
#include "views/shared/BriselButton.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolView.h"

#include <QEvent>
#include <QFocusEvent>
#include <QShowEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

// Stands outside the namespace because Q_INIT_RESOURCE cannot be used inside one. The static local
// runs the registration once, however many panels are built, and it must happen before
// headerView() loads its icon from the resources.
static void initShellResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(shell);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {
constexpr int kPanelWidth = 300;

QColor primary(const QPalette& palette) { return Color::briselPrimary(palette); }

// Wraps a colour that does not depend on the palette in the form setLook() takes. The colour is
// captured by value, so the returned function may outlive the argument.
RecorderActionButton::ColorProvider fixed(const QColor& color)
{
    return [color](const QPalette&) { return color; };
}

// The style hint lets Qt pick another fixed-width font where the named family is absent. Digits of
// equal width keep the clock from shifting as it counts.
QFont monospaced(QFont f)
{
    f.setFamily(QStringLiteral("monospace"));
    f.setStyleHint(QFont::Monospace);
    return f;
}
}

RecorderView::RecorderView(AppState& state, bool isSheet, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , isSheet_(isSheet)
{
    initShellResources();
    setObjectName(QStringLiteral("RecorderView"));
    // Must exist before the parts are built, because the controls connect their buttons to it
    // directly.
    viewModel_ = new RecorderPanelViewModel(state_, this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* panel = new QWidget(this);
    panel->setFixedWidth(kPanelWidth);
    // Centred by stretches, not by an alignment: an aligned item gets no
    // height for its width, and the wrapped lines under RECORD were cut.
    auto* centred = new QHBoxLayout();
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addStretch(1);
    centred->addWidget(panel);
    centred->addStretch(1);
    outer->addLayout(centred);
    outer->addStretch(1);

    auto* stack = new QVBoxLayout(panel);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // The order of these calls is the order on screen. Banner, success message and normal content
    // all stay in the stack; refresh() hides what does not apply, and a hidden widget takes no
    // space.
    stack->addWidget(headerView());
    stack->addWidget(new RecorderDivider(panel));
    banner_ = new RecordingStatusBanner(state_.recordingClock(), panel);
    stack->addWidget(banner_);
    stack->addWidget(saveSuccessView());
    stack->addWidget(normalContentView());

    // These signals share one pointer type, so a single loop can connect them all. Each runs the
    // full refresh(), which spares a separate handler for every value.
    for (auto signal : {&AppState::isRecordingChanged, &AppState::isPausedChanged, &AppState::micPermissionAuthorizedChanged,
             &AppState::lastErrorChanged, &AppState::pendingWavURLChanged, &AppState::showSaveSuccessChanged,
             &AppState::saveSuccessIsTranscriptionChanged})
        connect(&state_, signal, this, &RecorderView::refresh);
    // Devices and monitor failures belong to the services and not to AppState, so they need
    // connections of their own.
    connect(&state_.deviceManager(), &AudioDeviceManager::availableDevicesChanged, this, &RecorderView::refresh);
    connect(&state_.audioRecorder(), &AudioRecorderService::monitoringErrorChanged, this, &RecorderView::refresh);
    // Coming back from another program counts only while the panel is on screen; a hidden one is
    // told through showEvent() when it appears.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive && isVisible())
            viewModel_->applicationBecameActive();
    });
    // Comes last, since it touches widgets that the helpers above have created.
    refresh();
}

// Nothing in the header depends on the state, so none of its widgets is kept in a member.
QWidget* RecorderView::headerView()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("headerView"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 8);
    row->setSpacing(8);
    auto* icon = new KitLabel(QString(), header);
    icon->setPixmap(QIcon(QStringLiteral(":/shell/halvora.svg")).pixmap(22, 22));
    icon->setFixedSize(22, 22);
    row->addWidget(icon);
    auto* name = new KitLabel(QStringLiteral("Halvora"), header);
    name->setFont(Theme::font(14, QFont::DemiBold));
    row->addWidget(name);
    row->addStretch(1);
    auto* overview = new BriselButton(localized("Übersicht"), QStringLiteral("books.vertical"),
        BriselButton::ButtonStyle::secondary, false, [this] { viewModel_->showMainWindow(); }, header);
    overview->setObjectName(QStringLiteral("showMainWindowButton"));
    row->addWidget(overview);
    return header;
}

// Built with an empty text line. refresh() fills it, because the wording depends on whether a
// transcription is running, and swaps this view with the normal content.
QWidget* RecorderView::saveSuccessView()
{
    saveSuccess_ = new QWidget(this);
    saveSuccess_->setObjectName(QStringLiteral("saveSuccessView"));
    auto* column = new QVBoxLayout(saveSuccess_);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    auto* title = new QHBoxLayout();
    title->setSpacing(8);
    title->addStretch(1);
    auto* check = new SymbolView(QStringLiteral("checkmark.circle.fill"), 24, saveSuccess_);
    check->setColorProvider([](const QPalette&) { return Color::briselSuccess(); });
    title->addWidget(check);
    auto* saved = new KitLabel(localized("Gespeichert!"), saveSuccess_);
    saved->setFont(Theme::font(16, QFont::DemiBold));
    title->addWidget(saved);
    title->addStretch(1);
    column->addLayout(title);
    saveSuccessText_ = new KitLabel(QString(), saveSuccess_);
    saveSuccessText_->setObjectName(QStringLiteral("saveSuccessText"));
    saveSuccessText_->setFont(Theme::font(12));
    saveSuccessText_->setColorRole(Theme::Role::secondaryLabel);
    saveSuccessText_->setAlignment(Qt::AlignCenter);
    saveSuccessText_->setWordWrap(true);
    column->addWidget(saveSuccessText_);
    auto* ok = new BriselButton(localized("OK"), QString(), BriselButton::ButtonStyle::secondary, false,
        [this] { viewModel_->dismissSaveSuccess(); }, saveSuccess_);
    ok->setObjectName(QStringLiteral("saveSuccessOkButton"));
    column->addWidget(ok, 0, Qt::AlignHCenter);
    return saveSuccess_;
}

// Three blocks from top to bottom: the choice of meeting and microphone with the access warning, a
// divider, then meter, controls and errors. Device picker and meter take the recording state at
// creation and get later changes from refresh().
QWidget* RecorderView::normalContentView()
{
    normalContent_ = new QWidget(this);
    normalContent_->setObjectName(QStringLiteral("normalContentView"));
    auto* column = new QVBoxLayout(normalContent_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* setUp = new QVBoxLayout();
    setUp->setContentsMargins(16, 12, 16, 12);
    setUp->setSpacing(8);
    setUp->addWidget(new CalendarPickerView(state_, state_.calendarService(), normalContent_));
    devicePicker_ = new DevicePickerView(state_.deviceManager(), state_.audioRecorder(), state_.isRecording(), normalContent_);
    setUp->addWidget(devicePicker_);

    micWarning_ = new QWidget(normalContent_);
    micWarning_->setObjectName(QStringLiteral("micWarning"));
    auto* warning = new QHBoxLayout(micWarning_);
    warning->setContentsMargins(0, 0, 0, 0);
    warning->setSpacing(6);
    auto* triangle = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 11, micWarning_);
    triangle->setColorProvider([](const QPalette&) { return Color::briselWarning(); });
    warning->addWidget(triangle);
    auto* missing = new KitLabel(localized("Mikrofon-Zugriff fehlt"), micWarning_);
    missing->setFont(Theme::font(11));
    missing->setColorRole(Theme::Role::secondaryLabel);
    warning->addWidget(missing);
    warning->addStretch(1);
    auto* settings = new QPushButton(localized("Einstellungen öffnen"), micWarning_);
    settings->setObjectName(QStringLiteral("openMicSettingsButton"));
    settings->setFlat(true);
    settings->setCursor(Qt::PointingHandCursor);
    settings->setFont(Theme::font(11, QFont::Medium));
    KitPalette::tint(*settings, QPalette::ButtonText, [](const QPalette& p) { return Color::briselPrimary(p); });
    connect(settings, &QPushButton::clicked, this, [] { SystemSettings::openMicrophoneSettings(); });
    warning->addWidget(settings);
    setUp->addWidget(micWarning_);
    column->addLayout(setUp);

    // The line has a layout of its own to be inset by 8 on both sides, while the one under the
    // header runs across the whole panel.
    auto* divider = new QHBoxLayout();
    divider->setContentsMargins(8, 0, 8, 0);
    divider->addWidget(new RecorderDivider(normalContent_));
    column->addLayout(divider);

    auto* recording = new QVBoxLayout();
    recording->setContentsMargins(16, 12, 16, 16);
    recording->setSpacing(10);
    meter_ = new RecorderMeterView(state_.audioRecorder(), state_.isRecording(), normalContent_);
    recording->addWidget(meter_);
    recording->addWidget(recordingControlsView());
    recording->addWidget(errorBlock());
    column->addLayout(recording);
    return normalContent_;
}

// Creates the widgets for both idle and recording at once; refresh() chooses between them. RECORD
// shares its row with Pause and Stopp, and as the hidden ones take no space, either RECORD or the
// other pair fills the width.
QWidget* RecorderView::recordingControlsView()
{
    auto* controls = new QWidget(this);
    controls->setObjectName(QStringLiteral("recordingControlsView"));
    auto* column = new QVBoxLayout(controls);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // Clock and "Pausiert" sit in one container, so both go when the recording ends.
    bigClock_ = new QWidget(controls);
    auto* clockColumn = new QVBoxLayout(bigClock_);
    clockColumn->setContentsMargins(0, 0, 0, 4);
    clockColumn->setSpacing(2);
    // Takes its time from the recording clock and formats it itself; refresh() sets only its
    // colour, so the passing seconds need no refresh of the panel.
    bigClockText_ = new RecordingDurationText(state_.recordingClock(), &DurationFormatter::hms, bigClock_);
    bigClockText_->setObjectName(QStringLiteral("bigClock"));
    bigClockText_->setFont(monospaced(Theme::font(22)));
    bigClockText_->setAlignment(Qt::AlignCenter);
    clockColumn->addWidget(bigClockText_);
    pausedText_ = new KitLabel(localized("Pausiert"), bigClock_);
    pausedText_->setObjectName(QStringLiteral("pausedText"));
    pausedText_->setFont(Theme::font(11, QFont::Medium));
    pausedText_->setColorProvider([](const QPalette&) { return Color::briselWarning(); });
    pausedText_->setAlignment(Qt::AlignCenter);
    clockColumn->addWidget(pausedText_);
    column->addWidget(bigClock_);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    recordButton_ = new RecorderActionButton(controls);
    recordButton_->setObjectName(QStringLiteral("recordButton"));
    recordButton_->setLook(QStringLiteral("record.circle"), QStringLiteral("RECORD"), primary, QFont::DemiBold);
    connect(recordButton_, &QAbstractButton::clicked, viewModel_, &RecorderPanelViewModel::record);
    // Lets eventFilter() see the focus arriving at RECORD.
    recordButton_->installEventFilter(this);
    // Gets no look here: symbol, text and colour depend on the pause, and refresh() sets them
    // before the constructor ends.
    pauseButton_ = new RecorderActionButton(controls);
    pauseButton_->setObjectName(QStringLiteral("pauseButton"));
    connect(pauseButton_, &QAbstractButton::clicked, viewModel_, &RecorderPanelViewModel::togglePause);
    stopButton_ = new RecorderActionButton(controls);
    stopButton_->setObjectName(QStringLiteral("stopButton"));
    stopButton_->setLook(QStringLiteral("stop.fill"), localized("Stopp"), fixed(Color::briselError()), QFont::DemiBold);
    // Queued: the stop finishes the file and may open windows; the click
    // returns first, as the awaited task does.
    connect(stopButton_, &QAbstractButton::clicked, viewModel_, &RecorderPanelViewModel::stop, Qt::QueuedConnection);
    buttons->addWidget(recordButton_);
    // Equal stretch shares the row evenly as long as the texts fit: 300 less margins of 16 on both
    // sides is 268, less the gap of 8 leaves 260, so 130 for each button.
    buttons->addWidget(pauseButton_, 1);
    buttons->addWidget(stopButton_, 1);
    column->addLayout(buttons);

    // Why RECORD rests, right under it: said once, here.
    recordRefusal_ = new KitLabel(QString(), controls);
    recordRefusal_->setObjectName(QStringLiteral("recordRefusal"));
    recordRefusal_->setFont(Theme::font(11));
    recordRefusal_->setColorProvider([](const QPalette&) { return Color::briselError(); });
    recordRefusal_->setWordWrap(true);
    recordRefusal_->setAlignment(Qt::AlignCenter);
    column->addWidget(recordRefusal_);

    statusView_ = new QWidget(controls);
    statusView_->setObjectName(QStringLiteral("statusView"));
    auto* status = new QHBoxLayout(statusView_);
    status->setContentsMargins(0, 0, 0, 0);
    qualityLabel_ = new KitLabel(QString(), statusView_);
    qualityLabel_->setObjectName(QStringLiteral("audioQualityLabel"));
    qualityLabel_->setFont(Theme::font(11));
    qualityLabel_->setColorRole(Theme::Role::secondaryLabel);
    status->addWidget(qualityLabel_);
    status->addStretch(1);
    column->addWidget(statusView_);
    return controls;
}

// The buttons have a container of their own inside the block, because an error can be shown
// without them.
QWidget* RecorderView::errorBlock()
{
    errorBlock_ = new QWidget(this);
    errorBlock_->setObjectName(QStringLiteral("errorBlock"));
    auto* column = new QVBoxLayout(errorBlock_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    errorText_ = new KitLabel(QString(), errorBlock_);
    errorText_->setObjectName(QStringLiteral("lastError"));
    errorText_->setFont(Theme::font(11));
    errorText_->setColorProvider([](const QPalette&) { return Color::briselError(); });
    errorText_->setWordWrap(true);
    errorText_->setAlignment(Qt::AlignCenter);
    column->addWidget(errorText_);

    errorButtons_ = new QWidget(errorBlock_);
    // One above the other across the panel: side by side, the German texts
    // do not fit its width.
    auto* row = new QVBoxLayout(errorButtons_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* retry = new BriselButton(localized("Erneut versuchen"), QString(), BriselButton::ButtonStyle::secondary, false,
        [this] { viewModel_->retrySave(); }, errorButtons_);
    retry->setObjectName(QStringLiteral("retrySaveButton"));
    row->addWidget(retry, 0, Qt::AlignHCenter);
    auto* wav = new BriselButton(localized("WAV sichern"), QString(), BriselButton::ButtonStyle::secondary, false,
        [this] { viewModel_->saveWavToDesktop(); }, errorButtons_);
    wav->setObjectName(QStringLiteral("saveWavButton"));
    row->addWidget(wav, 0, Qt::AlignHCenter);
    column->addWidget(errorButtons_);
    return errorBlock_;
}

// Reads all values afresh and does not ask which signal came, so it may run at any time and
// repeatedly. A new value shown in the panel needs both a line here and a connection in the
// constructor.
void RecorderView::refresh()
{
    const bool recording = state_.isRecording();
    const bool paused = state_.isPaused();
    // Where the keyboard rests before the buttons swap: hiding it would hand
    // it on to the next in line, and that is "Übersicht" in the header.
    QWidget* const keyboard = window()->focusWidget();
    banner_->setVisible(recording);
    banner_->setPaused(paused);

    // Success message and normal content exclude each other. The controls and errors are inside
    // the normal content, so they are covered as well while the message stands.
    saveSuccess_->setVisible(state_.showSaveSuccess());
    normalContent_->setVisible(!state_.showSaveSuccess());
    saveSuccessText_->setText(state_.saveSuccessIsTranscription()
            ? localized("Transkription läuft im Hintergrund.\nDu kannst sie jederzeit in der Bibliothek einsehen.")
            : localized("Gespeichert! In der Bibliothek verfügbar."));

    micWarning_->setVisible(!state_.micPermissionAuthorized());
    devicePicker_->setIsRecording(recording);
    meter_->setIsRecording(recording);

    bigClock_->setVisible(recording);
    // A running recording shows the clock in the error colour, a paused one in the quieter
    // secondary colour.
    if (paused)
        bigClockText_->setColorRole(Theme::Role::secondaryLabel);
    else
        bigClockText_->setColorProvider([](const QPalette&) { return Color::briselError(); });
    pausedText_->setVisible(paused);
    recordButton_->setVisible(!recording);
    // One value decides it all: without a refusal RECORD is enabled and the line below is hidden;
    // with one the button is locked and the same text appears as tooltip and below it.
    const std::optional<QString> refusal = viewModel_->recordRefusal();
    recordButton_->setEnabled(!refusal);
    recordButton_->setToolTip(refusal.value_or(QString()));
    recordRefusal_->setText(refusal.value_or(QString()));
    recordRefusal_->setVisible(refusal.has_value());
    // While a refusal is shown under RECORD the meter leaves its error line out, so one failure is
    // not told twice.
    meter_->setErrorSaidElsewhere(refusal.has_value());
    pauseButton_->setVisible(recording);
    stopButton_->setVisible(recording);
    // The one button serves both directions: paused it offers "Fortsetzen", otherwise "Pause", and
    // a click goes to togglePause() either way.
    if (paused)
        pauseButton_->setLook(QStringLiteral("play.fill"), localized("Fortsetzen"), primary, QFont::Medium);
    else
        pauseButton_->setLook(QStringLiteral("pause.fill"), localized("Pause"), fixed(Color::briselWarning()), QFont::Medium);

    // The keyboard follows the user's next step: from RECORD to the running
    // recording's Pause, from Pause or Stopp back to RECORD.
    if (recording && keyboard == recordButton_)
        pauseButton_->setFocus(Qt::OtherFocusReason);
    else if (!recording && (keyboard == pauseButton_ || keyboard == stopButton_))
        focusRecordButton();

    // The quality line belongs to the idle panel; during a recording the big clock is shown
    // instead.
    statusView_->setVisible(!recording);
    // The settings are read each time the line is drawn; the line is only
    // drawn while idle, and going idle passes through here.
    qualityLabel_->setText(viewModel_->audioQualityLabel());

    const auto& error = state_.lastError();
    errorBlock_->setVisible(error.has_value());
    errorText_->setText(error.value_or(QString()));
    // Retrying or keeping the WAV needs a recording still waiting to be saved. An error without
    // one shows its text alone.
    errorButtons_->setVisible(error.has_value() && state_.pendingWavURL().has_value());
}

// A spontaneous show comes from the window system, such as a minimized window coming back. The
// focus is then left where the user had it; only a show made by the program places it anew.
void RecorderView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    viewModel_->appear();
    // The settings window may have changed the quality meanwhile.
    qualityLabel_->setText(viewModel_->audioQualityLabel());
    // The panel opens ready to record: the first button in line would be
    // "Übersicht", where Return brings the main window up and records nothing.
    if (!event->spontaneous())
        focusNextStep();
}

// Idle, the next step is RECORD; during a recording it is the pause button, which also resumes.
void RecorderView::focusNextStep()
{
    if (!state_.isRecording()) {
        focusRecordButton();
        return;
    }
    // isVisibleTo() asks whether the button would be visible once the panel is, so it also works
    // before the window has appeared. It is false while the success message hides the normal
    // content.
    if (!pauseButton_->isVisibleTo(this))
        return;
    pauseButton_->setFocus(Qt::OtherFocusReason);
    // Set after the focus has moved, then followed by a repaint, so that the button is drawn with
    // its ring.
    window()->setAttribute(Qt::WA_KeyboardFocusChange);
    pauseButton_->update();
}

// Does nothing when RECORD is hidden or locked by a refusal, since a disabled button cannot take
// the keyboard. The focus then stays where Qt has put it.
void RecorderView::focusRecordButton()
{
    if (!recordButton_->isVisibleTo(this) || !recordButton_->isEnabled())
        return;
    recordButton_->setFocus(Qt::OtherFocusReason);
    window()->setAttribute(Qt::WA_KeyboardFocusChange);
    recordButton_->update();
}

bool RecorderView::eventFilter(QObject* watched, QEvent* event)
{
    // The focus the window's activation gives RECORD counts as a keyboard's:
    // Qt marks only Tab for the ring, and clears the mark before the focus
    // arrives.
    if (watched == recordButton_ && event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Other reasons pass unmarked: a mouse click on RECORD gives it the focus without a ring,
        // and Tab is marked by Qt itself.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::OtherFocusReason) {
            window()->setAttribute(Qt::WA_KeyboardFocusChange);
            recordButton_->update();
        }
    }
    // The event is only watched. The base class's answer goes back, so RECORD still receives its
    // focus event.
    return QWidget::eventFilter(watched, event);
}

// The panel has a fixed width, and this colour also fills the space beside and below it when the
// window is larger.
void RecorderView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
}
