#pragma once

#include <QString>

// Failure of an ffmpeg run. ffmpegFailed, outputFileMissing and userCancelled
// are the converter's own cases; launchFailed (ffmpeg missing or not
// startable), cancelled (the caller cancelled) and fileError (moving or reading
// a file) carry the system's message.
class ConverterError {
public:
    enum class Case { ffmpegFailed, outputFileMissing, userCancelled, launchFailed, cancelled, fileError };

    ConverterError(Case c, QString detail = {})
        : case_(c)
        , detail_(std::move(detail))
    {
    }
    Case kind() const { return case_; }
    QString detail() const { return detail_; }
    QString description() const;

private:
    Case case_;
    QString detail_;
};
