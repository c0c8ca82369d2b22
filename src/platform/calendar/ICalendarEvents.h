#pragma once

#include "platform/calendar/CalendarEvent.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <libical/ical.h>

#include <memory>

// Reads the events of parsed iCalendar files: times and zones, attendees,
// recurrences expanded into the asked window, stable identifiers.
namespace ICalendarEvents {

// Recurrences are expanded from the asked window on, never from a start years
// back, so the cost follows the window. Within a window a rule yields at most
// this many occurrences: no meeting series repeats more often than that in the
// day or two a caller asks for.
constexpr int kMaxOccurrencesPerRule = 1000;
// One file's share of a fetch; a file that takes longer is left out (logged).
constexpr qint64 kFileBudgetMs = 1000;

// What one fetch may still spend on one file.
struct Budget {
    QElapsedTimer clock;
    bool exceeded = false;
    bool ruleCapped = false;
    bool spent()
    {
        if (!exceeded && clock.elapsed() > kFileBudgetMs)
            exceeded = true;
        return exceeded;
    }
};

struct ComponentDeleter {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentDeleter>;

// Appends the events of one VCALENDAR that overlap [from, to].
void collectEvents(icalcomponent* calendar, const QString& calendarTitle, const QDateTime& from, const QDateTime& to,
    QList<CalendarEvent>& out, Budget& budget);

// An event without UID would otherwise be a new meeting at every fetch. Its file
// and start name it stably; events of one file sharing a start are told apart by
// their order in the file.
void giveIdentifiers(const QString& path, QList<CalendarEvent>& events, qsizetype from);

}
