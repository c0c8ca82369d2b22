#pragma once

#include <QString>

#include <optional>

// The pipeline status of a meeting record, stored as its raw text.
enum class TranscriptionStatus {
    recording,
    converting,
    uploading,
    transcribing,
    needsSpeakerAssignment,
    analyzing,
    complete,
    failed,
};

namespace TranscriptionStatuses {
QString rawValue(TranscriptionStatus status);
// Exact, case-sensitive match of the eight raw values.
std::optional<TranscriptionStatus> fromRawValue(const QString& raw);
// The shown name in the interface language.
QString displayName(TranscriptionStatus status);
}
