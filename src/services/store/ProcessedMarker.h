#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

class ModelContext;
class Transcription;

// The processed mark of a meeting, independent of its pipeline status.
namespace ProcessedMarker {
std::optional<QDateTime> naechsterWert(const std::optional<QDateTime>& aktuell, const QDateTime& jetzt);
// Toggles the mark, saves (a failure is ignored) and logs the new state.
// Refused, with the reason and nothing changed, while the library saves
// nothing (see MeetingActionGate).
std::optional<QString> umschalten(Transcription& transcription, ModelContext& context);
QString menueLabel(const std::optional<QDateTime>& processedAt);
}
