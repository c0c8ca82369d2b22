/*
 * Reads and extends the list of auto-confirmed transcription ids in the user defaults, and reads
 * the switch for the automatic summary there. A missing or unreadable value falls back to an empty
 * list or to a summary that is on.
 */
#include "services/SpeakerConfirmationService.h"

#include "platform/UserDefaults.h"
#include "services/TextRules.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace SpeakerConfirmationService {

static constexpr auto kLogSource = "Halvora/SpeakerConfirmationService";

QStringList autoConfirmedIDs()
{
    const auto raw = UserDefaults::standard().string(QLatin1String(kAutoConfirmedKey));
    if (!raw)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(raw->toUtf8());
    if (!doc.isArray())
        return {};
    QStringList ids;
    for (const QJsonValue& v : doc.array()) {
        // One entry that is not a string empties the whole result, so callers never get a partial
        // list.
        if (!v.isString())
            return {};
        ids.append(v.toString());
    }
    return ids;
}

void markAutoConfirmed(const QUuid& transcriptionID)
{
    QStringList ids = autoConfirmedIDs();
    const QString id = TextRules::uuidString(transcriptionID);
    // Marking the same transcription twice leaves one entry and skips the second write.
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
    // " No " is trimmed and lowercased and so gives false; an empty text gives true.
    if (t == QLatin1String("false") || t == QLatin1String("no") || t == QLatin1String("0"))
        return false;
    return true;
}
}
