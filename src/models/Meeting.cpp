/*
 * Builds meeting values from calendar events and defines when two of them are equal. Equality and
 * qHash() must cover the same fields under the same notion of sameness, or equal meetings would be
 * lost in hash containers; a change to one needs the matching change in the other.
 */
#include "models/Meeting.h"

#include "localization/LocalizationService.h"
#include "platform/calendar/CalendarEvent.h"
#include "core/TextRules.h"

#include <QUuid>

Meeting::Meeting(QString id, QString title, QDateTime startDate, QDateTime endDate, QList<Participant> participants,
                 QString calendarName)
    : id_(std::move(id))
    , title_(std::move(title))
    , startDate_(std::move(startDate))
    , endDate_(std::move(endDate))
    , participants_(std::move(participants))
    , calendarName_(std::move(calendarName))
{
}

// An event without an identifier gets a random one, so two meetings built from that same event do
// not compare equal.
Meeting::Meeting(const CalendarEvent& event)
    : id_(event.eventIdentifier ? *event.eventIdentifier : TextRules::uuidString(QUuid::createUuid()))
    // A present but empty title stays empty.
    , title_(event.title ? *event.title : localized("Ohne Titel"))
    , startDate_(event.startDate)
    , endDate_(event.endDate)
    , calendarName_(event.calendarTitle.value_or(QString()))
{
    participants_.reserve(event.attendees.size());
    for (const CalendarAttendee& attendee : event.attendees)
        participants_.append(Participant(attendee));
}

bool operator==(const Meeting& a, const Meeting& b)
{
    return TextRules::canonicallyEqual(a.id_, b.id_) && TextRules::canonicallyEqual(a.title_, b.title_)
        && a.startDate_ == b.startDate_ && a.endDate_ == b.endDate_ && a.participants_ == b.participants_
        && TextRules::canonicallyEqual(a.calendarName_, b.calendarName_);
}

size_t qHash(const Meeting& m, size_t seed)
{
    QtPrivate::QHashCombine combine;
    // Text is normalized first because equality ignores the Unicode form, while the hash of a raw
    // string does not.
    seed = combine(seed, m.id().normalized(QString::NormalizationForm_C));
    seed = combine(seed, m.title().normalized(QString::NormalizationForm_C));
    // QDateTime equality compares instants, and so does this: 10:00 at UTC+2 and 08:00 UTC give
    // the same number.
    seed = combine(seed, m.startDate().toMSecsSinceEpoch());
    seed = combine(seed, m.endDate().toMSecsSinceEpoch());
    for (const Participant& p : m.participants())
        seed = combine(seed, qHash(p));
    return combine(seed, m.calendarName().normalized(QString::NormalizationForm_C));
}
