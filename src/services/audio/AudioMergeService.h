#pragma once

#include "services/audio/MergeError.h"
#include "services/audio/MergeProgress.h"
#include "platform/WorkStop.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Joins audio files, in order, into one MP3 with ffmpeg's concat filter and
// reports position, total length and speed while ffmpeg works. Progress and
// the result arrive on the main thread.
class AudioMergeService {
public:
    using Progress = std::function<void(const MergeProgress&)>;
    using Completion = std::function<void(std::optional<QString> output, std::optional<MergeError> error)>;
    using Locator = std::function<QString()>;

    // locateFFmpeg answers where ffmpeg is for each merge (FFmpegLocator's
    // lookup unless given); a path that does not exist counts as not found.
    explicit AudioMergeService(Locator locateFFmpeg = {});

    // A file's playing time off the main thread: nothing when it cannot be
    // read or is not a positive finite number (logged as a warning).
    static QFuture<std::optional<double>> getAudioDuration(const QString& url);

    // Reads a merge's error output: keeps all of it, and reports the newest
    // position of each chunk.
    class ProgressParser {
    public:
        ProgressParser(double totalDuration, Progress onProgress);
        void handleData(const QByteArray& data);
        std::optional<MergeProgress> parseLine(const QString& line) const;
        QString errorOutput() const { return errorOutput_; }
        QString buffer() const { return buffer_; }

    private:
        QString buffer_;
        QString errorOutput_;
        double totalDuration_;
        Progress onProgress_;
    };

    // The output is "<outputDirectory>/<outputName>.mp3", or the first free
    // "<outputName> (n).mp3" where a file stands there or a meeting holds
    // the name: a merge replaces no file. Only a whole result takes the name,
    // once ffmpeg has succeeded; `done` hears the name taken. Raising `stop`
    // ends the merge: ffmpeg is ended, its partial output removed, and the
    // merge ends as MergeError::cancelled.
    void mergeAudioFiles(const QStringList& inputs, const QString& outputName, const QString& outputDirectory,
        Progress onProgress, Completion done, WorkStopPtr stop = WorkStop::create()) const;

    // ffmpeg's arguments: the inputs joined in order, encoded to MP3 into `output`.
    static QStringList mergeArguments(const QStringList& inputs, const QString& output);

private:
    Locator locateFFmpeg_;
};
