#pragma once

#include <QString>

// Failure of an ffmpeg run. ffmpegFailed, outputFileMissing and userCancelled
// are the converter's own cases; launchFailed (ffmpeg missing or not
// startable), cancelled (the caller cancelled) and fileError (moving or reading
// a file) carry the system's message. diskFull and outputIncomplete refuse a
// product that ffmpeg called finished but that does not hold the whole sound:
// the source it came from is then left as it was. folderNotWritable (detail:
// the folder) is found before ffmpeg starts; the source stays as well.
class ConverterError {
public:
    enum class Case { ffmpegFailed, outputFileMissing, userCancelled, launchFailed, cancelled, fileError, diskFull,
        outputIncomplete, folderNotWritable, copyNotWritten };

    ConverterError(Case c, QString detail = {})
        : case_(c)
        , detail_(std::move(detail))
    {
    }
    // A product that decodes to `decoded` seconds where `expected` were due.
    static ConverterError incomplete(double decoded, double expected);

    Case kind() const { return case_; }
    QString detail() const { return detail_; }
    QString description() const;

private:
    Case case_;
    QString detail_;
    double decoded_ = 0;
    double expected_ = 0;
};
