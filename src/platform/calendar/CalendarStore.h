#pragma once

#include "platform/calendar/CalendarAuthorizationStatus.h"
#include "platform/calendar/CalendarEvent.h"
#include "platform/calendar/EventCalendar.h"

#include <QObject>

#include <functional>

// The calendar database as the program sees it: authorisation, the list of
// event calendars and the events overlapping a time range.
class CalendarStore {
public:
    virtual ~CalendarStore() = default;

    virtual CalendarAuthorizationStatus authorizationStatus() const = 0;

    // Asks for full access to events. `done` runs later on the main thread with
    // the answer, or with a non-empty error description when the request failed.
    // Nothing runs when `context` is gone by then.
    using AccessHandler = std::function<void(bool granted, const QString& error)>;
    virtual void requestFullAccessToEvents(QObject* context, AccessHandler done) = 0;

    // Every event calendar, in a stable order.
    virtual QList<EventCalendar> calendars() const = 0;

    // Every event that overlaps [start, end] (both inclusive) in the given
    // calendars (all calendars when the list is empty), recurring events as
    // their single occurrences, in no particular order. May block on the disk;
    // callable from a worker thread.
    virtual QList<CalendarEvent> events(const QDateTime& start, const QDateTime& end,
                                        const QList<EventCalendar>& calendars) = 0;
};
