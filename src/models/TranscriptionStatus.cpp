/*
 * Turns a meeting status into its stored text or its localized label, and stored text back into a
 * status, all from one constant table.
 */
#include "models/TranscriptionStatus.h"

#include "localization/LocalizationService.h"

#include <array>

namespace {
struct Row {
    TranscriptionStatus status;
    const char* raw;
    const char* german;
};
// Rows must stand in the enum's order, because lookups by status use its number as the index:
// failed is 7 and reads the eighth row. A new status needs its row at the matching position.
constexpr std::array<Row, 8> kRows{{
    {TranscriptionStatus::recording, "recording", "Aufnahme läuft"},
    {TranscriptionStatus::converting, "converting", "Konvertiere..."},
    {TranscriptionStatus::uploading, "uploading", "Lade hoch..."},
    {TranscriptionStatus::transcribing, "transcribing", "Transkribiere..."},
    {TranscriptionStatus::needsSpeakerAssignment, "needsSpeakerAssignment", "Sprecher zuordnen"},
    {TranscriptionStatus::analyzing, "analyzing", "Analysiere..."},
    {TranscriptionStatus::complete, "complete", "Fertig"},
    {TranscriptionStatus::failed, "failed", "Fehlgeschlagen"},
}};
}

namespace TranscriptionStatuses {

QString rawValue(TranscriptionStatus status) { return QString::fromLatin1(kRows[size_t(status)].raw); }

std::optional<TranscriptionStatus> fromRawValue(const QString& raw)
{
    for (const Row& r : kRows)
        if (raw == QLatin1String(r.raw))
            return r.status;
    return std::nullopt;
}

QString displayName(TranscriptionStatus status) { return localized(kRows[size_t(status)].german); }

}
