#include "app/RecordingClock.h"
#include "app/RecordingFileName.h"
#include "support/ManualClock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

TEST(RecordingClockTest, CountsWholeTicksAcrossAPause)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    RecordingClock rc;
    rc.setDuration(0);
    rc.startTimer();
    clock.advance(2500);
    rc.stopTimer(); // pause: the half second already begun is not counted
    clock.advance(10000);
    rc.startTimer();
    clock.advance(3000);
    rc.stopTimer();
    QCoreApplication::processEvents();
    EXPECT_EQ(rc.duration(), 5.0);
    clock.advance(5000);
    EXPECT_EQ(rc.duration(), 5.0);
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
        { "a/b\\\\c?d%e*f|g\"h<i>j", "abcdefghij" }, { "\t  Name \t", "Name" }, { "Zeile\nzwei", "Zeile\nzwei" },
        { ":/?", "" },
        // White space is every space separator and tab; line breaks stay.
        { "\u00A0Anna\u2003", "Anna" }, { "\u3000\t\u2009", "" }, { "Ende\u2028", "Ende\u2028" },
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
            "2025-05-02 - Oezil - Zeta - Quartals-Review  Planung" },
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
