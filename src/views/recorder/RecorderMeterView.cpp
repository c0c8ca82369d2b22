/*
 * Connects the audio service to the bars and the error line. Level, monitoring state and error
 * each have their own signal, so a new level touches the waveform alone and causes no other work.
 * In the other direction, showing and hiding the widget tell the service whether this meter needs
 * the level. The panel sets the recording flag and can silence the error line.
 */
#include "views/recorder/RecorderMeterView.h"

#include "services/audio/AudioRecorderService.h"
#include "views/recorder/WaveformView.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"

#include <QVBoxLayout>

RecorderMeterView::RecorderMeterView(AudioRecorderService& audioRecorder, bool isRecording, QWidget* parent)
    : QWidget(parent)
    , audioRecorder_(audioRecorder)
    , isRecording_(isRecording)
{
    setObjectName(QStringLiteral("recorderMeter"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    waveform_ = new WaveformView(audioRecorder_.audioLevel(), WaveformMode::idle, 60, this);
    auto* padded = new QHBoxLayout();
    padded->setContentsMargins(12, 0, 12, 0);
    padded->addWidget(waveform_);
    layout->addLayout(padded);

    error_ = new KitLabel(QString(), this);
    error_->setObjectName(QStringLiteral("monitoringError"));
    error_->setFont(Theme::font(11));
    error_->setColorProvider([](const QPalette&) { return Color::briselError(); });
    error_->setWordWrap(true);
    error_->setAlignment(Qt::AlignCenter);
    layout->addWidget(error_);

    // Both are read once by hand, since the signals report only later changes.
    updateError();
    updateMode();
    connect(&audioRecorder_, &AudioRecorderService::monitoringErrorChanged, this, &RecorderMeterView::updateError);
    connect(&audioRecorder_, &AudioRecorderService::isMonitoringChanged, this, &RecorderMeterView::updateMode);
    connect(&audioRecorder_, &AudioRecorderService::audioLevelChanged, this,
        [this] { waveform_->setLevel(audioRecorder_.audioLevel()); });
}

void RecorderMeterView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The meter passes itself as the key, and hideEvent() takes the request back with the same
    // one, so the two calls must stay paired.
    audioRecorder_.setLevelShown(this, true);
}

void RecorderMeterView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Also when the window is minimized (a spontaneous hide).
    audioRecorder_.setLevelShown(this, false);
}

void RecorderMeterView::setIsRecording(bool value)
{
    isRecording_ = value;
    updateMode();
}

void RecorderMeterView::setErrorSaidElsewhere(bool value)
{
    errorSaidElsewhere_ = value;
    updateError();
}

void RecorderMeterView::updateError()
{
    error_->setText(audioRecorder_.monitoringError());
    // The text is kept up to date even while silenced, so the line can return without waiting for
    // another signal.
    error_->setVisible(!errorSaidElsewhere_ && !audioRecorder_.monitoringError().isEmpty());
}

void RecorderMeterView::updateMode()
{
    // Recording is asked first and wins: with both recording and monitoring on, the bars show
    // recording. Preview needs monitoring without a recording, and idle is what remains.
    waveform_->setMode(isRecording_ ? WaveformMode::recording
            : audioRecorder_.isMonitoring() ? WaveformMode::preview
                                            : WaveformMode::idle);
}
