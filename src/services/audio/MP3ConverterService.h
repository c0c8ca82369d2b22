#pragma once

#include "services/audio/ConverterError.h"
#include "platform/FreeFileName.h"
#include "services/audio/FFmpegRunner.h"

#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// Every ffmpeg conversion of a file: the MP3 of a finished recording, the
// compressed copy for upload, a single-stream copy of unusual formats and
// trimming. Results
// arrive on the main thread; temporary outputs go to the private temporary
// folder.
class MP3ConverterService {
public:
    using Progress = FFmpegRunner::Progress;
    using Completion = FFmpegRunner::Completion;
    using PathCompletion = std::function<void(std::optional<QString> path, std::optional<ConverterError> error)>;

    MP3ConverterService() = default;

    // A free "<name>.mp3" (or "<name> (n).mp3") in the recordings folder:
    // no file stands there, and it is not `reserved` (a meeting names it,
    // whose MP3 is still written or never was). Nothing is made there:
    // nothing stands under a recording's name before its MP3 is whole; the
    // record that names it is what holds it.
    QString getAutoSaveURL(const QString& suggestedFilename, const FreeFileName::Reserved& reserved = {}) const;

    using NameTaken = std::function<void(const QString& path)>;
    // The whole MP3 takes `to` by one rename that replaces nothing, or the
    // first free "<name> (n).mp3" (not `reserved` either) when a file came to
    // stand there (two saves of one title); `took` hears the name before
    // `done`. Cancel through the returned runner; the result is then
    // ConverterError::cancelled.
    QPointer<FFmpegRunner> convert(const QString& wavURL, const QString& to, Progress progress, Completion done,
        NameTaken took = {}, FreeFileName::Reserved reserved = {}) const;
    // Cancel through the returned runner; the copy is then removed and the result is ConverterError::cancelled.
    QPointer<FFmpegRunner> compressForUpload(const QString& sourceURL, Progress progress, PathCompletion done) const;
    // A stream copy (RestatedCopy) of a file whose header claims more than it
    // holds, in the temporary folder under a name of its own; cancelled like
    // the compression.
    QPointer<FFmpegRunner> restateForUpload(const QString& sourceURL, PathCompletion done) const;
    // The copy an import takes in place of its file, in a folder of its own
    // in the temporary folder that carries the file's mark (MeetingAudio::
    // scratchInTemp), named as the file with the extension of the copy's
    // container: its sound in one stream, every track of it mixed, copied
    // without decoding where its codec is taken as it is, else encoded anew
    // as AAC in an ".m4a" (SingleStreamPlan). Cancel through the returned
    // runner; the copy is then removed and the result is ConverterError::cancelled.
    QPointer<FFmpegRunner> convertToStandardFormat(const QString& inputURL, PathCompletion done) const;
    // The same copy in a folder of the caller's (created private when missing),
    // for callers that must keep copies of same-named inputs apart.
    QPointer<FFmpegRunner> convertToStandardFormat(const QString& inputURL, const QString& outputDirectory, PathCompletion done) const;
    // The part kept, as a new whole file: in place beside the original (the
    // caller puts it there with MeetingAudio::replace, or discards it), else
    // in the temporary folder. Neither replaces anything. Cancel through the
    // returned runner; the cut is then removed and the result is cancelled.
    QPointer<FFmpegRunner> trimAudio(const QString& inputURL, double startTime, double endTime, bool replaceOriginal,
        Progress onProgress, PathCompletion done) const;

    static bool shouldOfferCompression(const QString& url);
    static qint64 fileSize(const QString& url);
    static const QSet<QString>& standardExtensions();
    static QString formatTimeForFFmpeg(double seconds);
    // The recordings folder: "recording.defaultFolderPath" when it exists, else ~/Documents/Halvora.
    static QString defaultDirectory();
    static QString fallbackDirectory();

    // Argument lists, exposed for tests.
    static QStringList conversionArguments(const QString& source, const QString& target, bool withProgress);
    static QStringList trimArguments(const QString& input, double startTime, double endTime, const QString& output);

private:
    // Makes the copy's file for its extension; nothing (errno says why) where none can be made.
    using MakeOutput = std::function<std::optional<QString>(const QString& extension)>;
    // The copy as the file's sound streams ask for (SingleStreamPlan), told
    // off the main thread, into the new, empty file `makeOutput` makes for
    // it; none made is a failure.
    QPointer<FFmpegRunner> convertPlanned(const QString& inputURL, MakeOutput makeOutput, PathCompletion done) const;
};
