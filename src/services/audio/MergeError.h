#pragma once

#include <QString>

// Failure of an audio merge. fileError carries the system's message when the
// concat list could not be written; cancelled: the caller gave up on it.
class MergeError {
public:
    enum class Case { mergeProcessFailed, ffmpegNotFound, noFilesProvided, outputDirectoryNotAccessible, fileError, cancelled };

    MergeError(Case c, QString detail = {})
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
