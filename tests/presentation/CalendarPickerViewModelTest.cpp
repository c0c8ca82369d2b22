/*
 * Checks how calendar meetings turn into the app's selected meeting, participants and speaker
 * count. The first cases feed fixed times to the picker's static rules and to the menu model, with
 * no app state behind them. The last case goes the whole way: events written to an iCalendar file
 * are fetched by the state's calendar service, and the picker puts the running meeting into
 * AppState. Its steps depend on their order, since each starts from the selection the one before
 * left behind.
 */
#include "app/AppState.h"
#include "presentation/CalendarPickerViewModel.h"
#include "presentation/MeetingMenuModel.h"
#include "services/calendar/CalendarService.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {
QDateTime at(int h, int m) { return QDateTime(QDate(2026, 3, 14), QTime(h, m)); }

// The id also makes the title, so id "a" gives "Meeting a", which the menu labels below rely on.
// Each name serves as both mail address and display name; without names the meeting has no
// participants.
Meeting meeting(const QString& id, const QDateTime& start, const QDateTime& end, const QStringList& names = {})
{
    QList<Participant> people;
    for (const QString& n : names)
        people << Participant(QStringLiteral("mailto:") + n, n, std::nullopt, false);
    return Meeting(id, QStringLiteral("Meeting ") + id, start, end, people, QStringLiteral("Arbeit"));
}

// The trailing Z declares the time as UTC, so the conversion has to come before the formatting.
// The quotes keep T and Z as literal letters in the pattern.
QString utc(const QDateTime& t) { return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")); }

// Builds one event block with CRLF between its lines but none after the last, so the caller adds
// the break before whatever follows.
QString vevent(const QString& uid, const QString& summary, const QDateTime& start, const QDateTime& end,
    const QStringList& attendees)
{
    QStringList lines { QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:") + uid, QStringLiteral("DTSTAMP:20260101T000000Z"),
        QStringLiteral("SUMMARY:") + summary, QStringLiteral("DTSTART:") + utc(start), QStringLiteral("DTEND:") + utc(end) };
    for (const QString& a : attendees)
        lines << QStringLiteral("ATTENDEE;CN=%1;ROLE=REQ-PARTICIPANT:mailto:%2@firma.de").arg(a, a.toLower().remove(QLatin1Char(' ')));
    lines << QStringLiteral("END:VEVENT");
    return lines.join(QStringLiteral("\r\n"));
}

QDateTime pinnedNow()
{
    QDateTime now = QDateTime::currentDateTimeUtc();
    now.setTime(QTime(now.time().hour(), now.time().minute()));
    return now;
}
}

// Among the meetings running now the latest start wins, whatever the list order. With equal starts
// the one listed first stays chosen, which is why b and c are tried both ways round.
TEST(CalendarPickerViewModelTest, TheMeetingThatStartedLastIsChosen)
{
    const QDateTime now = at(9, 45);
    const Meeting early = meeting(QStringLiteral("a"), at(9, 0), at(10, 0));
    const Meeting late = meeting(QStringLiteral("b"), at(9, 30), at(10, 30));
    const Meeting sameStart = meeting(QStringLiteral("c"), at(9, 30), at(11, 0));
    const Meeting later = meeting(QStringLiteral("d"), at(10, 0), at(11, 0));
    // Ends exactly at the tested time and is still expected to win over "a", so the end of a
    // meeting counts as running.
    const Meeting endsNow = meeting(QStringLiteral("e"), at(9, 40), at(9, 45));
    struct Case {
        QList<Meeting> meetings;
        std::optional<QString> chosen;
    };
    const Case cases[] = {
        {{early, late}, QStringLiteral("b")},
        {{late, early}, QStringLiteral("b")},
        {{late, sameStart}, QStringLiteral("b")},
        {{sameStart, late}, QStringLiteral("c")},
        {{later}, std::nullopt},
        {{early, endsNow}, QStringLiteral("e")},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto chosen = CalendarPickerViewModel::runningMeetingToChoose(c.meetings, now);
        // Compares ids, with an empty optional standing for no choice, so one check covers both
        // outcomes.
        EXPECT_EQ(chosen ? std::optional<QString>(chosen->id()) : std::nullopt, c.chosen);
    }
}

// The names form a set, while the speaker count follows the attendee list. For A, a blank name, A
// and B, the blank is dropped and the repeated A still counts: two names but three speakers. No
// meeting gives 2 speakers, a meeting without attendees gives 1.
TEST(CalendarPickerViewModelTest, AttendeeNamesAndSpeakerCount)
{
    struct Case {
        std::optional<QStringList> attendees; // none: no meeting
        QSet<QString> names;
        qint64 speakers;
    };
    const Case cases[] = {
        {std::nullopt, {}, 2},
        {QStringList {}, {}, 1},
        {QStringList {QStringLiteral("A")}, {QStringLiteral("A")}, 1},
        {QStringList {QStringLiteral("A"), QStringLiteral(" \t "), QStringLiteral("A"), QStringLiteral("B")},
            {QStringLiteral("A"), QStringLiteral("B")}, 3},
        // The name is kept as written, blanks around it included.
        {QStringList {QStringLiteral(" Anna ")}, {QStringLiteral(" Anna ")}, 1},
    };
    for (const Case& c : cases) {
        // Stays empty when the case has no attendee list, which keeps "no meeting" apart from "a
        // meeting with nobody invited"; the two expect different counts.
        std::optional<Meeting> m;
        if (c.attendees)
            m = meeting(QStringLiteral("x"), at(9, 0), at(10, 0), *c.attendees);
        const auto setUp = CalendarPickerViewModel::setUpFor(m);
        EXPECT_EQ(setUp.names, c.names);
        EXPECT_EQ(setUp.speakerCount, c.speakers);
    }
}

TEST(CalendarPickerViewModelTest, ContentFollowsRecordingAccessAndMeetings)
{
    using C = CalendarPickerViewModel::Content;
    using S = CalendarAuthorizationStatus;
    struct Case {
        bool recording, selected;
        S status;
        bool upcoming;
        C content;
    };
    // The rows show an order of precedence. Recording with a chosen meeting gives the title even
    // when access is denied. Otherwise anything short of full access asks for it, even if upcoming
    // meetings are reported, and only with full access does the upcoming flag decide between
    // picker and noMeetings.
    const Case cases[] = {
        {true, true, S::fullAccess, true, C::meetingTitle},
        {true, true, S::denied, false, C::meetingTitle},
        {true, false, S::fullAccess, true, C::picker},
        {false, true, S::fullAccess, true, C::picker},
        {false, false, S::fullAccess, false, C::noMeetings},
        {false, false, S::notDetermined, true, C::requestAccess},
        {false, false, S::denied, false, C::requestAccess},
        {false, false, S::restricted, false, C::requestAccess},
        {false, false, S::writeOnly, true, C::requestAccess},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalendarPickerViewModel::contentFor(c.recording, c.selected, c.status, c.upcoming), c.content);
}

TEST(CalendarPickerViewModelTest, MenuEntriesMarkRunningMeetingsAndMatchByValue)
{
    MeetingMenuModel model;
    // Attached before the model is filled, so that it also watches the change made by setMeetings.
    // In Fatal mode a breach of the item model contract ends the run.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const Meeting running = meeting(QStringLiteral("a"), at(9, 0), at(10, 0));
    const Meeting upcoming = meeting(QStringLiteral("b"), at(11, 5), at(12, 0));
    model.setMeetings({running, upcoming}, at(9, 30));
    // Two meetings plus the leading "Kein Meeting" entry, so meetings start at row 1 and rowOf and
    // meetingAt have to allow for that shift.
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.index(0).data().toString(), QStringLiteral("Kein Meeting"));
    EXPECT_EQ(model.index(1).data().toString(), QStringLiteral("09:00 Meeting a"));
    EXPECT_EQ(model.index(2).data().toString(), QStringLiteral("11:05 Meeting b"));
    EXPECT_TRUE(model.index(1).data(MeetingMenuModel::RunningRole).toBool());
    EXPECT_FALSE(model.index(2).data(MeetingMenuModel::RunningRole).toBool());
    EXPECT_EQ(model.rowOf(std::nullopt), 0);
    EXPECT_EQ(model.rowOf(upcoming), 2);
    // The chosen meeting ended and dropped out of the list: no entry shows as chosen.
    EXPECT_EQ(model.rowOf(meeting(QStringLiteral("gone"), at(7, 0), at(8, 0))), -1);
    // Row 0 maps back to no meeting, the reverse of rowOf(std::nullopt) giving 0.
    EXPECT_FALSE(model.meetingAt(0).has_value());
    EXPECT_EQ(model.meetingAt(2)->id(), QStringLiteral("b"));
}

TEST(CalendarPickerViewModelTest, RunningCalendarMeetingFillsTheSetUpAndNoMeetingClearsIt)
{
    const QDateTime now = pinnedNow();
    // The events are placed relative to this same moment, so both are running by the test's clock
    // however long the case takes.
    ManualClock clock(now);
    ManualClock::Scope scope(clock);
    // Both events cover the pinned time. The second began 10 minutes ago and the first 30 minutes
    // ago, so "Kundentermin" must win.
    const QString events = vevent(QStringLiteral("early"), QStringLiteral("Jour fixe"), now.addSecs(-30 * 60), now.addSecs(30 * 60),
                               {QStringLiteral("Anna Müller")})
        + QStringLiteral("\r\n")
        + vevent(QStringLiteral("late"), QStringLiteral("Kundentermin"), now.addSecs(-10 * 60), now.addSecs(50 * 60),
            {QStringLiteral("Anna Müller"), QStringLiteral("Bernd Kahl"), QStringLiteral("Clara Roth")});
    // The file is in place before the state and its calendar service are built, and full access is
    // asserted before the picker appears.
    TestEnvironment::writeFile(QStringLiteral(".calendars/work/events.ics"),
        (QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Halvora//DE\r\n") + events
            + QStringLiteral("\r\nEND:VCALENDAR\r\n"))
            .toUtf8());

    AppState state(std::make_unique<IdleRecorder>());
    CalendarService& calendar = state.calendarService();
    ASSERT_EQ(calendar.authorizationStatus(), CalendarAuthorizationStatus::fullAccess);
    // Declared after the state, so it is destroyed first and the references it was given stay
    // valid throughout its life.
    CalendarPickerViewModel picker(state, calendar);
    picker.appear();
    // The selection arrives through the event loop some time after appear(), hence a wait instead
    // of a direct check.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state.selectedMeeting().has_value(); }));
    EXPECT_EQ(state.selectedMeeting()->title(), QStringLiteral("Kundentermin"));
    EXPECT_EQ(state.selectedParticipants(),
        (QSet<QString> {QStringLiteral("Anna Müller"), QStringLiteral("Bernd Kahl"), QStringLiteral("Clara Roth")}));
    EXPECT_EQ(state.speakerCount(), 3);
    EXPECT_EQ(picker.content(), CalendarPickerViewModel::Content::picker);

    picker.choose(std::nullopt);
    EXPECT_TRUE(state.selectedParticipants().isEmpty());
    // Back to the count that setUpFor gives without a meeting; the 3 from the attendees must not
    // linger.
    EXPECT_EQ(state.speakerCount(), 2);

    // "Kein Meeting" holds while the picker stays on screen, even across fetches...
    calendar.fetchMeetings();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !calendar.isFetching(); }));
    EXPECT_FALSE(state.selectedMeeting().has_value());
    // ...and the running meeting is chosen again when it comes back.
    picker.disappear();
    picker.appear();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state.selectedMeeting().has_value(); }));
    EXPECT_EQ(state.selectedMeeting()->title(), QStringLiteral("Kundentermin"));

    // During a recording nothing is chosen automatically and the title stands alone.
    picker.disappear();
    // Drops the meeting chosen in the previous step; otherwise the check at the end could not tell
    // an old selection from a new one.
    state.setSelectedMeeting(std::nullopt);
    state.setMicPermissionAuthorized(true);
    state.startRecording();
    ASSERT_TRUE(state.isRecording());
    picker.appear();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !calendar.isFetching(); }));
    // Delivers events still queued once the fetch is over, so that a late automatic choice would
    // show up in the checks below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(state.selectedMeeting().has_value());
    EXPECT_FALSE(picker.didAutoSelectMeeting());
}
