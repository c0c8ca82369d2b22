#pragma once

#include "platform/calendar/CalendarEvent.h"

#include <QList>
#include <QString>

#include <libical/ical.h>

#include <memory>

#include <time.h>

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

// What one fetch may still spend on one file, counted in the reading
// thread's own CPU time: on a busy machine the wall clock runs on while the
// thread waits for a core.
struct Budget {
    explicit Budget(qint64 limitMs = kFileBudgetMs)
        : startNs(threadCpuNs())
        , limitNs(limitMs * 1000000)
    {
    }
    qint64 startNs = 0;
    qint64 limitNs = 0;
    bool exceeded = false;
    bool ruleCapped = false;
    bool spent()
    {
        if (!exceeded && threadCpuNs() - startNs > limitNs)
            exceeded = true;
        return exceeded;
    }
    static qint64 threadCpuNs()
    {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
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
