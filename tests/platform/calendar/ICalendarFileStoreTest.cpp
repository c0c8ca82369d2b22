/*
 * Writes calendar files into the test's home, asks an ICalendarFileStore for the events of a
 * window and checks what comes back. Correct recurrence is judged against a plain libical
 * expansion, and the limits on hostile, huge or deeply nested files against the log and the
 * store's parse count. The tests put their files in the folder arbeit below the root given to the
 * store, and write them before its first fetch.
 */
#include "platform/calendar/ICalendarFileStore.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <libical/ical.h>

#include <gtest/gtest.h>

#include <set>

// Recurring series are expanded only inside the asked window; the result must
// be what a full expansion from the series' first day gives in that window.
namespace {
QString root() { return TestEnvironment::home() + QStringLiteral("/.calendars"); }

// Puts the given lines inside one VCALENDAR and returns the file's path, which the tests look for
// in the log. The lines need not be events: the oversized file passes a single long property.
QString write(const QString& file, const QString& events)
{
    return TestEnvironment::writeFile(QStringLiteral(".calendars/arbeit/") + file,
        (QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Halvora//DE\r\n") + events
            + QStringLiteral("END:VCALENDAR\r\n"))
            .toUtf8());
}

// The uid is also the summary, so a test finds a series again by its event title. Without a dtend
// the event lasts 30 minutes, the length fullExpansion() assumes.
QString vevent(const QString& uid, const QString& dtstart, const QString& rrule, const QString& dtend = {})
{
    return QStringLiteral("BEGIN:VEVENT\r\nUID:%1\r\nSUMMARY:%1\r\n%2\r\n%3\r\nRRULE:%4\r\nEND:VEVENT\r\n")
        .arg(uid, dtstart, dtend.isEmpty() ? QStringLiteral("DURATION:PT30M") : dtend, rrule);
}

// Every start of the series in [from, to], by libical from the series' first day on.
std::set<qint64> fullExpansion(const QString& dtstartLine, const QString& rrule, const QDateTime& from, const QDateTime& to)
{
    const QString text = QStringLiteral("BEGIN:VEVENT\r\nUID:x\r\n") + dtstartLine + QStringLiteral("\r\nEND:VEVENT\r\n");
    icalcomponent* c = icalparser_parse_string(text.toUtf8().constData());
    icalproperty* p = icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY);
    icaltimetype start = icalproperty_get_dtstart(p);
    icaltimezone* zone = nullptr;
    if (icalparameter* tz = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER))
        zone = icaltimezone_get_builtin_timezone(icalparameter_get_tzid(tz));
    // The start needs its zone for the conversion to UTC below. The Berlin weekday series at 09:15
    // falls on 07:15 UTC on 30 March 2026, a day after the change to summer time, but on 08:15 UTC
    // in winter.
    start.zone = zone ? zone : (icaltime_is_utc(start) ? icaltimezone_get_utc_timezone() : nullptr);
    icalrecur_iterator* it = icalrecur_iterator_new(icalrecurrencetype_from_string(rrule.toUtf8().constData()), start);
    std::set<qint64> out;
    // A rule with COUNT or UNTIL ends in a null time; an endless one is left only by the break,
    // which relies on the starts coming in ascending order.
    for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t); t = icalrecur_iterator_next(it)) {
        const QDateTime s = QDateTime::fromSecsSinceEpoch(icaltime_as_timet_with_zone(t, start.zone), Qt::UTC);
        if (s > to)
            break;
        // 1800 seconds are the events' 30 minutes: one that began before the window still counts
        // if it ends at or after the window's start. A start at 05:30 ends at 06:00 and so belongs
        // to a window from 06:00.
        if (s.addSecs(1800) >= from)
            out.insert(s.toSecsSinceEpoch());
    }
    icalrecur_iterator_free(it);
    icalcomponent_free(c);
    return out;
}
}

TEST(ICalendarFileStoreTest, LongSeriesShowTheirOccurrencesInTheWindowAsAFullExpansionWould)
{
    struct Case { const char* uid; const char* dtstart; const char* rrule; };
    const Case cases[] = {
        {"hourly-since-2010", "DTSTART:20100104T083000Z", "FREQ=HOURLY"},
        {"every-7-minutes", "DTSTART:20150301T000500Z", "FREQ=MINUTELY;INTERVAL=7"},
        {"every-third-day", "DTSTART:20110502T090000Z", "FREQ=DAILY;INTERVAL=3"},
        {"fortnightly-mo-we", "DTSTART;TZID=Europe/Berlin:20120102T100000", "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE"},
        {"berlin-weekdays", "DTSTART;TZID=Europe/Berlin:20130107T091500", "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR"},
        {"ended-2020", "DTSTART:20100104T083000Z", "FREQ=DAILY;UNTIL=20200101T000000Z"},
        {"counted", "DTSTART:20260301T080000Z", "FREQ=DAILY;COUNT=400"},
        {"monthly-last-friday", "DTSTART:20100129T150000Z", "FREQ=MONTHLY;BYDAY=-1FR"},
    };
    QString events;
    for (const Case& c : cases)
        events += vevent(QString::fromLatin1(c.uid), QString::fromLatin1(c.dtstart), QString::fromLatin1(c.rrule));
    write(QStringLiteral("series.ics"), events);

    ICalendarFileStore store(root(), QString(), QString());
    // Windows across a change to summer time and across a month's end.
    const QDateTime windows[] = {QDateTime(QDate(2026, 3, 28), QTime(6, 0), Qt::UTC),
        QDateTime(QDate(2026, 7, 30), QTime(22, 0), Qt::UTC)};
    // Some series are meant to be empty here: the one ended in 2020 in both windows, and the last
    // Friday of the month in the first, as 27 March lies before it, while 31 July lies in the
    // second.
    for (const QDateTime& from : windows) {
        const QDateTime to = from.addDays(3);
        const QList<CalendarEvent> found = store.events(from, to, {});
        for (const Case& c : cases) {
            std::set<qint64> starts;
            for (const CalendarEvent& e : found)
                if (e.title == QString::fromLatin1(c.uid))
                    starts.insert(e.startDate.toSecsSinceEpoch());
            const std::set<qint64> expected = fullExpansion(QString::fromLatin1(c.dtstart), QString::fromLatin1(c.rrule), from, to);
            EXPECT_EQ(starts, expected) << c.uid << " from " << from.toString(Qt::ISODate).toStdString();
        }
    }
    // The hourly series from 2010 is there, hour by hour.
    const QList<CalendarEvent> day = store.events(windows[0], windows[0].addDays(1), {});
    // 25 and not 24, as the event from 05:30 to 06:00 touches the window's start: the starts run
    // from 05:30 on the first day to 05:30 on the next. This counts list entries, so a repeated
    // occurrence would show, which the sets above would swallow.
    EXPECT_EQ(std::count_if(day.cbegin(), day.cend(), [](const CalendarEvent& e) { return e.title == QStringLiteral("hourly-since-2010"); }), 25);
}

TEST(ICalendarFileStoreTest, HostileAndOversizedFilesCostBoundedWorkAndLeaveTheOthersAlone)
{
    const QDateTime now = QDateTime(QDate(2026, 5, 4), QTime(12, 0), Qt::UTC);
    QString hostile;
    // Each rule fires every second from 2010 on, more than 500 million times before the window
    // opens and over 93,000 times within its 26 hours, and the file holds 300 of them.
    for (int i = 0; i < 300; ++i)
        hostile += vevent(QStringLiteral("s%1").arg(i), QStringLiteral("DTSTART:20100101T000000Z"), QStringLiteral("FREQ=SECONDLY"),
            QStringLiteral("DTEND:20100101T000001Z"));
    const QString hostilePath = write(QStringLiteral("hostile.ics"), hostile);
    const QString hugePath = write(QStringLiteral("huge.ics"),
        QStringLiteral("X-FILLER:") + QString(17 * 1024 * 1024, QLatin1Char('x')) + QStringLiteral("\r\n"));
    // Weekly from Monday 27 April at 13:00, so its next occurrence is on 4 May, an hour after now
    // and inside the window.
    write(QStringLiteral("normal.ics"),
        vevent(QStringLiteral("Jour fixe"), QStringLiteral("DTSTART:20260427T130000Z"), QStringLiteral("FREQ=WEEKLY")));

    ICalendarFileStore store(root(), QString(), QString());
    const QList<CalendarEvent> found = store.events(now.addSecs(-7200), now.addSecs(86400), {});
    ASSERT_TRUE(std::any_of(found.cbegin(), found.cend(), [](const CalendarEvent& e) { return e.title == QStringLiteral("Jour fixe"); }));
    // Each rule gives at most its share, or the whole file is left out when it takes too long.
    EXPECT_LE(found.size(), 300 * 1000 + 1);

    const QString log = TestEnvironment::readLog();
    // The path appears once for the whole file, not once for each of its 300 rules.
    EXPECT_EQ(log.count(hostilePath), 1) << log.toStdString();
    EXPECT_EQ(log.count(hugePath), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Calendar file skipped: 17 MB")));

    // A second fetch reads nothing again and logs nothing again.
    const int parses = store.parseCount();
    // Same window, unchanged files: the skipped ones must be remembered as well as the one that
    // was read.
    store.events(now.addSecs(-7200), now.addSecs(86400), {});
    EXPECT_EQ(store.parseCount(), parses);
    EXPECT_EQ(TestEnvironment::readLog().count(hostilePath), 1);
}

// libical builds and frees component trees recursively: a file nesting them
// hundreds of thousands deep would overflow the stack. Such files are left
// out by name however their lines are spelled; flat files with alarms are read.
TEST(ICalendarFileStoreTest, DeeplyNestedFilesAreRefusedBeforeParsing)
{
    const QDateTime now = QDateTime(QDate(2026, 5, 4), QTime(12, 0), Qt::UTC);
    // Opens depth components and then closes them all, so each lies inside the one before. Begin,
    // end and line ending are passed separately to let the cases spell the same nesting
    // differently.
    const auto nested = [](int depth, const QByteArray& begin, const QByteArray& end, const QByteArray& lineEnd) {
        QByteArray text = "BEGIN:VCALENDAR" + lineEnd;
        for (int i = 0; i < depth; ++i)
            text += begin;
        for (int i = 0; i < depth; ++i)
            text += end;
        return text + "END:VCALENDAR" + lineEnd;
    };
    struct Case {
        const char* name;
        QByteArray text;
    };
    const QByteArray crlf = "\r\n";
    // With the calendar itself, 70 nested events make 71 levels, just past the limit of 64. The
    // folded case breaks BEGIN across a continuation line, the spelled one uses lower case, a
    // space and a parameter, and in the last one 79 characters stand before BEGIN so that it opens
    // a new piece.
    const Case cases[] = {
        {"deep.ics", nested(300000, "BEGIN:VEVENT\r\n", "END:VEVENT\r\n", crlf)},
        {"folded.ics", nested(70, "BE\r\n GIN:VEVENT\r\n", "END:VEVENT\r\n", crlf)},
        {"spelled.ics", nested(70, "begin ;X-A=1:vevent\r\n", "END:VEVENT\r\n", crlf)},
        // Without any line feed, a carriage return ends a line, and a long
        // line is read in pieces, each a line of its own.
        {"cr-only.ics", nested(70, "BEGIN:VEVENT\r", "END:VEVENT\r", "\r")},
        {"cr-pieces.ics", nested(70, "X-A:" + QByteArray(74, 'x') + "-BEGIN:VEVENT\r", "END:VEVENT\r", "\r")},
    };
    QStringList paths;
    for (const Case& c : cases) {
        // Only deep.ics, with about 7.8 million bytes, is larger; parsing it here would risk the
        // very stack overflow the store has to avoid.
        if (c.text.size() < 100000) {
            // What libical itself builds from the small ones is that deep.
            icalcomponent* root = icalparser_parse_string(c.text.constData());
            int depth = 0;
            // Follows the first child down from the calendar, which counts as level one. This
            // proves that libical does see nesting in the odd spellings, so their refusal is
            // needed.
            for (icalcomponent* at = root; at; at = icalcomponent_get_first_component(at, ICAL_ANY_COMPONENT))
                ++depth;
            icalcomponent_free(root);
            EXPECT_GT(depth, 64) << c.name;
        }
        // Written as it stands, since write() would add a calendar around it and CRLF line ends.
        paths << TestEnvironment::writeFile(QStringLiteral(".calendars/arbeit/") + QString::fromLatin1(c.name), c.text);
    }
    QString flat;
    // 200 events with an alarm each make 400 BEGIN lines inside the calendar but nest only three
    // deep, so a check that counted openings without their ends would refuse this file. The
    // seconds repeat after 60 events, as with 5 and 65 at 10:00:05, but the uids stay distinct.
    for (int i = 0; i < 200; ++i)
        flat += QStringLiteral("BEGIN:VEVENT\r\nUID:f%1\r\nSUMMARY:Flach %1\r\nDTSTART:20260504T1000%2Z\r\nDURATION:PT30M\r\n"
                               "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT5M\r\nEND:VALARM\r\nEND:VEVENT\r\n")
                    .arg(i)
                    .arg(i % 60, 2, 10, QLatin1Char('0'));
    write(QStringLiteral("flat.ics"), flat);

    ICalendarFileStore store(root(), QString(), QString());
    const QList<CalendarEvent> found = store.events(now.addSecs(-7200), now.addSecs(86400), {});
    // All the flat events start within the minute after 10:00, where the window opens; exactly 200
    // also means that the refused files added nothing.
    EXPECT_EQ(found.size(), 200);
    const QString log = TestEnvironment::readLog();
    for (const QString& path : paths)
        EXPECT_TRUE(log.contains(QStringLiteral("Calendar file skipped: its components nest more than 64 deep: ") + path))
            << path.toStdString();
}
