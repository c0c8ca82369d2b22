#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What the calendar database tells about one attendee of an event.
struct CalendarAttendee {
    enum class Role { unknown = 0, required = 1, optional = 2, chair = 3, nonParticipant = 4 };

    // The attendee's address as written in the calendar, usually a "mailto:" URL.
    QString url;
    // The display name; absent when the calendar gives none.
    std::optional<QString> name;
    Role role = Role::required;
};

// One event (or one occurrence of a recurring event) overlapping a queried range.
struct CalendarEvent {
    // Absent when the calendar entry carries no identifier.
    std::optional<QString> eventIdentifier;
    std::optional<QString> title;
    QDateTime startDate;
    QDateTime endDate;
    bool isAllDay = false;
    // The title of the calendar holding the event; absent for an event in no calendar.
    std::optional<QString> calendarTitle;
    QList<CalendarAttendee> attendees;
};
