#pragma once

#include "platform/WorkStop.h"
#include "presentation/merge/AudioFileListModel.h"
#include "services/audio/AudioImportCheck.h"
#include "services/audio/AudioMergeService.h"

#include <QDate>
#include <QMap>
#include <QPointer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The audio merge tool's state and what the screen does with it: files added
// (unusual formats converted first), ordered and removed, the output name, the
// merge into the Downloads folder with its progress, and the hand-over of the
// result to the import form. The main window keeps one for its lifetime, so
// all of it survives leaving the section. Main thread only.
class FFmpegRunner;

class AudioMergeViewModel : public QObject {
    Q_OBJECT
public:
    explicit AudioMergeViewModel(AudioMergeService service = AudioMergeService(), QObject* parent = nullptr);
    ~AudioMergeViewModel() override;

    AudioFileListModel& audioFiles() { return files_; }
    const AudioFileListModel& audioFiles() const { return files_; }
    QString outputFileName() const { return outputFileName_; }
    void setOutputFileName(const QString& name);
    bool autoStartTranscription() const { return autoStartTranscription_; }
    void setAutoStartTranscription(bool on);
    bool isMerging() const { return isMerging_; }
    // While files of unusual formats are converted before they join the list.
    bool isConverting() const { return !conversions_.isEmpty(); }
    // Gives up on the running conversions: ffmpeg ends, their copies go, and
    // the files are not added (nor named as failed).
    void cancelConversions();
    // The merge's own failure, or the files of the latest additions that
    // cannot be joined, one line each.
    std::optional<QString> mergeError() const;
    void clearMergeError();
    std::optional<QString> mergeSuccess() const { return mergeSuccess_; }
    bool isDropTargeted() const { return isDropTargeted_; }
    void setDropTargeted(bool on);
    bool showImportSheet() const { return showImportSheet_; }
    void setShowImportSheet(bool on);
    std::optional<QString> mergedFileURL() const { return mergedFileURL_; }
    double mergeProgress() const { return mergeProgress_; }
    double mergeCurrentTime() const { return mergeCurrentTime_; }
    double mergeTotalDuration() const { return mergeTotalDuration_; }
    double mergeSpeed() const { return mergeSpeed_; }

    double totalDuration() const { return files_.totalDuration(); }
    bool showsFileList() const { return !files_.items().isEmpty(); }
    bool showsMergeButton() const { return files_.items().size() >= 2; }
    // Once every file has passed its check.
    bool canMerge() const { return !isMerging_ && !outputFileName_.isEmpty() && files_.allMeasured(); }
    std::optional<double> mergeEstimatedTimeRemaining() const
    {
        return estimatedTimeRemaining(mergeCurrentTime_, mergeTotalDuration_, mergeSpeed_);
    }

    // Local file paths, in the order given.
    void addFiles(const QStringList& urls);
    // `layers`: Layers::copy for a file whose check's copy is its conversion.
    void loadDuration(const QString& url, AudioImportCheck::Layers layers = AudioImportCheck::Layers::single);
    void suggestOutputFileName();
    void moveFile(int from, int to);
    void removeFile(int at);
    void performMerge();
    // Gives up on the running merge: ffmpeg ends, nothing is written, and no
    // error is shown; the files stay listed for another try.
    void cancelMerge();

    static bool isStandardExtension(const QString& url);
    // From the first file's name: "Workshop-<date>-komplett", "Meeting-<date>-komplett" or "Audio-<date>-merged".
    static QString suggestedOutputName(const QString& firstUrl, const QDate& today);
    static std::optional<double> estimatedTimeRemaining(double currentTime, double totalDuration, double speed);
    static QString formatETALocalized(double seconds);
    // "42 %": the fraction as a whole percentage, halves rounded away from zero.
    static QString percentText(double progress);
    // Where the converted copy of `input` goes: a folder of its own per input
    // file, so "talk.opus" and "talk.wma" never share a copy while the copy
    // keeps the input's base name.
    static QString conversionFolder(const QString& input);
    // How long after a merge the import form opens.
    static constexpr qint64 importSheetDelayMs = 500;

signals:
    void changed();

private:
    void appendFile(const QString& url, AudioImportCheck::Layers layers = AudioImportCheck::Layers::single);
    // Lets go of the single-stream copy made for the item, where one was.
    void dropSource(const AudioFileItem& item);
    // A check's answer for the row of `url`: its length and copy, or its refusal.
    void applyMeasurement(const QString& url, const AudioImportCheck::Measurement& measured);
    void applyProgress(const MergeProgress& p);
    void finishMerge(const std::optional<QString>& output, const std::optional<MergeError>& error);
    // The merged file passes the import check before the form is offered:
    // the merge still counts as running until the check has answered.
    void handOver(const QString& output);

    AudioMergeService service_;
    AudioFileListModel files_;
    QString outputFileName_;
    bool autoStartTranscription_ = true;
    bool isMerging_ = false;
    std::optional<QString> mergeError_;
    // The files of the latest additions that cannot be joined; no problem:
    // the conversion failed.
    struct Refusal {
        QString url;
        std::optional<AudioImportCheck::Problem> problem;
    };
    QList<Refusal> refusals_;
    std::optional<QString> mergeSuccess_;
    bool isDropTargeted_ = false;
    bool showImportSheet_ = false;
    std::optional<QString> mergedFileURL_;
    double mergeProgress_ = 0;
    double mergeCurrentTime_ = 0;
    double mergeTotalDuration_ = 0;
    double mergeSpeed_ = 0;
    quint64 importTimer_ = 0;
    int mergeGeneration_ = 0;
    WorkStopPtr mergeStop_;
    // Ends every check still running when the window closes.
    WorkStopPtr checksStop_ = WorkStop::create();
    // The copies the running merge reads, and the rows let go of meanwhile,
    // whose copies go when the merge ends.
    struct MergeHold {
        QStringList reading;
        QList<AudioFileItem> dropped;
    };
    std::shared_ptr<MergeHold> mergeHold_;
    QMap<int, QPointer<FFmpegRunner>> conversions_;
    int nextConversion_ = 0;
};
