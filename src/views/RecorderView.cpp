/*
 * Lays out a column with the running time, the recording buttons and the last error. A click only
 * calls into AppState and changes no widget itself. The signals of the state and of its recording
 * clock all lead to one refresh, which reads the current values again and sets whatever can change
 * on screen.
 */
#include "views/RecorderView.h"

#include "app/AppState.h"
#include "app/RecordingClock.h"
#include "localization/LocalizationService.h"

#include <QLabel>
#include <QPushButton>
#include <QSizePolicy>
#include <QVBoxLayout>

namespace {
// Drops the fraction and lets the hours grow past two digits: 3725.9 gives 01:02:05, and 360000
// gives 100:00:00.
QString hms(double seconds)
{
    const qint64 s = qint64(seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}
}

RecorderView::RecorderView(AppState& state, bool isSheet, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , isSheet_(isSheet)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    time_ = new QLabel(this);
    time_->setObjectName(QStringLiteral("recordingTime"));
    time_->setAlignment(Qt::AlignCenter);
    QFont f = time_->font();
    f.setPixelSize(28);
    time_->setFont(f);
    layout->addWidget(time_);

    start_ = new QPushButton(localized("Aufnahme starten"), this);
    start_->setObjectName(QStringLiteral("startButton"));
    // Has no text yet, because refresh picks the label from the paused state.
    pause_ = new QPushButton(this);
    pause_->setObjectName(QStringLiteral("pauseButton"));
    stop_ = new QPushButton(localized("Aufnahme stoppen"), this);
    stop_->setObjectName(QStringLiteral("stopButton"));
    layout->addWidget(start_);
    layout->addWidget(pause_);
    layout->addWidget(stop_);

    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("lastError"));
    // With the default format QLabel would guess, and could render a message that looks like
    // markup as rich text.
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    layout->addWidget(error_);
    layout->addStretch(1);

    connect(start_, &QPushButton::clicked, &state_, &AppState::startRecording);
    // The paused state is read at the moment of the click, so one button serves both directions.
    connect(pause_, &QPushButton::clicked, this, [this] {
        if (state_.isPaused())
            state_.resumeRecording();
        else
            state_.pauseRecording();
    });
    connect(stop_, &QPushButton::clicked, &state_, &AppState::stopRecording);
    connect(&state_, &AppState::isRecordingChanged, this, &RecorderView::refresh);
    connect(&state_, &AppState::isPausedChanged, this, &RecorderView::refresh);
    connect(&state_, &AppState::lastErrorChanged, this, &RecorderView::refresh);
    connect(&state_.recordingClock(), &RecordingClock::durationChanged, this, &RecorderView::refresh);
    // The signals report only later changes, so the first values have to be fetched here.
    refresh();
}

void RecorderView::refresh()
{
    time_->setText(hms(state_.recordingClock().duration()));
    start_->setVisible(!state_.isRecording());
    pause_->setVisible(state_.isRecording());
    stop_->setVisible(state_.isRecording());
    pause_->setText(state_.isPaused() ? localized("Fortsetzen") : localized("Pausieren"));
    error_->setText(state_.lastError().value_or(QString()));
    error_->setVisible(state_.lastError().has_value());
}
