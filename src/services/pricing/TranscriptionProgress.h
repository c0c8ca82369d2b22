#pragma once

#include <QMetaType>
#include <QtGlobal>

// How far one cloud transcription has come, as the job driver reports it.
struct TranscriptionProgress {
    enum class Case { uploading, retrying, queued, transcribing, complete };

    Case kind = Case::queued;
    // uploading: bytes sent and bytes in all; retrying: attempt and maxAttempts.
    qint64 first = 0;
    qint64 second = 0;

    static TranscriptionProgress uploading(qint64 bytesUploaded, qint64 totalBytes)
    {
        return {Case::uploading, bytesUploaded, totalBytes};
    }
    static TranscriptionProgress retrying(int attempt, int maxAttempts) { return {Case::retrying, attempt, maxAttempts}; }
    static TranscriptionProgress queued() { return {Case::queued, 0, 0}; }
    static TranscriptionProgress transcribing() { return {Case::transcribing, 0, 0}; }
    static TranscriptionProgress complete() { return {Case::complete, 0, 0}; }

    qint64 bytesUploaded() const { return first; }
    qint64 totalBytes() const { return second; }
    int attempt() const { return int(first); }
    int maxAttempts() const { return int(second); }

    bool operator==(const TranscriptionProgress& o) const
    {
        return kind == o.kind && first == o.first && second == o.second;
    }
};

Q_DECLARE_METATYPE(TranscriptionProgress)
