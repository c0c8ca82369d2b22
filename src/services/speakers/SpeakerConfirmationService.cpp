/*
 * Closes the speaker step of a meeting and keeps two related settings, the list of automatically
 * confirmed meetings and the switch for the automatic summary. confirm changes the mappings,
 * people, attendees and transcript text in memory first, then sets the status, saves once and
 * moves the ticker. Whether the meeting ends as complete or goes on to its summary depends on
 * autoSummaryEnabled together with the login state.
 */
#include "services/speakers/SpeakerConfirmationService.h"

#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/UserDefaults.h"
#include "platform/AppLogger.h"
#include "services/attendees/AttendeeUnionApply.h"
#include "services/cloud/CloudAuthService.h"
#include "services/store/DatabaseService.h"
#include "services/analysis/MeetingSummaryStarter.h"
#include "services/speakers/SpeakerConfirmationTicker.h"
#include "core/TextRules.h"

#include <QSet>

#include <algorithm>

namespace SpeakerConfirmationService {

static constexpr auto kLogSource = "Halvora/SpeakerConfirmationService";

QStringList autoConfirmedIDs()
{
    return UserDefaults::standard().stringList(QLatin1String(kAutoConfirmedKey)).value_or(QStringList());
}

void markAutoConfirmed(const QUuid& transcriptionID)
{
    QStringList ids = autoConfirmedIDs();
    const QString id = TextRules::uuidString(transcriptionID);
    if (ids.contains(id))
        return;
    ids.append(id);
    UserDefaults::standard().setStringList(QLatin1String(kAutoConfirmedKey), ids);
}

bool autoSummaryEnabled()
{
    const auto raw = UserDefaults::standard().string(QLatin1String(kAutoSummaryKey));
    if (!raw)
        return true;
    // Only an explicit "off" turns the summary off; anything unreadable as a
    // Boolean keeps the default.
    const QString t = raw->trimmed().toLower();
    // The text is trimmed and lower-cased before the comparison, so " No " turns the summary off,
    // while an empty text leaves it on.
    if (t == QLatin1String("false") || t == QLatin1String("no") || t == QLatin1String("0"))
        return false;
    return true;
}

bool confirm(Transcription& transcription, SpeakerConfirmationTicker& ticker, AppState* appState)
{
    QList<SpeakerMapping*> mappings = transcription.speakerMappings();
    // People are collected in speaker order; the stable sort keeps mappings with equal indices in
    // their given order.
    std::stable_sort(mappings.begin(), mappings.end(),
                     [](const SpeakerMapping* a, const SpeakerMapping* b) { return a->orderIndex() < b->orderIndex(); });

    QList<StoredParticipant*> people;
    int assigned = 0;
    for (SpeakerMapping* mapping : mappings) {
        // A label without a person is neither locked nor counted as assigned, but it stays in the
        // logged total: two named speakers out of three read "2/3".
        StoredParticipant* person = mapping->participant();
        if (!person)
            continue;
        ++assigned;
        mapping->setUserLocked(true);
        // One person may stand behind several labels; the list holds each person once, so the
        // count below is set once per person.
        if (!people.contains(person))
            people.append(person);
    }
    // The use counts meetings: a second confirmation of the same meeting, or
    // a person behind several labels, is still one meeting.
    for (StoredParticipant* person : people)
        person->setUsageCount(person->confirmedMeetingCount());

    const QString id = TextRules::uuidString(transcription.id());
    AppLogger::shared().info(QStringLiteral("saveMappings: %1/%2 Sprecher zugeordnet, transcription=%3")
                                 .arg(assigned)
                                 .arg(mappings.size())
                                 .arg(id),
                             kLogSource);

    // A workshop keeps its attendee list as it is; the union knows that.
    const int added = AttendeeUnionApply::vereinige(transcription, {});
    if (added >= 1)
        AppLogger::shared().info(
            QStringLiteral("P77 union: %1 Anwesende ergaenzt, transcription=%2").arg(added).arg(id), kLogSource);

    // The text is rebuilt before either branch saves, so the single save covers it along with the
    // mappings and the status.
    transcription.setTranscriptText(transcription.generateFormattedTranscript());

    // Both conditions must hold: without a login the meeting goes straight to complete, even with
    // the setting on.
    const bool summarize = autoSummaryEnabled() && CloudAuthService::shared().isLoggedIn();
    if (!summarize) {
        transcription.setStatus(TranscriptionStatus::complete);
        AppLogger::shared().info(QStringLiteral("saveMappings: Status → .complete"), kLogSource);
        DatabaseService::shared().save();
        // The ticker moves after the save, so views that rebuild on its signal do so when the
        // changes are already stored. Adding 1 makes the value differ from the current one,
        // without which setRevision would emit nothing.
        ticker.setRevision(ticker.revision() + 1);
        return false;
    }
    transcription.setStatus(TranscriptionStatus::analyzing);
    AppLogger::shared().info(QStringLiteral("saveMappings: Status → .analyzing (Auto-Summary aktiviert)"), kLogSource);
    DatabaseService::shared().save();
    ticker.setRevision(ticker.revision() + 1);
    // The starter receives only the id, not the object, and runs last, once the analyzing status
    // is saved and announced.
    MeetingSummaryStarter::start(transcription.id(), appState);
    return true;
}
}
