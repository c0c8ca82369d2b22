/*
 * Shows whether the recording runs or is paused and passes the two buttons' clicks on to AppState.
 * The bar keeps no paused flag of its own: a click only calls AppState, and its isPausedChanged
 * signal then brings refresh(), which sets the dot, the label and the pause button anew. The time
 * label reads the recording clock itself and takes no part in refresh().
 */
#include "views/mainwindow/RecordingBar.h"

#include "app/AppState.h"
#include "core/DurationFormatter.h"
#include "localization/LocalizationService.h"
#include "views/RecordingDurationText.h"
#include "views/mainwindow/PulsingDot.h"
#include "views/mainwindow/RecordingBarButton.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>

// The state label and the pause button start out empty; refresh() at the end of the constructor
// fills them for the current state.
RecordingBar::RecordingBar(AppState& state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , dot_(new PulsingDot(10, this))
    , stateLabel_(new KitLabel(QString(), this))
    , pauseResume_(new RecordingBarButton(QString(), QString(), this))
    , stop_(new RecordingBarButton(QStringLiteral("stop.fill"), localized("Stopp"), this))
{
    setObjectName(QStringLiteral("recordingBar"));
    dot_->setObjectName(QStringLiteral("recordingDot"));
    stateLabel_->setObjectName(QStringLiteral("recordingStateLabel"));
    stateLabel_->setFont(Theme::font(13, QFont::DemiBold));
    stateLabel_->setColorProvider([](const QPalette&) { return QColor(Qt::white); });

    auto* time = new RecordingDurationText(state_.recordingClock(), &DurationFormatter::hms, this);
    time->setObjectName(QStringLiteral("recordingTimeLabel"));
    QFont mono = Theme::font(13, QFont::Medium);
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    time->setFont(mono);
    time->setColorProvider([](const QPalette&) { return Theme::withOpacity(Qt::white, 0.9); });

    pauseResume_->setObjectName(QStringLiteral("pauseResumeButton"));
    stop_->setObjectName(QStringLiteral("stopButton"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    row->addWidget(dot_);
    row->addWidget(stateLabel_);
    row->addWidget(time);
    row->addStretch(1);
    row->addWidget(pauseResume_);
    row->addWidget(stop_);

    connect(pauseResume_, &QAbstractButton::clicked, this, [this] {
        // The state is read at the click, not taken from the button's title, so the call fits what
        // AppState holds at that moment.
        if (state_.isPaused())
            state_.resumeRecording();
        else
            state_.pauseRecording();
    });
    // Stopping finishes the file; the click returns at once and the stop runs
    // on the next turn of the event loop.
    connect(stop_, &QAbstractButton::clicked, this, [this] {
        // The queued call belongs to state_ and captures nothing of the bar, so it still runs if
        // the bar is gone by then.
        QPointer<AppState> state(&state_);
        QMetaObject::invokeMethod(&state_, [state] {
            if (state)
                state->stopRecording();
        }, Qt::QueuedConnection);
    });
    connect(&state_, &AppState::isPausedChanged, this, &RecordingBar::refresh);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    refresh();
}

// Both the dot and the background take their colour from here, which is why the dot needs its rim
// to stand out.
QColor RecordingBar::stateColor(bool paused)
{
    return paused ? Color::briselWarning() : Color::briselError();
}

QString RecordingBar::stateText(bool paused)
{
    return paused ? localized("Pausiert") : localized("Aufnahme läuft");
}

QString RecordingBar::pauseResumeTitle(bool paused)
{
    return paused ? localized("Fortsetzen") : localized("Pause");
}

QString RecordingBar::pauseResumeSymbol(bool paused)
{
    return paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill");
}

void RecordingBar::refresh()
{
    const bool paused = state_.isPaused();
    dot_->setColor(stateColor(paused));
    // A pause may last an hour: its dot stands still in the pause colour
    // rather than repaint ten times a second for a screen that shows nothing new.
    dot_->setPulsing(!paused);
    stateLabel_->setText(stateText(paused));
    pauseResume_->setSymbol(pauseResumeSymbol(paused));
    pauseResume_->setText(pauseResumeTitle(paused));
    // The button has a fixed size policy and its titles differ in length, so the layout has to ask
    // for sizeHint() again.
    pauseResume_->updateGeometry();
    // paintEvent() reads the paused state itself, so the background changes colour only with a
    // repaint.
    update();
}

void RecordingBar::paintEvent(QPaintEvent*)
{
    // A soft vertical gradient of the state colour: a little lighter at the top.
    const QColor base = stateColor(state_.isPaused());
    // The gradient spans the current height, from 12 percent brighter at the top to the plain
    // colour at the bottom.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, base.lighter(112));
    gradient.setColorAt(1, base);
    QPainter(this).fillRect(rect(), gradient);
}
