#pragma once

#include "models/TranscriptionStatus.h"
#include "services/pricing/TranscriptionProgress.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// The small label at the end of a library row: where a meeting stands in the
// pipeline, live while its audio converts, uploads or transcribes. A pure
// function of the meeting, the pipeline's live values and the time.
namespace TranscriptionStatusBadge {

enum class Tone { primary, warning, error };

struct Input {
    TranscriptionStatus status = TranscriptionStatus::failed; // a raw value that names none reads as failed
    QUuid id;
    double duration = 0; // seconds of audio
    // The running cloud job's meeting and its start.
    std::optional<QUuid> currentJobId;
    std::optional<QDateTime> transcriptionStartedAt;
    std::optional<TranscriptionProgress> progress;
    std::optional<double> convertProgress;
    std::optional<QUuid> convertingTranscriptionId;
    QDateTime now;
    // A run for this meeting waits for the answer to a start sent before
    // (MeetingActionGate::startOnItsWay): it uploads nothing meanwhile.
    bool awaitsStartAnswer = false;
};

struct Badge {
    QString text;
    Tone tone = Tone::primary;
    // The text depends on the time and changes every second.
    bool live = false;
    bool operator==(const Badge&) const = default;
};

// Nothing for a complete meeting.
std::optional<Badge> content(const Input& input);
Tone statusTone(TranscriptionStatus status);
// The estimate after the running clock: overdue, minutes left or "less than one".
QString etaSuffix(double audioSeconds, double elapsedSeconds, bool overdue);

// Audio lengths beyond this are taken as this before any estimate, so a
// damaged stored value cannot overflow a whole number of minutes.
constexpr double maxAudioSeconds = 366.0 * 24 * 3600;
}
