#include "app/AppDelegate.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContext.h"
#include "services/store/DatabaseService.h"
#include "services/store/DebugExportService.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// The dump kept on disk while the program runs: it follows the library's
// saves a few seconds after the last one, and the quit builds its own dump
// from it instead of reading the store again.
namespace {
QStringList dumps() { return QDir(DebugExportService::defaultDumpFolder()).entryList(QDir::Files, QDir::Name); }

QString dumpText(const QString& name)
{
    QFile file(QDir(DebugExportService::defaultDumpFolder()).filePath(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void saveMeeting(const QString& title, const QDateTime& at)
{
    DatabaseService::shared().modelContext().insert(Transcription::create(title, at, QStringLiteral("de")));
    ASSERT_TRUE(DatabaseService::shared().save());
}

void quit()
{
    AppDelegate delegate;
    int exits = 0;
    delegate.terminate = [&exits](int) { ++exits; };
    delegate.requestQuit();
    DebugExportService::waitForBackgroundDumps();
    EXPECT_EQ(exits, 1);
}
}

TEST(KeptDumpTest, TheDumpOnDiskFollowsTheSavesBeforeAnyQuit)
{
    ManualClock clock(QDateTime(QDate(2024, 5, 3), QTime(10, 0, 7)));
    ManualClock::Scope scope {clock};
    saveMeeting(QStringLiteral("Vor dem Start"), clock.now());
    DebugExportService::keepDumpCurrent();
    DebugExportService::waitForBackgroundDumps();
    ASSERT_EQ(dumps(), QStringList {QStringLiteral("2024-05-03_10-00-07_database-dump.md")});
    EXPECT_TRUE(dumpText(dumps().front()).contains(QStringLiteral("| Vor dem Start |")));

    // A burst of saves is read once, a few seconds after its last save.
    const int reads = DebugExportService::storeReadsForDumps();
    saveMeeting(QStringLiteral("Kunde Müller"), clock.now());
    clock.advance(1000);
    saveMeeting(QStringLiteral("Kunde Weiß"), clock.now());
    clock.advance(DebugExportService::keptDumpDelayMs - 1);
    DebugExportService::waitForBackgroundDumps();
    EXPECT_EQ(DebugExportService::storeReadsForDumps(), reads);
    clock.advance(1);
    DebugExportService::waitForBackgroundDumps();
    EXPECT_EQ(DebugExportService::storeReadsForDumps(), reads + 1);
    // This run's earlier dump makes way for it: the folder's ten stay the quits'.
    ASSERT_EQ(dumps(), QStringList {QStringLiteral("2024-05-03_10-00-11_database-dump.md")});
    const QString text = dumpText(dumps().front());
    EXPECT_TRUE(text.contains(QStringLiteral("| Kunde Müller |")) && text.contains(QStringLiteral("| Kunde Weiß |"))) << text.toStdString();

    // Saves that never pause are still dumped, no later than the latest delay.
    for (int waited = 0; waited < DebugExportService::keptDumpLatestMs; waited += 2000) {
        saveMeeting(QStringLiteral("Aufnahme %1").arg(waited), clock.now());
        clock.advance(2000);
    }
    DebugExportService::waitForBackgroundDumps();
    EXPECT_EQ(DebugExportService::storeReadsForDumps(), reads + 2);
    // The quit's dump alone is said to be created: one such line a quit.
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Kept dump written: 2024-05-03_10-00-11_database-dump.md")));
    EXPECT_FALSE(TestEnvironment::readLog().contains(QStringLiteral("Debug dump created: ")));
    quit();
    EXPECT_EQ(TestEnvironment::readLog().count(QStringLiteral("Debug dump created: ")), 1);
}

// The quit over a library not saved since the kept dump's read reads no
// store: its dump, under its own name and time, is built from that read.
// Saved after it, the quit reads the store as it stands.
TEST(KeptDumpTest, TheQuitReadsTheStoreOnlyWhenItWasSavedSinceTheKeptDump)
{
    struct Case {
        const char* name;
        qint64 laterMs;
        bool savedAfterKeptRead;
        int quitReads;
        const char* dump;
        const char* created;
    };
    for (const Case& c : {Case {"at rest", 60'000, false, 0, "2024-05-03_10-01-07_database-dump.md", "2024-05-03 10:01"},
             // The kept dump's name: replaced, not kept above the quit's as an earlier dump of that second would be.
             Case {"at rest within the kept dump's second", 0, false, 0, "2024-05-03_10-00-07_database-dump.md", "2024-05-03 10:00"},
             Case {"saved after the kept read", 60'000, true, 1, "2024-05-03_10-01-07_database-dump.md", "2024-05-03 10:01"}}) {
        SCOPED_TRACE(c.name);
        for (const QString& name : dumps())
            QFile::remove(QDir(DebugExportService::defaultDumpFolder()).filePath(name));
        ManualClock clock(QDateTime(QDate(2024, 5, 3), QTime(10, 0, 7)));
        ManualClock::Scope scope {clock};
        saveMeeting(QStringLiteral("Gespeichert"), clock.now());
        DebugExportService::keepDumpCurrent();
        DebugExportService::waitForBackgroundDumps();
        ASSERT_EQ(dumps().size(), 1);
        clock.advance(c.laterMs);
        if (c.savedAfterKeptRead)
            saveMeeting(QStringLiteral("Kurz vor dem Beenden"), clock.now());
        const int reads = DebugExportService::storeReadsForDumps();
        quit();
        EXPECT_EQ(DebugExportService::storeReadsForDumps() - reads, c.quitReads);
        ASSERT_EQ(dumps(), QStringList {QString::fromLatin1(c.dump)}) << "the quit's dump in place of the kept one";
        const QString text = dumpText(dumps().front());
        EXPECT_EQ(text.count(QStringLiteral("**Erstellt:** ")), 1);
        EXPECT_TRUE(text.startsWith(QStringLiteral("# Halvora - Database Dump\n**Erstellt:** ") + QString::fromLatin1(c.created)));
        EXPECT_TRUE(text.contains(QStringLiteral("| Gespeichert |")));
        EXPECT_EQ(text.contains(QStringLiteral("| Kurz vor dem Beenden |")), c.savedAfterKeptRead) << text.toStdString();
    }
}

// A quit that comes while the kept dump's first read is still under way
// (the first second) takes that read's snapshot: the store is read once.
TEST(KeptDumpTest, AQuitDuringTheFirstReadReadsTheStoreOnce)
{
    ManualClock clock(QDateTime(QDate(2024, 5, 3), QTime(10, 0, 7)));
    ManualClock::Scope scope {clock};
    for (int i = 0; i < 300; ++i)
        DatabaseService::shared().modelContext().insert(Transcription::create(QStringLiteral("Treffen %1").arg(i), clock.now(), QStringLiteral("de")));
    ASSERT_TRUE(DatabaseService::shared().save());
    const int reads = DebugExportService::storeReadsForDumps();
    DebugExportService::keepDumpCurrent();
    clock.advance(1000);
    quit();
    EXPECT_EQ(DebugExportService::storeReadsForDumps() - reads, 1);
    ASSERT_EQ(dumps(), QStringList {QStringLiteral("2024-05-03_10-00-08_database-dump.md")});
    EXPECT_TRUE(dumpText(dumps().front()).contains(QStringLiteral("## Transkriptionen (300)")));
}
