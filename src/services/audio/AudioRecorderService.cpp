#include "services/audio/AudioRecorderService.h"
#include "core/SettingsKeys.h"

#include "localization/LocalizationService.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/audio/AudioCapture.h"
#include "platform/audio/PulseDefaultSource.h"
#include "services/audio/CaptureThread.h"
#include "platform/AppLogger.h"
#include "platform/WritableOwnFile.h"
#include "core/TextRules.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <algorithm>
#include <cmath>

static constexpr auto kLogSource = "Halvora/AudioRecorderService";
// The marker beside an interrupted recording is empty.
static constexpr qint64 kMaxMarkerBytes = 4096;

AudioRecorderService::AudioRecorderService(QObject* parent)
    : QObject(parent)
    , tempDirectory_(Paths::dataDir())
{
    QDir().mkpath(tempDirectory_);
}

AudioRecorderService::~AudioRecorderService()
{
    // The captures end with their owners; a recording's file stays complete.
    delete meteringTimer_;
}

QString AudioRecorderService::monitorFile() const
{
    return tempDirectory_ + QStringLiteral("/monitor_temp.wav");
}

bool AudioRecorderService::isRecordingActive() const { return audioRecorder_ != nullptr; }

bool AudioRecorderService::isCapturing() const { return audioRecorder_ && audioRecorder_->openSucceeded(); }

qint64 AudioRecorderService::framesWritten() const { return audioRecorder_ ? audioRecorder_->framesWritten() : 0; }

qint64 AudioRecorderService::framesCaptured() const { return audioRecorder_ ? audioRecorder_->framesCaptured() : 0; }

int AudioRecorderService::recordingChannels()
{
    const qint64 c = UserDefaults::standard().intOr(SettingsKeys::audioChannels, 0);
    return c < 1 ? 2 : int(std::min<qint64>(c, 32));
}

void AudioRecorderService::startMonitoring()
{
    monitorWanted_ = true;
    if (!levelViews_.empty())
        openMonitor();
}

void AudioRecorderService::stopMonitoring()
{
    monitorWanted_ = false;
    closeMonitor();
}

void AudioRecorderService::setLevelShown(const QObject* view, bool shown)
{
    const auto it = std::find(levelViews_.begin(), levelViews_.end(), view);
    if (shown == (it != levelViews_.end()))
        return;
    if (shown) {
        levelViews_.push_back(view);
        connect(view, &QObject::destroyed, this, [this, view] { setLevelShown(view, false); });
        if (monitorWanted_ && !audioRecorder_)
            openMonitor();
        return;
    }
    disconnect(view, &QObject::destroyed, this, nullptr);
    levelViews_.erase(it);
    if (levelViews_.empty())
        closeMonitor();
}

void AudioRecorderService::openMonitor()
{
    if (isMonitoring_ || monitor_)
        return;
    // Earlier versions recorded the monitor into a file; one may be left over.
    QFile::remove(monitorFile());
    // The stream starts on the monitor's own thread: the window never waits
    // for the sound server, and the meter comes alive when the server answers.
    monitor_ = std::make_unique<CaptureThread>(QString(), 1, opener_);
    connect(monitor_.get(), &CaptureThread::started, this, [this](bool ok, const QString& germanError) {
        if (!ok) {
            monitor_.reset();
            // The capture layer speaks German source texts; the user reads them here.
            const QString error = localized(germanError);
            AppLogger::shared().error(QStringLiteral("Monitoring error: ") + error, kLogSource);
            soundServerMissing_ = germanError == AudioCapture::noServerText();
            setMonitoringError(error);
            return;
        }
        AppLogger::shared().info(QStringLiteral("Monitoring started: true, isRecording: true"), kLogSource);
        isMonitoring_ = true;
        emit isMonitoringChanged();
        soundServerMissing_ = false;
        setMonitoringError(QString());
        startMeteringTimer(nullptr);
    });
    monitor_->start();
}

void AudioRecorderService::closeMonitor()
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

void AudioRecorderService::startRecording(const std::optional<QString>& deviceID, StartDone done)
{
    // A monitor whose stream is still starting goes too, or it would report
    // as monitoring beside the recording.
    stopMonitoring();
    currentRecordingURL_ = tempDirectory_ + QStringLiteral("/temp_recording_")
        + TextRules::uuidString(QUuid::createUuid()) + QStringLiteral(".wav");
    CaptureThread::Opener open = opener_;
    if (deviceID) {
        // On the capture thread too: the server is asked before the file is made.
        open = [id = *deviceID, inner = opener_](AudioCapture& capture, const QString& path, int channels, QString* error) {
            PulseDefaultSource::set(id); // like the original: the answer is not examined
            return inner ? inner(capture, path, channels, error) : capture.start(path, channels, error);
        };
    }
    auto owned = std::make_unique<CaptureThread>(currentRecordingURL_, recordingChannels(), open);
    CaptureThread* capture = owned.get();
    connect(capture, &CaptureThread::started, this, [this, capture, done](bool ok, const QString& error) {
        if (ok) {
            done(std::nullopt);
            return;
        }
        // The capture layer speaks German source texts; the user reads them here.
        if (audioRecorder_.get() == capture) {
            delete meteringTimer_;
            meteringTimer_ = nullptr;
            // Inside its own signal: it goes once this has returned.
            audioRecorder_.release()->deleteLater();
        }
        done(RecorderError(RecorderError::Case::startFailed, localized(error)));
    });
    connect(capture, &CaptureThread::writeFailed, this, [this, capture](const QString& path) {
        AppLogger::shared().error(QStringLiteral("Recording write failed: ") + path, kLogSource);
        interrupt(capture, writeFailedText);
    });
    connect(capture, &CaptureThread::streamLost, this, [this, capture](const QString& reason) {
        AppLogger::shared().error(QStringLiteral("Recording input lost (%1): %2").arg(reason, capture->filePath()), kLogSource);
        interrupt(capture, inputLostText);
    });
    audioRecorder_ = std::move(owned);
    startMeteringTimer(capture);
    capture->start();
}

void AudioRecorderService::pauseRecording()
{
    if (!audioRecorder_)
        return;
    audioRecorder_->pause();
    // The meter holds while paused; its tick would only wake the
    // program to find nothing new.
    if (meteringTimer_)
        meteringTimer_->stop();
}

void AudioRecorderService::resumeRecording()
{
    if (!audioRecorder_)
        return;
    audioRecorder_->resume();
    // The input's silence is counted afresh: a pause is none.
    watchedFrames_ = -1;
    silentMs_ = 0;
    if (meteringTimer_ && !meteringTimer_->isActive())
        meteringTimer_->start(meterIntervalMs);
}

void AudioRecorderService::stopRecording(StopDone done)
{
    delete meteringTimer_;
    meteringTimer_ = nullptr;
    smoothedLevel_ = 0;
    setAudioLevel(0);
    if (!audioRecorder_) {
        done(StopOutcome());
        return;
    }
    std::unique_ptr<CaptureThread> owned = std::move(audioRecorder_);
    CaptureThread* capture = owned.get();
    const auto outcomeOf = [](const CaptureThread& c) {
        StopOutcome outcome;
        outcome.neverStarted = !c.openSucceeded();
        if (QFile::exists(c.filePath()))
            outcome.path = c.filePath();
        else
            outcome.error = RecorderError(outcome.neverStarted ? RecorderError::Case::noActiveRecording : RecorderError::Case::fileNotFound);
        return outcome;
    };
    if (capture->hasOpened()) {
        capture->stop();
        done(outcomeOf(*capture));
        return;
    }
    // The server has not answered the start yet: the recording ends once it
    // has, and what it captured by then is handed on like any other.
    connect(capture, &CaptureThread::stopped, this, [this, capture, done, outcomeOf] {
        const StopOutcome outcome = outcomeOf(*capture);
        for (auto it = ending_.begin(); it != ending_.end(); ++it) {
            if (it->get() == capture) {
                it->release()->deleteLater();
                ending_.erase(it);
                break;
            }
        }
        done(outcome);
    });
    ending_.push_back(std::move(owned));
    capture->stop();
}

const char* const AudioRecorderService::writeFailedText
    = "Die Aufnahme wurde gestoppt, weil die Datei nicht weiter geschrieben werden konnte (Speicher voll?). Das bisher Aufgenommene ist erhalten.";
const char* const AudioRecorderService::inputLostText
    = "Die Aufnahme wurde gestoppt, weil der Audio-Eingang nicht mehr verfügbar ist. Das bisher Aufgenommene ist erhalten.";

QString AudioRecorderService::brokenMarker(const QString& wavPath) { return wavPath + QStringLiteral(".broken"); }

QString AudioRecorderService::unsavedMarker(const QString& wavPath) { return wavPath + QStringLiteral(".unsaved"); }

void AudioRecorderService::markUnsaved(const QString& wavPath)
{
    // Through the door, as the broken marker: whatever stands at its name marks it as well.
    const QString markerPath = unsavedMarker(wavPath);
    const WritableOwnFile marker(markerPath, kMaxMarkerBytes);
    if (!marker.isOpen())
        AppLogger::shared().warning(QStringLiteral("Unsaved marker not written: %1: %2").arg(marker.problem(), markerPath), kLogSource);
}

void AudioRecorderService::interrupt(CaptureThread* capture, const char* text)
{
    // Marked first: should the process end before the stop, the recovery
    // still offers the file, however short it is.
    // Through the door: the marker is empty, and whatever else stands at its
    // name (a FIFO would hold this thread) marks the recording just as well.
    const QString markerPath = brokenMarker(capture->filePath());
    const WritableOwnFile marker(markerPath, kMaxMarkerBytes);
    if (!marker.isOpen())
        AppLogger::shared().warning(QStringLiteral("Broken marker not written: %1: %2").arg(marker.problem(), markerPath), kLogSource);
    if (audioRecorder_.get() == capture)
        emit recordingInterrupted(QString::fromUtf8(text));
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

void AudioRecorderService::startMeteringTimer(CaptureThread* capture)
{
    // One timer slot: replacing it drops the old timer, so at most one meter runs.
    delete meteringTimer_;
    metered_ = capture;
    watchedFrames_ = -1;
    silentMs_ = 0;
    meteringTimer_ = new ClockTimer(this);
    meteringTimer_->setOnFrames(true);
    connect(meteringTimer_, &ClockTimer::timeout, this, &AudioRecorderService::tick);
    meteringTimer_->start(meterIntervalMs);
    tick();
}

void AudioRecorderService::tick()
{
    if (metered_) {
        if (!metered_->isRunning()) {
            // A pause is no silence of the input.
            watchedFrames_ = -1;
            return;
        }
        watchInput(metered_);
        step(metered_->averagePowerDb());
    } else if (monitor_ && monitor_->isRunning()) {
        step(monitor_->averagePowerDb());
    }
}

void AudioRecorderService::step(float powerDb)
{
    // Each step is published: the level view moves its bars once per change.
    for (int i = 0; i < meterStepsPerTick; ++i) {
        smoothedLevel_ = smoothed(smoothedLevel_, powerDb);
        setAudioLevel(smoothedLevel_);
    }
}

void AudioRecorderService::watchInput(CaptureThread* capture)
{
    // Neither this Qt nor PulseAudio reliably reports a server that went away
    // or froze: the stream just delivers nothing more. Counted in ticks, so a
    // jump of the wall clock (a suspended machine) is no silence.
    if (!capture->openSucceeded() || audioRecorder_.get() != capture)
        return;
    const qint64 frames = capture->framesCaptured();
    if (frames != watchedFrames_) {
        watchedFrames_ = frames;
        silentMs_ = 0;
        return;
    }
    silentMs_ += meterIntervalMs;
    if (silentMs_ < inputSilenceLimitMs)
        return;
    watchedFrames_ = -1;
    silentMs_ = 0;
    AppLogger::shared().error(QStringLiteral("Recording input lost (no audio for %1 s): %2")
                                  .arg(inputSilenceLimitMs / 1000)
                                  .arg(capture->filePath()),
        kLogSource);
    // Not inside the meter's own tick: the stop that follows ends its timer.
    QMetaObject::invokeMethod(this, [this, guarded = QPointer<CaptureThread>(capture)] {
        if (guarded)
            interrupt(guarded, inputLostText);
    }, Qt::QueuedConnection);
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
