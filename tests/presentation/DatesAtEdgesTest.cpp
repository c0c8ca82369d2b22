// Dates where the calendar turns: across midnight, the nights Berlin's clock
// jumps forward (02:30 does not exist) and back (02:30 comes twice), and the
// turn of the year, in German and English, on a machine in Berlin, through
// the code the screens show them with.
#include "app/AppState.h"
#include "core/FixedDates.h"
#include "core/LocalTimes.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Meeting.h"
#include "models/Transcription.h"
#include "platform/calendar/ICalendarEvents.h"
#include "presentation/CalendarPickerViewModel.h"
#include "presentation/MainWindowViewModel.h"
#include "presentation/VoiceMemoPickerViewModel.h"
#include "presentation/library/LibraryViewModel.h"
#include "presentation/library/TranscriptionRowRules.h"
#include "services/store/DatabaseService.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>

namespace {
// The machine's clock in Berlin for one case, whatever the test machine's.
class BerlinClock {
public:
    // The initialisers run before the body, so both members hold the state of TZ as it was before
    // qputenv replaces it.
    BerlinClock()
        : had_(qEnvironmentVariableIsSet("TZ"))
        , was_(qgetenv("TZ"))
    {
        qputenv("TZ", "Europe/Berlin");
        // The C library keeps the zone it has already read. tzset makes it read TZ again, so that
        // local times computed from here on follow Berlin.
        tzset();
    }
    // Puts the former zone back when the case ends, also when an assertion leaves the test early,
    // so that later tests in the same process don't run on Berlin time.
    ~BerlinClock()
    {
        // A TZ that was not set is removed again instead of being written back as an empty string:
        // an empty TZ is a setting of its own and not the same as the system's default zone.
        if (had_)
            qputenv("TZ", was_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    // Kept apart from was_ because qgetenv gives an empty array both for an unset and for an empty
    // variable.
    bool had_;
    QByteArray was_;
};

// Moments are given in UTC so that they are unambiguous: a local 02:30 on 25 October 2026 could
// mean two instants, while 00:30 and 01:30 UTC name one each.
QDateTime utc(int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC); }

// Takes the present as an argument, so a case decides by itself what today and yesterday are. The
// size is fixed at 1200000 bytes, which reads as 1,2 MB in German and 1.2 MB in English; that way
// the decimal sign is checked along with the date.
QString memoLine(const QDateTime& recorded, const QDateTime& now)
{
    VoiceMemo memo;
    memo.date = recorded;
    memo.fileSize = 1200000;
    return VoiceMemoPickerViewModel::detailLine(memo, now);
}

// Builds the row for a list of one meeting. The dot in front appears only if
// runningMeetingToChoose picks that meeting at the given moment, so a case checks the running
// state and the clock time in one string.
QString calendarRow(const QDateTime& start, const QDateTime& end, const QDateTime& now)
{
    const Meeting meeting(QStringLiteral("m"), QStringLiteral("Jahreswechsel"), start, end, {}, QStringLiteral("Team"));
    return (CalendarPickerViewModel::runningMeetingToChoose({meeting}, now) ? QStringLiteral("● ") : QString())
        + CalendarPickerViewModel::entryText(meeting);
}

// The row of a calendar whose only event starts at the given wall time
// (`dtstart` as a DTSTART line writes it) and lasts an hour.
QString calendarFileRow(const QString& dtstart)
{
    // The whole DTSTART line is filled in, not just its value, so a case can add a parameter such
    // as TZID. The length is given as DURATION, which spares the event a second wall time that
    // could itself fall into the gap or the fold.
    const QByteArray text = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Halvora//DE\r\n"
                                           "BEGIN:VEVENT\r\nUID:nacht\r\nSUMMARY:Nachtschicht\r\n%1\r\nDURATION:PT1H\r\n"
                                           "END:VEVENT\r\nEND:VCALENDAR\r\n")
                                .arg(dtstart)
                                .toUtf8();
    // root keeps the parsed tree alive until the function returns; collectEvents below works on
    // the bare pointer taken from it.
    ICalendarEvents::ComponentPtr root(icalparser_parse_string(text.constData()));
    QList<CalendarEvent> events;
    ICalendarEvents::Budget budget;
    // The window is the year 2026 in UTC, wide enough for the March and the October event, so
    // neither can drop out because of its shifted hour.
    ICalendarEvents::collectEvents(root.get(), QStringLiteral("Team"), utc(2026, 1, 1, 0, 0), utc(2027, 1, 1, 0, 0), events, budget);
    // Any other count comes back as text. The comparison then fails with the number of events in
    // its message, and front() is not called on an empty list.
    if (events.size() != 1)
        return QStringLiteral("%1 events").arg(events.size());
    // The UTC moment is added because the clock time alone proves too little: both passes of 02:30
    // in October read the same, but one is 00:30Z and the other 01:30Z.
    return CalendarPickerViewModel::entryText(Meeting(events.front())) + QStringLiteral(" (")
        + FixedDates::iso(events.front().startDate.toUTC()) + QLatin1Char(')');
}
}

TEST(DatesAtEdgesTest, EveryScreenReadsTheMomentByTheLocalCalendarAtItsTurns)
{
    // Has to live to the end of the test, since the functions in the table turn moments into local
    // text only when the loops call them.
    BerlinClock berlin;
    struct Case {
        const char* what;
        // A function and not a finished string: the text depends on the language set at the moment
        // of the call, and each entry is called once per language.
        std::function<QString()> shown;
        QString de;
        QString en;
    };
    // Captured by reference in the table, so it has to stay in scope for as long as the entries
    // are called.
    const QDateTime newYear = utc(2026, 12, 31, 23, 10); // 00:10 on 1 January in Berlin
    // Berlin is one hour ahead of UTC in winter and two in summer; the changes of 2026 fall at
    // 01:00 UTC on 29 March and on 25 October. So 24 October 22:10 UTC is 00:10 on the 25th, and
    // at 22:50 UTC on the 25th, 23:50 in Berlin, that memo is 24 hours 40 minutes old and still of
    // today. Before the short day it is the other way round: 23 hours 20 minutes already make it
    // yesterday.
    const Case cases[] = {
        // The library's row and the detail's header.
        {"row before midnight", [] { return TranscriptionRowRules::dateText(utc(2026, 12, 31, 22, 30)); },
            QStringLiteral("31. Dezember 2026"), QStringLiteral("December 31, 2026")},
        {"row after midnight", [] { return TranscriptionRowRules::dateText(utc(2026, 12, 31, 23, 30)); },
            QStringLiteral("1. Januar 2027"), QStringLiteral("January 1, 2027")},
        {"header before midnight", [] { return L10n::fullDateTime(utc(2026, 12, 31, 22, 30)); },
            QStringLiteral("Donnerstag, 31. Dezember 2026, 23:30"), QStringLiteral("Thursday, December 31, 2026, 11:30 PM")},
        {"header after midnight", [] { return L10n::fullDateTime(utc(2026, 12, 31, 23, 30)); },
            QStringLiteral("Freitag, 1. Januar 2027, 00:30"), QStringLiteral("Friday, January 1, 2027, 12:30 AM")},
        {"header after the spring jump", [] { return L10n::fullDateTime(utc(2026, 3, 29, 1, 30)); },
            QStringLiteral("Sonntag, 29. März 2026, 03:30"), QStringLiteral("Sunday, March 29, 2026, 3:30 AM")},
        {"header, first 02:30 of autumn", [] { return L10n::fullDateTime(utc(2026, 10, 25, 0, 30)); },
            QStringLiteral("Sonntag, 25. Oktober 2026, 02:30"), QStringLiteral("Sunday, October 25, 2026, 2:30 AM")},
        {"header, second 02:30 of autumn", [] { return L10n::fullDateTime(utc(2026, 10, 25, 1, 30)); },
            QStringLiteral("Sonntag, 25. Oktober 2026, 02:30"), QStringLiteral("Sunday, October 25, 2026, 2:30 AM")},
        // Voice memos: today and yesterday by the calendar, not by 24 hours.
        {"memo of the old year", [&] { return memoLine(utc(2026, 12, 31, 22, 50), newYear); },
            QStringLiteral("Gestern · 23:50 · 1,2 MB"), QStringLiteral("Yesterday · 11:50 PM · 1.2 MB")},
        {"memo of the new year", [&] { return memoLine(utc(2026, 12, 31, 23, 5), newYear); },
            QStringLiteral("Heute · 00:05 · 1,2 MB"), QStringLiteral("Today · 12:05 AM · 1.2 MB")},
        {"memo of a day and 20 minutes ago", [&] { return memoLine(utc(2026, 12, 30, 22, 50), newYear); },
            QStringLiteral("30. Dez. · 23:50 · 1,2 MB"), QStringLiteral("Dec 30 · 11:50 PM · 1.2 MB")},
        {"memo before the 23-hour day", [] { return memoLine(utc(2026, 3, 28, 22, 30), utc(2026, 3, 29, 21, 50)); },
            QStringLiteral("Gestern · 23:30 · 1,2 MB"), QStringLiteral("Yesterday · 11:30 PM · 1.2 MB")},
        {"memo on the 25-hour day", [] { return memoLine(utc(2026, 10, 24, 22, 10), utc(2026, 10, 25, 22, 50)); },
            QStringLiteral("Heute · 00:10 · 1,2 MB"), QStringLiteral("Today · 12:10 AM · 1.2 MB")},
        {"memo the day after the 25-hour day", [] { return memoLine(utc(2026, 10, 24, 22, 10), utc(2026, 10, 25, 23, 5)); },
            QStringLiteral("Gestern · 00:10 · 1,2 MB"), QStringLiteral("Yesterday · 12:10 AM · 1.2 MB")},
        // The recorder's calendar: a meeting from 23:30 to 00:30 runs at 00:10.
        {"meeting across midnight",
            [&] { return calendarRow(utc(2026, 12, 31, 22, 30), utc(2026, 12, 31, 23, 30), newYear); },
            QStringLiteral("● 23:30 Jahreswechsel"), QStringLiteral("● 11:30 PM Jahreswechsel")},
        {"meeting at the clock's jump", [] { return calendarFileRow(QStringLiteral("DTSTART:20260329T023000")); },
            QStringLiteral("03:30 Nachtschicht (2026-03-29T01:30:00Z)"), QStringLiteral("3:30 AM Nachtschicht (2026-03-29T01:30:00Z)")},
        {"meeting at the jump, Berlin named",
            [] { return calendarFileRow(QStringLiteral("DTSTART;TZID=Europe/Berlin:20260329T023000")); },
            QStringLiteral("03:30 Nachtschicht (2026-03-29T01:30:00Z)"), QStringLiteral("3:30 AM Nachtschicht (2026-03-29T01:30:00Z)")},
        {"meeting in the hour that comes twice", [] { return calendarFileRow(QStringLiteral("DTSTART:20261025T023000")); },
            QStringLiteral("02:30 Nachtschicht (2026-10-25T00:30:00Z)"), QStringLiteral("2:30 AM Nachtschicht (2026-10-25T00:30:00Z)")},
        {"meeting in the hour that comes twice, Berlin named",
            [] { return calendarFileRow(QStringLiteral("DTSTART;TZID=Europe/Berlin:20261025T023000")); },
            QStringLiteral("02:30 Nachtschicht (2026-10-25T00:30:00Z)"), QStringLiteral("2:30 AM Nachtschicht (2026-10-25T00:30:00Z)")},
        // The note of changes not saved names the day once it is another.
        {"unsaved since the old year", [&] { return L10n::unsavedChangesSince(utc(2026, 12, 31, 22, 50), newYear); },
            QStringLiteral("Änderungen seit 31.12.2026 23:50 sind nicht gespeichert"),
            QStringLiteral("Changes since 12/31/2026 11:50 PM are not saved")},
    };
    // The language is the outer loop, so it is switched once for the whole table. Moments, sizes
    // and meetings stay the same in both rounds; only wording, order and clock style may differ.
    for (const char* language : {"de", "en"}) {
        LocalizationService::shared().setLanguage(QString::fromLatin1(language));
        for (const Case& c : cases)
            EXPECT_EQ(c.shown().toStdString(), (qstrcmp(language, "de") == 0 ? c.de : c.en).toStdString()) << c.what << " in " << language;
    }
    // The language belongs to a shared service that outlives this test. German is set again
    // because the loop ends on English.
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
}

// A meeting moved to another day keeps the time its clock read, also to the
// night that skips it (it reads the hour after the jump, as the clock would
// have) or shows it twice: it never loses its date.
TEST(DatesAtEdgesTest, AMeetingMovedToAnotherDayKeepsItsClockTimeAcrossTheChanges)
{
    // Comes before everything else: the table below builds some of its times from a local date and
    // time, and these have to be read as Berlin time.
    BerlinClock berlin;
    ManualClock clock;
    ManualClock::Scope scope(clock);
    AppState state(std::make_unique<IdleRecorder>());
    MainWindowViewModel window(state);
    // This is the shared store and not one made for the test, so each case inserts a meeting of
    // its own and addresses it by its id.
    ModelContext& ctx = DatabaseService::shared().modelContext();
    LibraryViewModel library(ctx, state, window);
    const struct {
        const char* what;
        // A starting time is written as local time where the clock reading matters, and in UTC for
        // the spring day, where 01:30 UTC is the 03:30 after the jump. That meeting keeps 03:30 on
        // the 30th; it does not fall back to 02:30.
        QDateTime from;
        QDate to;
        QDateTime moved;
        QString row;
    } cases[] = {
        {"into the spring gap", QDateTime(QDate(2026, 3, 28), QTime(2, 30)), QDate(2026, 3, 29), utc(2026, 3, 29, 1, 30),
            QStringLiteral("29. März 2026")},
        {"out of the spring day", utc(2026, 3, 29, 1, 30), QDate(2026, 3, 30), QDateTime(QDate(2026, 3, 30), QTime(3, 30)),
            QStringLiteral("30. März 2026")},
        {"into the autumn fold", QDateTime(QDate(2026, 10, 24), QTime(2, 30)), QDate(2026, 10, 25), utc(2026, 10, 25, 0, 30),
            QStringLiteral("25. Oktober 2026")},
        {"over the year's end", QDateTime(QDate(2026, 12, 31), QTime(23, 30)), QDate(2027, 1, 1),
            QDateTime(QDate(2027, 1, 1), QTime(23, 30)), QStringLiteral("1. Januar 2027")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto t = Transcription::create(QStringLiteral("Nachtschicht"), c.from, QStringLiteral("de"));
        t->setStatusRaw(QStringLiteral("complete"));
        ctx.insert(t);
        ctx.save();
        // Only a day is passed, so the time of day has to come from the meeting itself. The checks
        // below read the result through t, so the change has to reach this very object.
        library.changeMeetingDate(t->id(), c.to);
        EXPECT_TRUE(t->meetingDate().isValid());
        // Compared as moments in UTC, because local text could not tell the first 02:30 of 25
        // October from the second. Expected is 00:30Z, the first.
        EXPECT_EQ(FixedDates::iso(t->meetingDate().toUTC()).toStdString(), FixedDates::iso(c.moved.toUTC()).toStdString());
        EXPECT_EQ(TranscriptionRowRules::dateText(t->meetingDate()).toStdString(), c.row.toStdString());
    }
    // The edges of the gap and of the fold.
    const auto moment = [](int month, int day, int hour, int minute) {
        return FixedDates::iso(LocalTimes::at(QDate(2026, month, day), QTime(hour, minute)).toUTC()).toStdString();
    };
    EXPECT_EQ(moment(3, 29, 1, 59), "2026-03-29T00:59:00Z");
    // In the gap 02:00 is read with the winter offset, which gives 01:00Z. That is the same
    // instant as 03:00 in summer time, so both checks expect one value.
    EXPECT_EQ(moment(3, 29, 2, 0), "2026-03-29T01:00:00Z");
    EXPECT_EQ(moment(3, 29, 3, 0), "2026-03-29T01:00:00Z");
    EXPECT_EQ(moment(10, 25, 1, 59), "2026-10-24T23:59:00Z");
    // In the fold the first pass counts: 02:00 in summer time is 00:00Z. The second pass runs from
    // 01:00Z to 02:00Z, which is why 03:00 lies three real hours after 02:00 minus one, at 02:00Z.
    EXPECT_EQ(moment(10, 25, 2, 0), "2026-10-25T00:00:00Z");
    EXPECT_EQ(moment(10, 25, 3, 0), "2026-10-25T02:00:00Z");
}
