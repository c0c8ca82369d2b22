// The release notes and the what's-new rules: the list's shape, the numeric
// version order, which entries are new, and what closing remembers.
#include "core/AppVersion.h"
#include "core/SettingsKeys.h"
#include "localization/LocalizationService.h"
#include "localization/Translations.h"
#include "platform/UserDefaults.h"
#include "presentation/settings/Changelog.h"
#include "presentation/settings/WhatsNew.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {
// Reduces entries to their version strings in the same order, so the checks can compare plain
// lists.
QStringList versions(const QList<ChangelogEntry>& entries)
{
    QStringList v;
    for (const auto& e : entries)
        v << e.version;
    return v;
}
}

TEST(WhatsNewTest, ChangelogHoldsEveryReleaseNewestFirst)
{
    // The expected shape of one release: its version and date as written, and how many lines of
    // notes it has.
    struct Row { const char* version; const char* date; int lines; };
    const Row rows[] = {
        {"2.9.1", "2026-09-22", 8}, {"2.9.0", "2026-09-22", 10}, {"2.8.2", "2026-08-11", 10}, {"2.8.1", "2026-07-22", 7},
        {"2.8.0", "2026-07-08", 7}, {"2.7.0", "2026-07-06", 11}, {"2.6.0", "2026-06-21", 3}, {"2.5.1", "2026-06-20", 1},
        {"2.5.0", "2026-06-18", 5}, {"2.4.0", "2026-06-17", 3}, {"2.3.1", "2026-06-13", 2}, {"2.3.0", "2026-06-10", 5},
        {"2.2.0", "2026-06-09", 3}, {"2.1.7", "2026-06-08", 1}, {"2.1.6", "2026-06-08", 3}, {"2.1.5", "2026-06-08", 7},
        {"2.1.3", "2026-05-12", 2}, {"2.1.2", "2026-05-11", 4}, {"2.1.1", "2026-05-07", 2}, {"2.1.0", "2026-05-07", 8},
        {"2.0.0", "2026-04-30", 5}, {"1.7.1", "2026-04-14", 7}, {"1.7.0", "2026-04-14", 9}, {"1.6.3", "2026-04-09", 2},
        {"1.6.2", "2026-04-08", 4}, {"1.6.1", "2026-04-08", 5}, {"1.6", "2026-04-07", 5}, {"1.5", "2026-03-06", 5},
        {"1.4.2", "2026-03-06", 4}, {"1.4", "2026-03-01", 8}, {"1.3", "2026-03-01", 5}, {"1.2", "2026-02-27", 5},
        {"1.0", "2026-02-27", 10},
    };
    const QList<ChangelogEntry>& log = Changelog::changelog();
    // The loop below uses the same index for both lists, so a differing length has to stop the
    // test before it reads past the end of the table.
    ASSERT_EQ(log.size(), int(std::size(rows)));
    QSet<QString> lines;
    for (int i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].version, QString::fromLatin1(rows[i].version));
        EXPECT_EQ(log[i].date, QString::fromLatin1(rows[i].date));
        EXPECT_EQ(log[i].changes.size(), rows[i].lines) << rows[i].version;
        // Each entry must be strictly lower than the one before it, which rules out both a wrong
        // order and a version listed twice. It uses the same comparison that decides which entries
        // are new.
        if (i > 0) {
            EXPECT_LT(WhatsNew::compareVersions(log[i].version, log[i - 1].version), 0) << rows[i].version;
        }
        for (const QString& line : log[i].changes) {
            // The set spans all releases, so a line repeated in a later version fails too, not
            // just one repeated within a single entry.
            EXPECT_FALSE(lines.contains(line)) << "a line's text is its identity within the list: " << qPrintable(line);
            lines.insert(line);
            // The about tab shows every line in English too.
            EXPECT_TRUE(Translations::en().contains(line)) << qPrintable(line);
        }
    }
    // Spot checks on the exact wording, typographic dashes and quotes included. Index 1 is 2.9.0
    // and index 2 is 2.8.2. The German line is also the key of its translation, so a changed
    // character would lose the English text.
    EXPECT_TRUE(log[1].changes.first().startsWith(QStringLiteral("Neu: Rückfragen zu unsicheren Namen und Begriffen — die Analyse markiert, was sie vermutlich verhört hat")));
    EXPECT_TRUE(log[1].changes.first().endsWith(QStringLiteral(", und du bestätigst, korrigierst oder verwirfst jede Stelle mit einem Klick")));
    EXPECT_EQ(log[2].changes[6], QStringLiteral("Nichts geht mehr still verloren: Abbrechen fragt vor dem Verwerfen nach, Speichern wird sichtbar "
                                                "bestätigt, und Fehler erscheinen als deutliche Meldung mit „Erneut\"-Knopf — auch bei "
                                                "geschlossenem Fenster per Mitteilung"));
}

TEST(WhatsNewTest, TheRunningVersionIsTheNewestRelease)
{
    // The about tab shows the version above the notes and the what's-new
    // dialog lists what is newer than the last seen version: both only make
    // sense when the build carries the version of the newest entry.
    EXPECT_EQ(AppVersion::version(), Changelog::changelog().first().version);
}

TEST(WhatsNewTest, VersionsCompareByTheirNumbers)
{
    // The order field holds only a sign: 1 when a is newer, -1 when b is, 0 when they are equal.
    struct Case { const char* a; const char* b; int order; };
    // Digit runs compare as numbers, so 2.10.0 is above 2.9.1 and "010" is above "9". When one
    // version is the start of the other, the longer one is higher: 1.6.0 is above 1.6, and
    // 2.9.1-beta is above 2.9.1, unlike in semantic versioning. The 24-digit number would overflow
    // a 64-bit integer and must still beat 9.
    const Case cases[] = {
        {"2.10.0", "2.9.1", 1}, {"2.9.1", "2.9.0", 1}, {"1.6.0", "1.6", 1}, {"1.6", "1.6.0", -1}, {"1.6", "1.6", 0},
        {"2.0.0", "1.7.1", 1}, {"1.10", "1.9.9", 1}, {"010", "9", 1}, {"1.0a", "1.0", 1},
        {"1.0", "1.0a", -1}, {"", "1.0", -1}, {"2.9.1", "2.9.1-beta", -1}, {"123456789012345678901234", "9", 1},
    };
    for (const Case& c : cases) {
        const int got = WhatsNew::compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        // The comparison promises only a sign, not the exact values 1 and -1, so the result is
        // reduced to its sign first.
        EXPECT_EQ((got > 0) - (got < 0), c.order) << c.a << " vs " << c.b;
    }
}

TEST(WhatsNewTest, OnlyNewerEntriesAreListedInListOrder)
{
    // The last seen version itself is left out: after 2.8.2 come 2.9.1 and 2.9.0, still newest
    // first.
    EXPECT_EQ(versions(WhatsNew::entriesToShow(QStringLiteral("2.8.2"))), (QStringList {QStringLiteral("2.9.1"), QStringLiteral("2.9.0")}));
    EXPECT_TRUE(WhatsNew::entriesToShow(QStringLiteral("2.9.1")).isEmpty());
    const QStringList since171 = versions(WhatsNew::entriesToShow(QStringLiteral("1.7.1")));
    // In the table above, 21 releases stand before 1.7.1, from 2.9.1 down to 2.0.0. The size must
    // hold before first() and last() may be called.
    ASSERT_EQ(since171.size(), 21);
    EXPECT_EQ(since171.first(), QStringLiteral("2.9.1"));
    EXPECT_EQ(since171.last(), QStringLiteral("2.0.0"));
    // Without a remembered version nothing is filtered, so all 33 entries come back.
    EXPECT_EQ(WhatsNew::entriesToShow(std::nullopt).size(), 33);
    // A remembered "1.6.0" counts as newer than the entry "1.6", so that entry is not offered
    // again.
    EXPECT_FALSE(versions(WhatsNew::entriesToShow(QStringLiteral("1.6.0"))).contains(QStringLiteral("1.6")));
}

TEST(WhatsNewTest, ClosingRemembersTheRunningVersion)
{
    // An absent key reads as no version at all, which is the case that lists everything.
    EXPECT_FALSE(WhatsNew::lastSeenVersion());
    WhatsNew::recordSeen(QStringLiteral("2.9.1"));
    EXPECT_EQ(UserDefaults::standard().string(SettingsKeys::whatsNewLastSeenVersion), QStringLiteral("2.9.1"));
    EXPECT_EQ(WhatsNew::lastSeenVersion(), QStringLiteral("2.9.1"));
}
