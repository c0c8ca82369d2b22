/*
 * Turns the detected speakers of a result into mappings on the record, then decides whether these
 * can be confirmed without the user. preAssign() prefills the mappings and runs the swap check on
 * them; finalizeAfterPrefill() judges the mappings it finds, so it belongs after that. The record
 * is either saved as needing assignment or passed to SpeakerConfirmationService.
 */
#include "app/pipeline/SpeakerHandOver.h"

#include "app/AppStateSpeakerConfirmation.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "models/TranscriptionStatus.h"
#include "platform/AppLogger.h"
#include "services/cloud/TranscriptionResult.h"
#include "services/speakers/SpeakerConfirmationService.h"
#include "services/speakers/SpeakerPreAssignment.h"
#include "services/store/DatabaseService.h"

#include <QSet>

namespace {
constexpr auto kLogSource = "Halvora/HalvoraApp";
}

namespace SpeakerHandOver {

bool preAssign(Transcription& record, const TranscriptionResult& result)
{
    SpeakerPreAssignment::prefillSpeakerMappings(record, result.detectedSpeakers,
        result.speakerMapping.value_or(QHash<QString, QString>()), DatabaseService::shared().modelContext());
    return SpeakerPreAssignment::crossCheckSpeakerSwap(record);
}

void finalizeAfterPrefill(Transcription& record, AppState& state)
{
    const QList<SpeakerMapping*> mappings = record.speakerMappings();
    bool unique = !record.isWorkshopMode() && !mappings.isEmpty();
    QSet<QUuid> people;
    for (SpeakerMapping* m : mappings) {
        if (!m->participant()) {
            unique = false;
            break;
        }
        people.insert(m->participant()->id());
    }
    // The set drops repeated ids: three mappings that name two people give 2 against 3, so the
    // record waits for the user. An empty list is ruled out above, as 0 would equal 0 here.
    unique = unique && people.size() == mappings.size();
    if (!unique) {
        record.setStatus(TranscriptionStatus::needsSpeakerAssignment);
        DatabaseService::shared().save();
        return;
    }
    SpeakerConfirmationService::markAutoConfirmed(record.id());
    SpeakerConfirmationService::confirm(record, state);
    AppLogger::shared().info(
        QStringLiteral("auto-confirm: alle %1 Sprecher eindeutig — automatisch bestätigt").arg(mappings.size()), kLogSource);
}
}
