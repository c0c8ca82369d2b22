#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Answer records of the transcription upload and job endpoints.

struct TranscriptionStartResponse {
    QString jobId;
};

struct TranscriptionStatusResponse {
    QString status;
    std::optional<QString> error;
};

struct CloudUtterance {
    QString speaker;
    QString text;
    double start = 0;
    double end = 0;
};

struct TranscriptionResultResponse {
    QString text;
    QList<CloudUtterance> utterances;
    double duration = 0;
    QStringList detectedSpeakers;
    std::optional<QString> language;
    qint64 costCents = 0;
    // Absent when the backend sent none: the shown balance must then stay as it is.
    std::optional<qint64> newBalanceCents;
    std::optional<QHash<QString, QString>> speakerMapping;
};

// Where the signed upload goes and what the job is started with.
struct NativeUploadTarget {
    QString audioPath;
    QString uploadURL;
};

struct UploadConfig {
    QString uploadURL;
    QString uploadKey;
};
