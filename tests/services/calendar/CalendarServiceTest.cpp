/*
 * Runs the calendar service on calendar files written into the test's own home folder and compares
 * access state, calendar titles and meetings with what those files say. The helpers build VEVENT
 * text, wrap it into a calendar and store it; the service then reads the files, and its lists are
 * checked once its fetch has ended. Where a test expects meetings from the first fetch, the files
 * and the pinned clock must be in place before the service is built, because building it already
 * reads the access state and starts that fetch. Event times are offsets from the pinned now, so
 * the expected lists hold on whatever day the tests run.
 */
#include "platform/calendar/ICalendarFileStore.h"
#include "services/calendar/CalendarService.h"
#include "support/FifoTrap.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Converting first and then writing the literal Z keeps the instant, whatever zone the argument is
// in. The text ends at whole seconds, so a time with milliseconds would not survive the way
// through a file. The tests also use it to build the expected ids of recurring meetings.
QString utc(const QDateTime& t) { return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")); }

// A VEVENT in UTC times; `extra` holds further content lines.
QString event(const QString& uid, const QString& summary, const QDateTime& start, const QDateTime& end,
              const QStringList& extra = {})
{
    QStringList lines{QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:") + uid,
                      QStringLiteral("DTSTAMP:20260101T000000Z")};
    // A null summary leaves the SUMMARY line out, which is how an event without a title is made;
    // an empty but non-null one would still write the line with nothing after the colon.
    if (!summary.isNull())
        lines << QStringLiteral("SUMMARY:") + summary;
    // The extra lines must stand before END:VEVENT, or rules, attendees and status would not
    // belong to the event.
    lines << QStringLiteral("DTSTART:") + utc(start) << QStringLiteral("DTEND:") + utc(end) << extra
          << QStringLiteral("END:VEVENT");
    // CRLF is the line end iCalendar prescribes. There is none after the last line, since
    // calendar() puts the breaks between components itself.
    return lines.join(QStringLiteral("\r\n"));
}

QByteArray calendar(const QStringList& components)
{
    return (QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Halvora//DE\r\n")
            + components.join(QStringLiteral("\r\n")) + QStringLiteral("\r\nEND:VCALENDAR\r\n"))
        .toUtf8();
}

// The folder stands for one calendar and gives it its title unless a displayname file lies in it.
// Writing the same name again replaces the file, which the parse count test relies on.
void writeVdir(const QString& folder, const QString& file, const QStringList& components)
{
    TestEnvironment::writeFile(QStringLiteral(".calendars/") + folder + QLatin1Char('/') + file,
                               calendar(components));
}

// Now, pinned to a whole minute so that file times and the clock agree exactly.
QDateTime pinnedNow()
{
    QDateTime now = QDateTime::currentDateTimeUtc();
    // Setting hour and minute alone zeroes seconds and milliseconds: 10:42:37.512 becomes
    // 10:42:00.000. Without this, a start read back from a file would differ from the expected one
    // by the lost milliseconds.
    now.setTime(QTime(now.time().hour(), now.time().minute()));
    return now;
}

// Waits for a running fetch and returns at once when there is none, so it proves something only
// after a step that started one. The result has to be asserted: false means the fetch was still
// running when the wait gave up.
bool settle(CalendarService& service)
{
    return TestEnvironment::waitUntil([&] { return !service.isFetching(); });
}

// Keeps the order and the duplicates, so one comparison with a list of titles checks selection,
// sorting and count together.
QStringList titles(const QList<Meeting>& meetings)
{
    QStringList out;
    for (const Meeting& m : meetings)
        out << m.title();
    return out;
}

} // namespace

// Follows one service from no calendar source, through a refused request, to a granted one after a
// calendar has appeared. The refusal must not be final: the second request looks at the folders
// again.
TEST(CalendarServiceTest, NoCalendarAtAllIsNotDeterminedAndEmpty)
{
    CalendarService service;
    EXPECT_EQ(service.authorizationStatus(), CalendarAuthorizationStatus::notDetermined);
    service.fetchMeetings();
    // Checked straight after the call, without waiting: a fetch without access must not even
    // begin.
    EXPECT_FALSE(service.isFetching());
    EXPECT_TRUE(service.googleWorkspaceCalendars().isEmpty());
    EXPECT_TRUE(service.upcomingMeetings().isEmpty());
    EXPECT_FALSE(service.currentMeeting().has_value());

    // Asking finds nothing to read: refused, without an error line.
    std::optional<bool> answer;
    // The answer may come after the call has returned. The optional tells "not answered yet" from
    // "answered no", which a plain bool could not.
    service.requestAccess([&](bool granted) { answer = granted; });
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    EXPECT_EQ(service.authorizationStatus(), CalendarAuthorizationStatus::denied);
    EXPECT_FALSE(TestEnvironment::readLog().contains(QStringLiteral("Calendar access error")));

    // A calendar appears; asking again grants access and loads everything.
    const QDateTime now = pinnedNow();
    ManualClock clock(now);
    ManualClock::Scope scope(clock);
    writeVdir(QStringLiteral("arbeit"), QStringLiteral("a.ics"),
              {event(QStringLiteral("a"), QStringLiteral("Planung"), now.addSecs(600), now.addSecs(3600))});
    // Without the reset the next wait would end at once on the first answer, and the old refusal
    // would be checked as the new one.
    answer.reset();
    service.requestAccess([&](bool granted) { answer = granted; });
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    EXPECT_EQ(service.authorizationStatus(), CalendarAuthorizationStatus::fullAccess);
    ASSERT_EQ(service.googleWorkspaceCalendars().size(), 1);
    EXPECT_EQ(service.googleWorkspaceCalendars().first().title, QStringLiteral("arbeit"));
    // The calendar list is there as soon as the answer is, but the meetings come from the fetch
    // that the grant starts, so they need this further wait.
    ASSERT_TRUE(settle(service));
    EXPECT_EQ(titles(service.upcomingMeetings()), QStringList{QStringLiteral("Planung")});
}

TEST(CalendarServiceTest, UnreadableSourceIsAnAccessErrorThatKeepsTheLists)
{
    // A file where the calendar folder belongs: the source exists but cannot be read as calendars.
    TestEnvironment::writeFile(QStringLiteral(".calendars"), "kein Ordner");
    CalendarService service;
    // A source that exists but cannot be read is denied from the start, unlike a home without any
    // source, which is notDetermined until somebody asks.
    EXPECT_EQ(service.authorizationStatus(), CalendarAuthorizationStatus::denied);

    std::optional<bool> answer;
    service.requestAccess([&](bool granted) { answer = granted; });
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    EXPECT_EQ(service.authorizationStatus(), CalendarAuthorizationStatus::denied);
    const QStringList errors = TestEnvironment::readLog().split(QLatin1Char('\n')).filter(
        QStringLiteral("Calendar access error: "));
    // Exactly one line for the building of the service and the request together: the request must
    // log the error, and it must not be logged twice.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("[CalendarService]"))
                || errors.first().contains(QStringLiteral("CalendarService")));
    EXPECT_TRUE(service.upcomingMeetings().isEmpty());
}

// An empty folder is a readable source with nothing in it. Access is therefore full without any
// request, where an absent folder gives notDetermined and a plain file in its place gives denied.
TEST(CalendarServiceTest, EmptyCalendarFolderGrantsAccessWithEmptyLists)
{
    QDir().mkpath(TestEnvironment::home() + QStringLiteral("/.calendars"));
    CalendarService service;
    EXPECT_EQ(service.authorizationStatus(), CalendarAuthorizationStatus::fullAccess);
    ASSERT_TRUE(settle(service));
    EXPECT_TRUE(service.googleWorkspaceCalendars().isEmpty());
    EXPECT_TRUE(service.upcomingMeetings().isEmpty());
    EXPECT_FALSE(service.currentMeeting().has_value());
}

TEST(CalendarServiceTest, MeetingsAroundNowInOrderWithTheirAttendees)
{
    const QDateTime now = pinnedNow();
    ManualClock clock(now);
    // Declared after the clock and before the service, so destruction runs in the safe order: the
    // service goes first, then the scope, then the clock it refers to.
    ManualClock::Scope scope(clock);
    // Takes fractions of an hour: at(0.5) lies 1800 seconds ahead, at(-1.5) lies 5400 seconds
    // back.
    const auto at = [&](double hours) { return now.addSecs(qint64(hours * 3600)); };

    TestEnvironment::writeFile(QStringLiteral(".calendars/arbeit/displayname"), "Arbeit\n");
    writeVdir(QStringLiteral("arbeit"), QStringLiteral("running.ics"),
              {event(QStringLiteral("running"), QStringLiteral("Seit einer Stunde"), at(-1), at(0.5))});
    writeVdir(QStringLiteral("arbeit"), QStringLiteral("ended.ics"),
              {event(QStringLiteral("ended"), QStringLiteral("Vorbei"), at(-1.5), at(-5.0 / 60))});
    writeVdir(QStringLiteral("arbeit"), QStringLiteral("tomorrow.ics"),
              {event(QStringLiteral("tomorrow"), QStringLiteral("Kunde morgen früh"), at(20), at(21),
                     {QStringLiteral("ORGANIZER;CN=Chefin:mailto:chefin@firma.de"),
                      QStringLiteral("ATTENDEE;CN=Anna Müller;ROLE=CHAIR;PARTSTAT=ACCEPTED:mailto:anna@firma.de"),
                      QStringLiteral("ATTENDEE;ROLE=REQ-PARTICIPANT:mailto:bob@firma.de"),
                      QStringLiteral("ATTENDEE;CN=Carl Berger;ROLE=OPT-PARTICIPANT:MAILTO:carl@firma.de"),
                      // No address at all: nobody to match or to address, so no participant.
                      QStringLiteral("ATTENDEE;ROLE=REQ-PARTICIPANT:mailto:"),
                      QStringLiteral("ATTENDEE;CN=Raum 3;ROLE=REQ-PARTICIPANT:MAILTO: ")})});
    writeVdir(QStringLiteral("arbeit"), QStringLiteral("later.ics"),
              {event(QStringLiteral("later"), QStringLiteral("In drei Tagen"), at(72), at(73))});
    // The series begins at 2 - 168 = -166 hours, so its first occurrence is long over and the
    // second falls at +2 hours. The meeting is found only if the rule is expanded.
    writeVdir(QStringLiteral("arbeit"), QStringLiteral("weekly.ics"),
              {event(QStringLiteral("weekly"), QStringLiteral("Jour fixe"), at(2 - 7 * 24), at(3 - 7 * 24),
                     {QStringLiteral("RRULE:FREQ=WEEKLY")})});
    // DATE values carry no zone and mean local days, hence the local date. DTEND is exclusive, so
    // tomorrow's date makes the event cover just today. It spans the pinned now and still must not
    // appear among the meetings.
    const QDate today = now.toLocalTime().date();
    writeVdir(QStringLiteral("arbeit"), QStringLiteral("allday.ics"),
              {QStringLiteral("BEGIN:VEVENT\r\nUID:allday\r\nSUMMARY:Feiertag\r\nDTSTART;VALUE=DATE:%1\r\n"
                              "DTEND;VALUE=DATE:%2\r\nEND:VEVENT")
                   .arg(today.toString(QStringLiteral("yyyyMMdd")), today.addDays(1).toString(QStringLiteral("yyyyMMdd")))});
    // At +3 hours it would fit between two listed meetings, so its status alone keeps it out.
    writeVdir(QStringLiteral("arbeit"), QStringLiteral("cancelled.ics"),
              {event(QStringLiteral("cancelled"), QStringLiteral("Abgesagt"), at(3), at(4),
                     {QStringLiteral("STATUS:CANCELLED")})});
    writeVdir(QStringLiteral("arbeit"), QStringLiteral("untitled.ics"),
              {event(QStringLiteral("untitled"), QString(), at(4), at(5))});
    // Evolution's local calendar with its display name in the source file.
    TestEnvironment::writeFile(QStringLiteral(".local/share/evolution/calendar/1a2b/calendar.ics"),
                               calendar({event(QStringLiteral("evo"), QStringLiteral("Zahnarzt"), at(6), at(7))}));
    // The source file has the same base name, 1a2b, as the calendar's folder; that links the
    // display name to the calendar.
    TestEnvironment::writeFile(QStringLiteral(".config/evolution/sources/1a2b.source"),
                               "[Data Source]\nDisplayName=Privat\nEnabled=true\n\n[Calendar]\nBackendName=local\n");

    CalendarService service;
    EXPECT_EQ(service.authorizationStatus(), CalendarAuthorizationStatus::fullAccess);
    // The titles are available before the fetch has ended. The calendars under .calendars come
    // before Evolution's.
    ASSERT_EQ(service.googleWorkspaceCalendars().size(), 2);
    EXPECT_EQ(service.googleWorkspaceCalendars()[0].title, QStringLiteral("Arbeit"));
    EXPECT_EQ(service.googleWorkspaceCalendars()[1].title, QStringLiteral("Privat"));
    ASSERT_TRUE(settle(service));

    const QList<Meeting>& upcoming = service.upcomingMeetings();
    EXPECT_EQ(titles(upcoming), (QStringList{QStringLiteral("Seit einer Stunde"), QStringLiteral("Jour fixe"),
                                             QStringLiteral("Ohne Titel"), QStringLiteral("Zahnarzt"),
                                             QStringLiteral("Kunde morgen früh")}));
    ASSERT_TRUE(service.currentMeeting().has_value());
    // A running meeting is listed among the upcoming ones as well, here in first place.
    EXPECT_EQ(*service.currentMeeting(), upcoming[0]);
    EXPECT_EQ(upcoming[0].id(), QStringLiteral("running"));
    EXPECT_EQ(upcoming[0].startDate(), at(-1));
    EXPECT_EQ(upcoming[0].endDate(), at(0.5));
    EXPECT_EQ(upcoming[0].calendarName(), QStringLiteral("Arbeit"));
    // An occurrence of a series gets the UID plus its start in UTC as id, because the UID alone
    // would be shared by the whole series. The single event above keeps its bare UID.
    EXPECT_EQ(upcoming[1].id(), QStringLiteral("weekly/") + utc(at(2)));
    EXPECT_EQ(upcoming[1].startDate(), at(2));
    EXPECT_EQ(upcoming[3].calendarName(), QStringLiteral("Privat"));

    // Five ATTENDEE lines give three participants, in file order. The organizer is not added, and
    // the last value is true for the attendee with ROLE=CHAIR, not for the organizer. An attendee
    // without a CN takes the address as name.
    const QList<Participant>& attendees = upcoming[4].participants();
    const QList<Participant> expected{
        Participant(QStringLiteral("mailto:anna@firma.de"), QStringLiteral("Anna Müller"),
                    QStringLiteral("anna@firma.de"), true),
        Participant(QStringLiteral("mailto:bob@firma.de"), QStringLiteral("bob@firma.de"),
                    QStringLiteral("bob@firma.de"), false),
        // "MAILTO:" in the file reaches the values as the canonical lower-case scheme.
        Participant(QStringLiteral("mailto:carl@firma.de"), QStringLiteral("Carl Berger"),
                    QStringLiteral("carl@firma.de"), false),
    };
    EXPECT_EQ(attendees, expected);
    EXPECT_TRUE(upcoming[0].participants().isEmpty());
}

TEST(CalendarServiceTest, RecurrenceExceptionsAndTimeZonesFromTheFile)
{
    const QDateTime now = pinnedNow();
    ManualClock clock(now);
    ManualClock::Scope scope(clock);
    const auto at = [&](int hours) { return now.addSecs(hours * 3600); };
    // Wall times in a zone three hours ahead of UTC, defined by the file itself.
    const auto plus3 = [&](int hours) {
        // Moves the UTC time three hours on and writes it without a Z. With now at 09:00 UTC,
        // plus3(1) gives T130000, which means 10:00 UTC only when the file's zone is applied; a
        // reader that ignored it would be hours off.
        return at(hours).toUTC().addSecs(3 * 3600).toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    };
    // The name is no IANA zone, so the offset can come from this definition alone. Both offsets
    // are +0300, so there is no change of time to consider.
    const QString vtimezone = QStringLiteral(
        "BEGIN:VTIMEZONE\r\nTZID:Test/Plus3\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
        "TZOFFSETFROM:+0300\r\nTZOFFSETTO:+0300\r\nTZNAME:P3\r\nEND:STANDARD\r\nEND:VTIMEZONE");
    // Every three hours from five hours ago: -5, -2, +1, +4, +7, ... +22 within the window.
    const QString master = QStringLiteral(
        "BEGIN:VEVENT\r\nUID:serie\r\nSUMMARY:Standup\r\nDTSTART;TZID=Test/Plus3:%1\r\nDURATION:PT30M\r\n"
        "RRULE:FREQ=HOURLY;INTERVAL=3\r\nEXDATE;TZID=Test/Plus3:%2\r\nEND:VEVENT")
                               .arg(plus3(-5), plus3(4));
    // RECURRENCE-ID names the slot being replaced, +7, while DTSTART and DTEND give the new time,
    // +8 to +9. The +7 slot must vanish, not stand beside the moved one.
    const QString moved = QStringLiteral(
        "BEGIN:VEVENT\r\nUID:serie\r\nRECURRENCE-ID;TZID=Test/Plus3:%1\r\nSUMMARY:Standup verschoben\r\n"
        "DTSTART;TZID=Test/Plus3:%2\r\nDTEND;TZID=Test/Plus3:%3\r\nEND:VEVENT")
                              .arg(plus3(7), plus3(8), plus3(9));
    // Cancels a single slot, +10, and leaves the rest of the series alone. The one argument fills
    // both places marked %1.
    const QString dropped = QStringLiteral(
        "BEGIN:VEVENT\r\nUID:serie\r\nRECURRENCE-ID;TZID=Test/Plus3:%1\r\nSTATUS:CANCELLED\r\nSUMMARY:Standup\r\n"
        "DTSTART;TZID=Test/Plus3:%1\r\nDURATION:PT30M\r\nEND:VEVENT")
                                .arg(plus3(10));
    writeVdir(QStringLiteral("team"), QStringLiteral("serie.ics"), {vtimezone, master, moved, dropped});

    // A zone named by its IANA name without a definition in the file.
    const QDateTime berlinStart = at(23).toTimeZone(QTimeZone("Europe/Berlin"));
    writeVdir(QStringLiteral("team"), QStringLiteral("berlin.ics"),
              {QStringLiteral("BEGIN:VEVENT\r\nUID:berlin\r\nSUMMARY:Berlin\r\nDTSTART;TZID=Europe/Berlin:%1\r\n"
                              "DURATION:PT1H\r\nEND:VEVENT")
                   .arg(berlinStart.toString(QStringLiteral("yyyyMMdd'T'HHmmss")))});

    CalendarService service;
    ASSERT_TRUE(settle(service));
    const QList<Meeting>& upcoming = service.upcomingMeetings();
    QList<QDateTime> starts;
    for (const Meeting& m : upcoming)
        starts << m.startDate();
    // From the slots -5, -2, 1, 4, 7, 10, 13, 16, 19, 22 the first two are over, 4 is excluded by
    // EXDATE, 7 has moved to 8 and 10 is cancelled. The Berlin event adds 23.
    EXPECT_EQ(starts, (QList<QDateTime>{at(1), at(8), at(13), at(16), at(19), at(22), at(23)}));
    EXPECT_EQ(titles(upcoming).at(1), QStringLiteral("Standup verschoben"));
    // The moved meeting keeps the id of its original slot, +7, although it now starts at +8, so
    // moving an occurrence does not change its identity.
    EXPECT_EQ(upcoming.at(1).id(), QStringLiteral("serie/") + utc(at(7)));
    EXPECT_EQ(upcoming.at(1).endDate(), at(9));
    EXPECT_EQ(upcoming.at(0).id(), QStringLiteral("serie/") + utc(at(1)));
    EXPECT_EQ(upcoming.at(0).endDate(), at(1).addSecs(1800));
    EXPECT_EQ(upcoming.last().title(), QStringLiteral("Berlin"));
    // The occurrence at -2 hours lasted 30 minutes and ended 90 minutes ago, so nothing is
    // running.
    EXPECT_FALSE(service.currentMeeting().has_value());
}

TEST(CalendarServiceTest, RunningAndUpcomingFollowTheBoundaries)
{
    const QDateTime now = pinnedNow();
    ManualClock clock(now);
    ManualClock::Scope scope(clock);
    const auto at = [&](int minutes) { return now.addSecs(minutes * 60); };

    // Deliberately not in order of start, so the expected order has to come from sorting. The
    // cases lie around the edges: one ends exactly now, one ended five minutes ago, one starts 25
    // hours ahead.
    QStringList events{
        event(QStringLiteral("late-start"), QStringLiteral("Ab halb"), at(-30), at(30)),
        event(QStringLiteral("early-start"), QStringLiteral("Ab voll"), at(-60), at(60)),
        event(QStringLiteral("ends-now"), QStringLiteral("Endet jetzt"), at(-45), at(0)),
        event(QStringLiteral("gone"), QStringLiteral("Vorbei"), at(-90), at(-5)),
        event(QStringLiteral("too-far"), QStringLiteral("Übermorgen"), at(25 * 60), at(26 * 60)),
    };
    // Twelve half-hour meetings on the full hours, more than the list takes, so that its limit
    // shows.
    for (int i = 1; i <= 12; ++i)
        events << event(QStringLiteral("f%1").arg(i), QStringLiteral("Zukunft %1").arg(i), at(60 * i), at(60 * i + 30));
    writeVdir(QStringLiteral("k"), QStringLiteral("all.ics"), events);

    CalendarService service;
    ASSERT_TRUE(settle(service));
    ASSERT_TRUE(service.currentMeeting().has_value());
    // Three meetings touch the present; the one that started first, 60 minutes ago, is the current
    // one.
    EXPECT_EQ(service.currentMeeting()->title(), QStringLiteral("Ab voll"));
    QStringList expected{QStringLiteral("Ab voll"), QStringLiteral("Endet jetzt"), QStringLiteral("Ab halb")};
    // Three running ones and seven future ones make ten, the list's limit; numbers 8 to 12 are cut
    // off. The meeting ending exactly now still counts, the one 25 hours ahead does not.
    for (int i = 1; i <= 7; ++i)
        expected << QStringLiteral("Zukunft %1").arg(i);
    EXPECT_EQ(titles(service.upcomingMeetings()), expected);

    // A snapshot: the lists change only with the next fetch.
    clock.advance(2 * 3600 * 1000);
    // The clock now stands at +120 minutes and this meeting ended at +60, yet it is still
    // reported.
    EXPECT_EQ(service.currentMeeting()->title(), QStringLiteral("Ab voll"));
    service.fetchMeetings();
    ASSERT_TRUE(settle(service));
    ASSERT_TRUE(service.currentMeeting().has_value());
    // It starts exactly at the new now, so the start itself belongs to the running time. Number 1
    // ended at +90 minutes and is gone.
    EXPECT_EQ(service.currentMeeting()->title(), QStringLiteral("Zukunft 2")); // 02:00–02:30
    EXPECT_EQ(service.upcomingMeetings().size(), 10);
    // Numbers 2 to 11 fill the ten places. Number 12, ten hours ahead by now, is cut by the limit
    // and not by the time window.
    EXPECT_EQ(service.upcomingMeetings().last().title(), QStringLiteral("Zukunft 11"));
}

TEST(CalendarServiceTest, FilesAreParsedAgainOnlyWhenTheyChange)
{
    const QDateTime now = pinnedNow();
    ManualClock clock(now);
    ManualClock::Scope scope(clock);
    writeVdir(QStringLiteral("k"), QStringLiteral("a.ics"),
              {event(QStringLiteral("a"), QStringLiteral("Alt"), now.addSecs(600), now.addSecs(1200))});
    writeVdir(QStringLiteral("k"), QStringLiteral("b.ics"),
              {event(QStringLiteral("b"), QStringLiteral("Bleibt"), now.addSecs(1800), now.addSecs(2400))});
    TestEnvironment::writeFile(QStringLiteral(".calendars/k/broken.ics"), "das ist kein Kalender");

    // The test keeps its own share of the store to read the parse count, which covers every fetch
    // of this service.
    auto store = std::make_shared<ICalendarFileStore>();
    CalendarService service(store);
    ASSERT_TRUE(settle(service));
    // The broken file counts as parsed too. The unchanged count after the second fetch shows that
    // it is not tried again while it stays the same.
    EXPECT_EQ(store->parseCount(), 3);
    service.fetchMeetings();
    ASSERT_TRUE(settle(service));
    EXPECT_EQ(store->parseCount(), 3);

    const QString path = TestEnvironment::home() + QStringLiteral("/.calendars/k/a.ics");
    writeVdir(QStringLiteral("k"), QStringLiteral("a.ics"),
              {event(QStringLiteral("a"), QStringLiteral("Neu"), now.addSecs(600), now.addSecs(1200))});
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // "Alt" and "Neu" are equally long, so the size does not give the change away, and a rewrite
    // this soon might carry the same file time. Moving the time a minute ahead makes the change
    // certain to be seen. ReadWrite keeps the content, and setFileTime needs an open file.
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    f.close();
    QFile::remove(TestEnvironment::home() + QStringLiteral("/.calendars/k/b.ics"));
    service.fetchMeetings();
    ASSERT_TRUE(settle(service));
    // One more than before, for the changed file: neither the removal of b.ics nor the untouched
    // broken file costs a parse.
    EXPECT_EQ(store->parseCount(), 4);
    EXPECT_EQ(titles(service.upcomingMeetings()), QStringList{QStringLiteral("Neu")});
}

TEST(CalendarServiceTest, SwitchedOffEvolutionCalendarsAndEventsWithoutUid)
{
    const QDateTime now = pinnedNow();
    ManualClock clock(now);
    ManualClock::Scope scope(clock);
    const auto noUid = [](const QString& summary, const QDateTime& start) {
        return QStringLiteral("BEGIN:VEVENT\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:%1\r\nDTSTART:%2\r\nDTEND:%3\r\n"
                              "END:VEVENT")
            .arg(summary, utc(start), utc(start.addSecs(1800)));
    };
    // The third source has no switch in its data source section, so it counts as switched on.
    const struct {
        const char* folder;
        const char* source;
        const char* title;
    } evolution[] = {
        { "on", "[Data Source]\nDisplayName=An\nEnabled=true\n", "Sichtbar" },
        { "off", "[Data Source]\nDisplayName=Aus\nEnabled=false\n", "Versteckt" },
        // Only the data source's switch counts; a section of the same key elsewhere does not.
        { "other", "[Data Source]\nDisplayName=Anders\n[Alarms]\nEnabled=false\n", "Auch sichtbar" },
    };
    for (const auto& c : evolution) {
        const QString folder = QString::fromLatin1(c.folder);
        TestEnvironment::writeFile(QStringLiteral(".local/share/evolution/calendar/%1/calendar.ics").arg(folder),
            calendar({event(folder, QString::fromUtf8(c.title), now.addSecs(600), now.addSecs(1200))}));
        TestEnvironment::writeFile(QStringLiteral(".config/evolution/sources/%1.source").arg(folder), c.source);
    }
    // Without a UID the service has to form ids itself. Two events here share a start and differ
    // in title, and b.ics repeats the first one exactly, so neither start nor content is enough to
    // tell them apart.
    writeVdir(QStringLiteral("k"), QStringLiteral("a.ics"),
        {noUid(QStringLiteral("Eins"), now.addSecs(3600)), noUid(QStringLiteral("Zwei"), now.addSecs(3600)),
            noUid(QStringLiteral("Drei"), now.addSecs(7200))});
    writeVdir(QStringLiteral("k"), QStringLiteral("b.ics"), {noUid(QStringLiteral("Eins"), now.addSecs(3600))});

    CalendarService service;
    QStringList calendarTitles;
    for (const EventCalendar& c : service.googleWorkspaceCalendars())
        calendarTitles << c.title;
    EXPECT_EQ(calendarTitles, (QStringList{QStringLiteral("k"), QStringLiteral("An"), QStringLiteral("Anders")}));
    ASSERT_TRUE(settle(service));
    // A copy, because the next fetch may replace the list and the old one is compared with the new
    // below.
    const QList<Meeting> first = service.upcomingMeetings();
    EXPECT_FALSE(titles(first).contains(QStringLiteral("Versteckt")));
    // Three events from a.ics, one from b.ics and one each from the two Evolution calendars that
    // are switched on. The repeated event is not merged away.
    ASSERT_EQ(first.size(), 6);

    // Every id differs, also for the same start in one file and the same event in another file.
    QSet<QString> ids;
    for (const Meeting& m : first)
        ids.insert(m.id());
    // The set drops duplicates, so the sizes match only when no two ids are equal.
    EXPECT_EQ(ids.size(), first.size());

    // The next fetch finds the same meetings, so nothing is reported as changed.
    int changes = 0;
    // Connected after the first fetch has ended, so the counter sees the second one alone.
    QObject::connect(&service, &CalendarService::upcomingMeetingsChanged, [&] { ++changes; });
    service.fetchMeetings();
    ASSERT_TRUE(settle(service));
    EXPECT_EQ(service.upcomingMeetings(), first);
    EXPECT_EQ(changes, 0);
}

// The name files beside the calendars lie in folders the program does not
// own: a FIFO there must not hold up the service's start (the main window
// waits for it), and the calendar then goes by its folder's name.
TEST(CalendarServiceTest, AFifoInPlaceOfANameOrSourceFileHoldsNothingUp)
{
    const QDateTime now = pinnedNow();
    ManualClock clock(now);
    ManualClock::Scope scope(clock);
    writeVdir(QStringLiteral("arbeit"), QStringLiteral("a.ics"),
        {event(QStringLiteral("a"), QStringLiteral("Termin"), now.addSecs(600), now.addSecs(1200))});
    TestEnvironment::writeFile(QStringLiteral(".local/share/evolution/calendar/1a2b/calendar.ics"),
        calendar({event(QStringLiteral("evo"), QStringLiteral("Zahnarzt"), now.addSecs(1800), now.addSecs(2400))}));
    FifoTrap trap;
    const QString home = TestEnvironment::home();
    // Opening a FIFO for reading normally blocks until somebody opens it for writing, so a plain
    // read of the name file would hang here. The calendar files themselves are regular and must
    // still be read.
    ASSERT_TRUE(trap.make(home + QStringLiteral("/.calendars/arbeit/displayname")));
    ASSERT_TRUE(trap.make(home + QStringLiteral("/.config/evolution/sources/1a2b.source")));

    CalendarService service;
    // Asked before settle(), so that an open during the building of the service is told apart from
    // one during the fetch.
    EXPECT_FALSE(trap.fired()) << "the start waited for a writer on a FIFO";
    QStringList calendarTitles;
    for (const EventCalendar& c : service.googleWorkspaceCalendars())
        calendarTitles << c.title;
    // Both titles fall back to the folder names, for the vdir calendar and for Evolution's alike.
    EXPECT_EQ(calendarTitles, (QStringList{QStringLiteral("arbeit"), QStringLiteral("1a2b")}));
    ASSERT_TRUE(settle(service));
    EXPECT_FALSE(trap.fired()) << "the fetch waited for a writer on a FIFO";
    EXPECT_EQ(titles(service.upcomingMeetings()), (QStringList{QStringLiteral("Termin"), QStringLiteral("Zahnarzt")}));
    const QString log = TestEnvironment::readLog();
    // The skip must be visible in the log with its reason and the full path, since the calendar
    // otherwise just shows a different name.
    EXPECT_TRUE(log.contains(QStringLiteral("Calendar name file skipped: not a regular file (FIFO): ") + home
        + QStringLiteral("/.calendars/arbeit/displayname"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Evolution source file skipped: not a regular file (FIFO): ") + home
        + QStringLiteral("/.config/evolution/sources/1a2b.source"))) << log.toStdString();
}
