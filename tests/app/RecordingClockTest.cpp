#include "app/RecordingClock.h"
#include "app/RecordingFileName.h"
#include "support/ManualClock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <vector>

// The time shown is the time recorded: late ticks do not add up and a pause
// in the middle of a second keeps the part of the second already recorded.
TEST(RecordingClockTest, ShowsTheTimeRecordedAcrossLateTicksAndPauses)
{
    struct Case {
        const char* name;
        qint64 lateness;
        std::vector<std::pair<qint64, qint64>> runsAndPauses; // recorded ms, then paused ms
    } cases[] = {
        { "no pause, punctual ticks", 0, { { 67100, 0 } } },
        { "no pause, every tick 150 ms late", 150, { { 67100, 0 } } },
        { "two pauses in the middle of a second, late ticks", 180, { { 20400, 5000 }, { 30300, 12000 }, { 16400, 0 } } },
        { "ten short runs", 90, { { 700, 300 }, { 1700, 100 }, { 2500, 900 }, { 300, 300 }, { 4900, 2000 },
                                    { 800, 100 }, { 999, 1 }, { 1001, 50 }, { 6600, 700 }, { 450, 0 } } },
    };
    for (const Case& c : cases) {
        ManualClock clock;
        ManualClock::Scope scope(clock);
        clock.setLateness(c.lateness);
        RecordingClock rc;
        rc.setDuration(0);
        qint64 recorded = 0;
        for (const auto& [run, pause] : c.runsAndPauses) {
            rc.startTimer();
            clock.advance(run);
            recorded += run;
            // While running the shown time trails the recorded time by less
            // than a second plus the lateness of one tick.
            EXPECT_LE(rc.duration(), recorded / 1000.0) << c.name;
            EXPECT_GE(rc.duration(), (recorded - 1000 - c.lateness) / 1000.0) << c.name;
            rc.stopTimer();
            clock.advance(pause);
        }
        QCoreApplication::processEvents();
        EXPECT_NEAR(rc.duration(), recorded / 1000.0, 0.3) << c.name;
        clock.advance(5000);
        EXPECT_NEAR(rc.duration(), recorded / 1000.0, 0.3) << c.name << ": paused time is not counted";
    }
}

TEST(RecordingClockTest, ANewRecordingStartsFromZero)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    RecordingClock rc;
    rc.startTimer();
    clock.advance(4200);
    rc.stopTimer();
    rc.setDuration(0);
    rc.startTimer();
    clock.advance(2100);
    QCoreApplication::processEvents();
    EXPECT_EQ(rc.duration(), 2.0);
    rc.stopTimer();
    EXPECT_NEAR(rc.duration(), 2.1, 1e-9);
}

TEST(RecordingClockTest, ATickAfterTheClockIsGoneChangesNothing)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    auto* rc = new RecordingClock();
    rc->startTimer();
    delete rc;
    clock.advance(3000);
    QCoreApplication::processEvents();
    SUCCEED();
}

TEST(RecordingClockTest, FileNameRules)
{
    struct CleanCase {
        const char* in;
        const char* out;
    } cleans[] = {
        { "Jörg Müßig", "Joerg Muessig" }, { "ÄÖÜ äöü ß", "AeOeUe aeoeue ss" }, { "Review: Q3", "Review Q3" },
        { "a/b\\\\c?d%e*f|g\"h<i>j", "abcdefghij" }, { "\t  Name \t", "Name" },
        // Line breaks and control characters are no part of a file name.
        { "Zeile\nzwei", "Zeile zwei" }, { "a\r\n\x01" "b\x7f", "a b" },
        { ":/?", "" },
        // White space is every space separator and tab.
        { "\u00A0Anna\u2003", "Anna" }, { "\u3000\t\u2009", "" }, { "Ende\u2028", "Ende" },
        // Decomposed umlauts are the same letters as the composed ones.
        { "Mu\u0308ller", "Mueller" }, { "A\u0308rger O\u0308l", "Aerger Oel" },
        // A mark on another letter is left alone; a mark after a removed character survives it.
        { "e\u0308 u\u0308\u0301", "e\u0308 u\u0308\u0301" }, { "/\u0308", "\u0308" },
    };
    for (const auto& c : cleans)
        EXPECT_EQ(RecordingFileName::cleanName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;

    const QDate day(2025, 5, 2);
    struct NameCase {
        QSet<QString> selected;
        const char* extra;
        std::optional<QString> title;
        const char* expected;
    } names[] = {
        { {}, "", std::nullopt, "2025-05-02 - Meeting" },
        { { QStringLiteral("Zeta"), QString::fromUtf8("Özil") }, "", QStringLiteral("Quartals-Review / Planung"),
            "2025-05-02 - Zeta - Özil - Quartals-Review  Planung" },
        // A calendar's "Last, First" reads as the person is stored; a title's
        // line break is a blank and its letters stay.
        { { QStringLiteral("Roth, Tom"), QStringLiteral("Berg, Anna") }, "", QString::fromUtf8("Übergabe\nProjekt Straße"),
            "2025-05-02 - Anna Berg - Tom Roth - Übergabe Projekt Straße" },
        { {}, "Alpha - Beta, , Gamma", std::nullopt, "2025-05-02 - Alpha - Beta - Gamma - Meeting" },
        { {}, "Alpha-Beta", std::nullopt, "2025-05-02 - Alpha - Beta - Meeting" },
        { { QStringLiteral("zed"), QStringLiteral("Alpha") }, "", std::nullopt, "2025-05-02 - Alpha - zed - Meeting" },
        { { QStringLiteral("Alpha") }, "Alpha, ???", QStringLiteral("::"), "2025-05-02 - Alpha - Alpha - " },
        { {}, "   ", QStringLiteral("Review: Q3"), "2025-05-02 - Review Q3" },
        { { QString::fromUtf8("\u00A0\u2003") }, "\u00A0Anna\u2003, \u2002", QString::fromUtf8("\u00A0"),
            "2025-05-02 - Anna - " },
    };
    for (const auto& c : names)
        EXPECT_EQ(RecordingFileName::generateFilename(day, c.selected, QString::fromUtf8(c.extra), c.title),
            QString::fromUtf8(c.expected))
            << c.expected;
}
