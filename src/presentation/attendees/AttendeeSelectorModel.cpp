/*
 * Edits the attendees of one transcription and works out which people to offer for it. The two
 * static functions order and filter plain lists, while the member versions feed them from the
 * store and the meeting's companies. Each edit builds a complete new attendee list and hands it to
 * write(), which sets it, saves and emits changed(). Nothing is cached, so every read reflects the
 * transcription and the store as they are at that moment.
 */
#include "presentation/attendees/AttendeeSelectorModel.h"

#include "core/TextRules.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/AppLogger.h"
#include "platform/persistence/ModelContext.h"
#include "services/analysis/LearningTargetResolver.h"

#include <algorithm>

static constexpr auto kLogSource = "Halvora/DatabaseService";

QList<StoredParticipant*> AttendeeSelectorModel::queryOrder(QList<StoredParticipant*> all)
{
    // Counts decide first and names only break ties: B with 5 uses, A with 5 and C with 9 come out
    // as C, A, B. The stable sort leaves people equal in both in their incoming order.
    std::stable_sort(all.begin(), all.end(), [](const StoredParticipant* a, const StoredParticipant* b) {
        if (a->usageCount() != b->usageCount())
            return a->usageCount() > b->usageCount();
        return TextRules::localizedStandardCompare(a->name(), b->name()) < 0;
    });
    return all;
}

QList<StoredParticipant*> AttendeeSelectorModel::kandidaten(const QList<StoredParticipant*>& all, const QSet<QUuid>& firmenIDs)
{
    const QList<StoredParticipant*> ordered = queryOrder(all);
    if (firmenIDs.isEmpty())
        return ordered;
    QList<StoredParticipant*> members;
    QList<StoredParticipant*> others;
    // Each person lands in one group at most, membership winning over superuser. With companies
    // given, someone who is neither a member nor a superuser is not offered at all.
    for (StoredParticipant* p : ordered) {
        bool member = p->customer() && firmenIDs.contains(p->customer()->id());
        for (const QUuid& id : p->additionalCustomerIDs())
            member = member || firmenIDs.contains(id);
        if (member)
            members << p;
        else if (p->isSuperuser())
            others << p;
    }
    auto byName = [](const StoredParticipant* a, const StoredParticipant* b) {
        return TextRules::localizedCaseInsensitiveCompare(a->name(), b->name()) < 0;
    };
    // Sorting by name replaces the usage order from above, but because the sort is stable, usage
    // still decides between people whose names compare equal.
    std::stable_sort(members.begin(), members.end(), byName);
    std::stable_sort(others.begin(), others.end(), byName);
    return members + others;
}

std::optional<QString> AttendeeSelectorModel::trimmedName(const QString& typed)
{
    // Only these two characters count as blank, so " Eva\n" becomes "Eva\n" with its line break
    // intact.
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype start = 0;
    qsizetype end = typed.size();
    while (start < end && blank(typed.at(start)))
        ++start;
    while (end > start && blank(typed.at(end - 1)))
        --end;
    if (start == end)
        return std::nullopt;
    return typed.mid(start, end - start);
}

AttendeeSelectorModel::AttendeeSelectorModel(Transcription& transcription, ModelContext& context, QObject* parent)
    : QObject(parent)
    , transcription_(transcription)
    , context_(context)
{
}

QList<StoredParticipant*> AttendeeSelectorModel::attendees() const { return transcription_.attendees(); }

QSet<QUuid> AttendeeSelectorModel::attendeeIDs() const
{
    QSet<QUuid> ids;
    for (StoredParticipant* p : attendees())
        ids.insert(p->id());
    return ids;
}

QList<StoredParticipant*> AttendeeSelectorModel::allParticipants() const
{
    // The fetched list and its shared pointers are gone after the loop, so the raw pointers
    // returned here rely on the context keeping the people alive.
    QList<StoredParticipant*> all;
    for (const auto& p : context_.fetch<StoredParticipant>())
        all << p.get();
    return queryOrder(all);
}

QList<StoredParticipant*> AttendeeSelectorModel::kandidaten() const
{
    QSet<QUuid> firmen;
    for (Customer* c : transcription_.customers())
        firmen.insert(c->id());
    return kandidaten(allParticipants(), firmen);
}

std::optional<QString> AttendeeSelectorModel::firmenName() const
{
    QStringList names;
    for (Customer* c : transcription_.customers())
        names << c->name();
    if (names.isEmpty())
        return std::nullopt;
    return names.join(QStringLiteral(" / "));
}

void AttendeeSelectorModel::schreibeAttendees(const QSet<QUuid>& ids)
{
    // With attendees A, B, C and the ids of C, A and D, the first loop keeps A, C and the second
    // appends D. The ids in before stop kept people from being appended a second time.
    QList<StoredParticipant*> result;
    QSet<QUuid> before;
    for (StoredParticipant* p : attendees()) {
        before.insert(p->id());
        if (ids.contains(p->id()))
            result << p;
    }
    for (StoredParticipant* p : allParticipants())
        if (ids.contains(p->id()) && !before.contains(p->id()))
            result << p;
    write(result);
}

void AttendeeSelectorModel::removeAttendee(const QUuid& id)
{
    QList<StoredParticipant*> result;
    for (StoredParticipant* p : attendees())
        if (p->id() != id)
            result << p;
    write(result);
}

void AttendeeSelectorModel::legePersonAn(const QString& typed)
{
    const auto name = trimmedName(typed);
    if (!name)
        return;
    Customer* firma = LearningTargetResolver::firma(*name, transcription_);
    auto person = StoredParticipant::create(*name, std::nullopt, std::nullopt, firma);
    context_.insert(person);
    // The person is saved before being linked to the meeting. If that save fails it is only
    // logged, and the person still joins the attendees.
    QString error;
    if (!context_.save(&error))
        AppLogger::shared().error(QStringLiteral("Database save failed: ") + error, kLogSource);
    write(attendees() << person.get());
}

// The one place where attendees are set. changed() is emitted after each call, even when the save
// failed or the list is the same as before.
void AttendeeSelectorModel::write(const QList<StoredParticipant*>& list)
{
    transcription_.setAttendees(list);
    // A failed save is not reported: the change stays in the open store and
    // goes out with its next save.
    context_.save();
    emit changed();
}
