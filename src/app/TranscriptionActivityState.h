#pragma once

#include <QObject>
#include <QUuid>
#include <QVariant>

#include <optional>

// Progress that changes many times a second, kept apart from AppState so that
// only the views showing it are refreshed.
class TranscriptionActivityState : public QObject {
    Q_OBJECT
public:
    explicit TranscriptionActivityState(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    // The job driver's progress value (TranscriptionProgress); absent while no job runs.
    const QVariant& progress() const { return progress_; }
    void setProgress(const QVariant& value)
    {
        if (progress_ == value)
            return;
        progress_ = value;
        emit progressChanged();
    }

    std::optional<double> convertProgress() const { return convertProgress_; }
    void setConvertProgress(std::optional<double> value)
    {
        if (convertProgress_ == value)
            return;
        convertProgress_ = value;
        emit convertProgressChanged();
    }

    std::optional<QUuid> convertingTranscriptionID() const { return convertingTranscriptionID_; }
    void setConvertingTranscriptionID(std::optional<QUuid> value)
    {
        if (convertingTranscriptionID_ == value)
            return;
        convertingTranscriptionID_ = value;
        emit convertingTranscriptionIDChanged();
    }

signals:
    void progressChanged();
    void convertProgressChanged();
    void convertingTranscriptionIDChanged();

private:
    QVariant progress_;
    std::optional<double> convertProgress_;
    std::optional<QUuid> convertingTranscriptionID_;
};
