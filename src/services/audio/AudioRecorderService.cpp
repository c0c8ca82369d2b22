#include "services/audio/AudioRecorderService.h"
#include "core/SettingsKeys.h"

#include "localization/LocalizationService.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/audio/AudioCapture.h"
#include "platform/audio/PulseDefaultSource.h"
#include "services/audio/LevelMonitor.h"
#include "platform/AppLogger.h"
#include "core/TextRules.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cmath>

static constexpr auto kLogSource = "Halvora/AudioRecorderService";

AudioRecorderService::AudioRecorderService(QObject* parent)
    : QObject(parent)
    , tempDirectory_(Paths::dataDir())
{
    QDir().mkpath(tempDirectory_);
}

AudioRecorderService::~AudioRecorderService()
{
    delete meteringTimer_;
    if (audioRecorder_)
        audioRecorder_->stop();
}

QString AudioRecorderService::monitorFile() const
{
    return tempDirectory_ + QStringLiteral("/monitor_temp.wav");
}

bool AudioRecorderService::isRecordingActive() const { return audioRecorder_ != nullptr; }

AudioCapture* AudioRecorderService::activeCapture() const { return metered_; }

int AudioRecorderService::recordingChannels()
{
    const qint64 c = UserDefaults::standard().intOr(SettingsKeys::audioChannels, 0);
    return c < 1 ? 2 : int(std::min<qint64>(c, 32));
}

void AudioRecorderService::startMonitoring()
{
    if (isMonitoring_ || monitor_)
        return;
    // Earlier versions recorded the monitor into a file; one may be left over.
    QFile::remove(monitorFile());
    // The stream starts on the monitor's own thread: the window never waits
    // for the sound server, and the meter comes alive when the server answers.
    monitor_ = std::make_unique<LevelMonitor>();
    connect(monitor_.get(), &LevelMonitor::started, this, [this](bool ok, const QString& germanError) {
        if (!ok) {
            monitor_.reset();
            // The capture layer speaks German source texts; the user reads them here.
            const QString error = localized(germanError);
            AppLogger::shared().error(QStringLiteral("Monitoring error: ") + error, kLogSource);
            setMonitoringError(QStringLiteral("Monitoring-Fehler: ") + error);
            return;
        }
        AppLogger::shared().info(QStringLiteral("Monitoring started: true, isRecording: true"), kLogSource);
        isMonitoring_ = true;
        emit isMonitoringChanged();
        setMonitoringError(QString());
        startMeteringTimer(nullptr);
    });
    monitor_->start();
}

void AudioRecorderService::stopMonitoring()
{
    if (!isMonitoring_ && !monitor_)
        return;
    if (!audioRecorder_) {
        delete meteringTimer_;
        meteringTimer_ = nullptr;
    }
    monitor_.reset();
    QFile::remove(monitorFile());
    if (!isMonitoring_)
        return;
    isMonitoring_ = false;
    emit isMonitoringChanged();
    smoothedLevel_ = 0;
    setAudioLevel(0);
}

std::optional<RecorderError> AudioRecorderService::startRecording(const std::optional<QString>& deviceID)
{
    if (isMonitoring_)
        stopMonitoring();
    if (deviceID)
        PulseDefaultSource::set(*deviceID); // like the original: the answer is not examined
    currentRecordingURL_ = tempDirectory_ + QStringLiteral("/temp_recording_")
        + TextRules::uuidString(QUuid::createUuid()) + QStringLiteral(".wav");
    auto capture = std::make_unique<AudioCapture>();
    QString error;
    if (!capture->start(currentRecordingURL_, recordingChannels(), &error))
        return RecorderError(RecorderError::Case::startFailed, localized(error));
    connect(capture.get(), &AudioCapture::writeFailed, this, [this](const QString& path) {
        AppLogger::shared().error(QStringLiteral("Recording write failed: ") + path, kLogSource);
        interrupt(writeFailedText);
    });
    connect(capture.get(), &AudioCapture::streamLost, this, [this](const QString& reason) {
        AppLogger::shared().error(QStringLiteral("Recording input lost (%1): %2").arg(reason, currentRecordingURL_), kLogSource);
        interrupt(inputLostText);
    });
    audioRecorder_ = std::move(capture);
    startMeteringTimer(audioRecorder_.get());
    return std::nullopt;
}

void AudioRecorderService::pauseRecording()
{
    if (audioRecorder_)
        audioRecorder_->pause();
}

void AudioRecorderService::resumeRecording()
{
    if (audioRecorder_)
        audioRecorder_->resume();
}

std::optional<QString> AudioRecorderService::stopRecording(RecorderError* error)
{
    delete meteringTimer_;
    meteringTimer_ = nullptr;
    smoothedLevel_ = 0;
    setAudioLevel(0);
    if (!audioRecorder_ || currentRecordingURL_.isEmpty()) {
        if (error)
            *error = RecorderError(RecorderError::Case::noActiveRecording);
        return std::nullopt;
    }
    audioRecorder_->stop();
    audioRecorder_.reset();
    if (QFile::exists(currentRecordingURL_))
        return currentRecordingURL_;
    if (error)
        *error = RecorderError(RecorderError::Case::fileNotFound);
    return std::nullopt;
}

const char* const AudioRecorderService::writeFailedText
    = "Die Aufnahme wurde gestoppt, weil die Datei nicht weiter geschrieben werden konnte (Speicher voll?). Das bisher Aufgenommene ist erhalten.";
const char* const AudioRecorderService::inputLostText
    = "Die Aufnahme wurde gestoppt, weil der Audio-Eingang nicht mehr verfügbar ist. Das bisher Aufgenommene ist erhalten.";

QString AudioRecorderService::brokenMarker(const QString& wavPath) { return wavPath + QStringLiteral(".broken"); }

void AudioRecorderService::interrupt(const char* text)
{
    // Marked first: should the process end before the stop, the recovery
    // still offers the file, however short it is.
    QFile marker(brokenMarker(currentRecordingURL_));
    if (marker.open(QIODevice::WriteOnly))
        marker.close();
    // Queued: the capture is inside its own read when it reports.
    QMetaObject::invokeMethod(this, [this, text] {
        if (audioRecorder_)
            emit recordingInterrupted(QString::fromUtf8(text));
    }, Qt::QueuedConnection);
}

float AudioRecorderService::smoothed(float previous, float powerDb)
{
    float n = (powerDb + 60.0f) / 60.0f;
    if (std::isnan(n) || !(n < 1.0f))
        n = 1.0f;
    else if (n < 0.0f)
        n = 0.0f;
    return previous * (1.0f - smoothingFactor) + n * smoothingFactor;
}

void AudioRecorderService::startMeteringTimer(AudioCapture* capture)
{
    // One timer slot: replacing it drops the old timer, so at most one meter runs.
    delete meteringTimer_;
    metered_ = capture;
    meteringTimer_ = new ClockTimer(this);
    connect(meteringTimer_, &ClockTimer::timeout, this, &AudioRecorderService::tick);
    meteringTimer_->start(meterIntervalMs);
    tick();
}

void AudioRecorderService::tick()
{
    if (metered_) {
        if (!metered_->isRecording())
            return;
        smoothedLevel_ = smoothed(smoothedLevel_, metered_->averagePowerDb());
    } else if (monitor_ && monitor_->isRunning()) {
        smoothedLevel_ = smoothed(smoothedLevel_, monitor_->averagePowerDb());
    } else {
        return;
    }
    setAudioLevel(smoothedLevel_);
}

void AudioRecorderService::setAudioLevel(float level)
{
    audioLevel_ = level;
    emit audioLevelChanged();
}

void AudioRecorderService::setMonitoringError(const QString& error)
{
    if (monitoringError_ == error)
        return;
    monitoringError_ = error;
    emit monitoringErrorChanged();
}
