#include "services/attendees/AttendeeDefaultResolver.h"

#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContext.h"

#include <QSet>

namespace AttendeeDefaultResolver {

std::vector<std::shared_ptr<StoredParticipant>> matchParticipants(const QStringList& names, ModelContext& context)
{
    std::vector<std::shared_ptr<StoredParticipant>> out;
    if (names.isEmpty())
        return out;
    QStringList lowered;
    for (const QString& n : names)
        lowered << n.toLower();
    for (const auto& person : context.fetch<StoredParticipant>()) {
        const QString b = person->name().toLower();
        for (const QString& a : lowered) {
            if (a == b || a.contains(b) || b.contains(a)) {
                out.push_back(person);
                break;
            }
        }
    }
    return out;
}

void applyIfNeeded(Transcription& transcription, ModelContext& context)
{
    if (transcription.smartDefaultApplied() || !transcription.attendees().isEmpty())
        return;
    QList<StoredParticipant*> result;
    QSet<QUuid> seen;
    const QStringList expected = transcription.expectedParticipants();
    if (!expected.isEmpty()) {
        for (const auto& p : matchParticipants(expected, context)) {
            if (seen.contains(p->id()))
                continue;
            seen.insert(p->id());
            result.append(p.get());
        }
    }
    if (!result.isEmpty())
        transcription.setAttendees(result);
    transcription.setSmartDefaultApplied(true);
    context.save();
}

}
