/*
 * Checks how meetings and participants are built from calendar data: what replaces missing fields,
 * how name and mail address are derived from an attendee, and which differences count for
 * equality. Two tests change copies of one sample event, while the attendee test passes its cases
 * straight to Participant.
 */
#include "models/Meeting.h"
#include "platform/calendar/CalendarEvent.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// Returned by value, so a test can alter its event freely. The second attendee has no name on
// purpose.
CalendarEvent sampleEvent()
{
    CalendarEvent e;
    e.eventIdentifier = QStringLiteral("evt-1");
    e.title = QStringLiteral("Planung");
    // Fixed UTC times keep the event the same in whatever time zone the test runs.
    e.startDate = QDateTime(QDate(2026, 3, 14), QTime(9, 0), Qt::UTC);
    e.endDate = QDateTime(QDate(2026, 3, 14), QTime(10, 0), Qt::UTC);
    e.calendarTitle = QStringLiteral("Arbeit");
    e.attendees = {
        {QStringLiteral("mailto:anna@firma.de"), QStringLiteral("Anna"), CalendarAttendee::Role::chair},
        {QStringLiteral("mailto:bob@firma.de"), std::nullopt, CalendarAttendee::Role::required},
    };
    return e;
}

} // namespace

TEST(MeetingTest, ReplacementsForMissingEventData)
{
    CalendarEvent e = sampleEvent();
    e.eventIdentifier.reset();
    e.title.reset();
    e.calendarTitle.reset();
    e.attendees.clear();
    const Meeting a(e), b(e);
    // 36 characters are 32 hex digits and 4 hyphens, a UUID without braces.
    EXPECT_EQ(a.id().size(), 36);
    EXPECT_NE(a, b); // each gets its own random id
    EXPECT_EQ(a.title(), QStringLiteral("Ohne Titel"));
    EXPECT_EQ(a.calendarName(), QString());
    EXPECT_TRUE(a.participants().isEmpty());

    // A title that is present but empty is kept; the replacement is for an absent one.
    e.title = QString(QLatin1String(""));
    EXPECT_EQ(Meeting(e).title(), QString());
}

TEST(MeetingTest, AttendeesFromTheirCalendarAddresses)
{
    struct Case {
        CalendarAttendee attendee;
        QString name;
        std::optional<QString> email;
        bool organizer;
        // False if the name is missing, empty or itself just a mail address, even inside quotes or
        // angle brackets. Such a name is still returned unchanged.
        bool ownName;
    };
    // Without a name, the mail address is used, then the last part of the path ("dora"), or what
    // follows the first colon ("uuid:5678-efgh"). The "mailto:" prefix matches in either case, and
    // "%20" is decoded to a space.
    const Case cases[] = {
        {{QStringLiteral("mailto:bob@firma.de"), std::nullopt, CalendarAttendee::Role::required},
         QStringLiteral("bob@firma.de"), QStringLiteral("bob@firma.de"), false, false},
        {{QStringLiteral("MAILTO:carl@firma.de"), QStringLiteral("Carl"), CalendarAttendee::Role::optional},
         QStringLiteral("Carl"), QStringLiteral("carl@firma.de"), false, true},
        // Only a "mailto:" value is an address; another ID reaches nobody.
        {{QStringLiteral("https://firma.de/leute/dora"), std::nullopt, CalendarAttendee::Role::chair},
         QStringLiteral("dora"), std::nullopt, true, false},
        {{QStringLiteral("urn:uuid:1234-abcd"), QStringLiteral("Tom Kranz"), CalendarAttendee::Role::required},
         QStringLiteral("Tom Kranz"), std::nullopt, false, true},
        {{QStringLiteral("urn:uuid:5678-efgh"), std::nullopt, CalendarAttendee::Role::required},
         QStringLiteral("uuid:5678-efgh"), std::nullopt, false, false},
        {{QStringLiteral("mailto:Lea%20Sommer@x.example"), QStringLiteral("Lea"), CalendarAttendee::Role::required},
         QStringLiteral("Lea"), QStringLiteral("Lea Sommer@x.example"), false, true},
        {{QStringLiteral("mailto:eva@firma.de"), QString(QLatin1String("")), CalendarAttendee::Role::nonParticipant},
         QString(), QStringLiteral("eva@firma.de"), false, false},
        {{QStringLiteral("mailto:kai@x.example"), QStringLiteral("'kai.wolf@extern.example'"), CalendarAttendee::Role::required},
         QStringLiteral("'kai.wolf@extern.example'"), QStringLiteral("kai@x.example"), false, false},
        {{QStringLiteral("mailto:ina@x.example"), QStringLiteral("\"<ina.hahn@extern.example>\""), CalendarAttendee::Role::required},
         QStringLiteral("\"<ina.hahn@extern.example>\""), QStringLiteral("ina@x.example"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attendee.url.toStdString());
        const Participant p(c.attendee);
        // The id keeps the address as delivered, including prefix, case and escapes.
        EXPECT_EQ(p.id(), c.attendee.url);
        EXPECT_EQ(p.name(), c.name);
        EXPECT_EQ(p.email(), c.email);
        EXPECT_EQ(p.isOrganizer(), c.organizer);
        EXPECT_EQ(p.hasOwnName(), c.ownName);
    }
}

TEST(MeetingTest, EqualityIsFieldwiseOrderedAndCanonical)
{
    const CalendarEvent e = sampleEvent();
    const Meeting m(e);
    EXPECT_EQ(m, Meeting(e));
    EXPECT_EQ(qHash(m), qHash(Meeting(e)));

    // The same two attendees in another order make a different meeting.
    CalendarEvent swapped = e;
    std::swap(swapped.attendees[0], swapped.attendees[1]);
    EXPECT_NE(m, Meeting(swapped));

    // "u" followed by U+0308 and the single character "ü" look the same and must compare equal.
    // The hashes have to agree too, or a hashed container could hold both.
    CalendarEvent decomposed = e;
    decomposed.title = QStringLiteral("Planung Ju\u0308rgen");
    CalendarEvent composed = e;
    composed.title = QStringLiteral("Planung Jürgen");
    EXPECT_EQ(Meeting(decomposed), Meeting(composed));
    EXPECT_EQ(qHash(Meeting(decomposed)), qHash(Meeting(composed)));

    // An empty mail address is not the same as none.
    const Participant withMail(QStringLiteral("x"), QStringLiteral("X"), QStringLiteral(""), false);
    const Participant withoutMail(QStringLiteral("x"), QStringLiteral("X"), std::nullopt, false);
    EXPECT_NE(withMail, withoutMail);
    EXPECT_EQ(QSet<Participant>({withoutMail, withoutMail}).size(), 1);
}
