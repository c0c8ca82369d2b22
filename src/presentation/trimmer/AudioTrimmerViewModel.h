#pragma once

#include "presentation/trimmer/TrimPreviewPlayer.h"
#include "services/audio/MP3ConverterService.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

// The trimmer screen's state: the file's duration and waveform, the kept range
// with its exact tools, the playhead with the preview, zoom and the trim
// itself. It changes no stored data: the caller gets the cut as a new whole
// file (beside the original when it replaces it) and decides what it becomes.
// A cancel, or the screen's end, stops the trim and removes its cut. Main
// thread only.
class AudioTrimmerViewModel : public QObject {
    Q_OBJECT
public:
    enum class TrimBound { start, end };
    Q_ENUM(TrimBound)

    using TrimComplete = std::function<void(const QString& url, double seconds)>;
    // Why the trim must not start now; nothing when it may.
    using StartCheck = std::function<std::optional<QString>()>;

    AudioTrimmerViewModel(QString audioURL, bool replaceOriginal, TrimComplete onTrimComplete,
        std::function<void()> onCancel = {}, QObject* parent = nullptr);
    ~AudioTrimmerViewModel() override;

    QString audioURL() const { return audioURL_; }
    bool replaceOriginal() const { return replaceOriginal_; }
    double duration() const { return duration_; }
    double startTime() const { return startTime_; }
    double endTime() const { return endTime_; }
    double currentTime() const { return currentTime_; }
    bool isTrimming() const { return isTrimming_; }
    double trimProgress() const { return trimProgress_; }
    // What went wrong with the file or the trim, else why the trim was
    // refused where it started.
    std::optional<QString> errorMessage() const { return errorMessage_ ? errorMessage_ : startRefusal_; }
    const QVector<float>& waveformSamples() const { return waveformSamples_; }
    bool isLoadingWaveform() const { return isLoadingWaveform_; }
    double waveformProgress() const { return waveformProgress_; }
    double zoomLevel() const { return zoomLevel_; }
    TrimBound activeBound() const { return activeBound_; }
    TrimPreviewPlayer& previewPlayer() { return previewPlayer_; }
    bool isPlaying() const { return previewPlayer_.isPlaying(); }
    bool isValidRange() const { return isValidRange(startTime_, endTime_, duration_); }
    // The waveform card stays while loading and disappears under a message
    // about the file or the trim; a refused start leaves it.
    bool showsWaveformCard() const { return isLoadingWaveform_ || !errorMessage_; }
    bool canTrim() const { return isValidRange() && !isTrimming_; }

    // What the screen does when it cannot be dismissed by its caller's cancel.
    void setDismissAction(std::function<void()> dismiss) { dismiss_ = std::move(dismiss); }
    // Asked where the trim starts: the caller's file may have become one
    // that must not change while the screen was open.
    void setStartCheck(StartCheck check) { startCheck_ = std::move(check); }

    // The first showing reads the duration, then the waveform, and loads the preview.
    void appear();
    void disappear();

    void setStartTime(double t);
    void setEndTime(double t);
    void seekTo(double time);
    void togglePlayback();
    void keepFromPlayhead();
    void keepUntilPlayhead();
    void setActiveBound(TrimBound bound);
    void nudgeActiveBound(double seconds);
    void setZoomLevel(double level);
    void zoomIn();
    void zoomOut();
    void performTrim();
    void cancel();

    // Rules of the screen.
    static int sampleCount(double duration);
    static bool isValidRange(double startTime, double endTime, double duration);
    static double keptFromPlayhead(double currentTime, double endTime);
    static double keptUntilPlayhead(double currentTime, double duration, double startTime);
    static double nudgedStart(double startTime, double step, double endTime);
    static double nudgedEnd(double endTime, double step, double startTime, double duration);
    static double zoomedIn(double level);
    static double zoomedOut(double level);
    static QString zoomText(double level);
    static QString waveformLoadingText(double progress);
    static QVector<float> placeholderSamples(int count);

    static constexpr double minZoom = 1;
    static constexpr double maxZoom = 20;

signals:
    void changed();
    void currentTimeChanged();

private:
    void loadAudioDuration();
    void loadWaveform();
    void setCurrentTime(double t);
    void stopTrim();

    const QString audioURL_;
    const bool replaceOriginal_;
    const TrimComplete onTrimComplete_;
    const std::function<void()> onCancel_;
    std::function<void()> dismiss_;
    StartCheck startCheck_;
    MP3ConverterService converterService_;
    QPointer<FFmpegRunner> trimRunner_;
    // Raised by a cancel: a trim that ends after it is not handed on.
    std::shared_ptr<bool> trimStopped_;
    TrimPreviewPlayer previewPlayer_;

    double duration_ = 0;
    double startTime_ = 0;
    double endTime_ = 0;
    double currentTime_ = 0;
    bool isTrimming_ = false;
    double trimProgress_ = 0;
    std::optional<QString> errorMessage_;
    std::optional<QString> startRefusal_;
    QVector<float> waveformSamples_;
    bool isLoadingWaveform_ = true;
    double waveformProgress_ = 0;
    double zoomLevel_ = 1;
    TrimBound activeBound_ = TrimBound::end;
    bool appeared_ = false;
    bool playWhenLoaded_ = false;
};
