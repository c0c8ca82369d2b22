#pragma once

#include <QString>

// Failures of AudioRecorderService. The descriptions are the recorder's own
// German texts; startFailed carries the capture's message unchanged.
class RecorderError {
public:
    enum class Case { noActiveRecording, fileNotFound, permissionDenied, startFailed };

    RecorderError(Case c, QString detail = {})
        : case_(c)
        , detail_(std::move(detail))
    {
    }
    Case kind() const { return case_; }
    QString description() const;

private:
    Case case_;
    QString detail_;
};
