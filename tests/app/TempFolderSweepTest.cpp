#include "app/pipeline/TempFolderSweep.h"
#include "models/Transcription.h"
#include "platform/PartialFiles.h"
#include "platform/Paths.h"
#include "platform/WorkPool.h"
#include "platform/persistence/ModelContext.h"
#include "services/store/DatabaseService.h"
#include "support/FailingReads.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {
QString audioOf(int meeting) { return TestEnvironment::home() + QStringLiteral("/Aufnahmen/Meeting %1.m4a").arg(meeting); }

bool makeFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("audio") == 5;
}
}

// The meetings' read fails part-way (an I/O error on a page of their covering
// index, each time): memory lacks meetings the file holds, so it cannot say
// which files are free. A file this run named that is the audio of a meeting
// left unread stays; the library file is asked instead, and when it cannot
// say either (its meetings' own pages fail too), every file stays.
TEST(TempFolderSweepTest, AfterAReadThatFailedPartWayNoMeetingsAudioIsRemoved)
{
    constexpr int kMeetings = 2000;
    ModelContext& ctx = DatabaseService::shared().modelContext();
    for (int i = 0; i < kMeetings; ++i) {
        auto t = Transcription::create(QStringLiteral("Meeting %1").arg(i), QDateTime(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC).addSecs(i * 60),
            QStringLiteral("de"));
        t->setAudioURL(QUrl::fromLocalFile(audioOf(i)));
        ctx.insert(t);
    }
    ASSERT_TRUE(DatabaseService::shared().save());
    DatabaseService::checkpoint();
    const qint64 bar = ModelContext::setReadAfterOpeningFromRowsForTesting(1);
    const auto back = qScopeGuard([bar] { ModelContext::setReadAfterOpeningFromRowsForTesting(bar); });
    const QString store = DatabaseService::databaseURL();
    const auto index = FailingReads::middleLeaf(store, Transcription::entityDescription().narrowIndex());
    const auto rows = FailingReads::middleLeaf(store, Transcription::entityDescription().table());
    ASSERT_GT(index.first, 0);
    ASSERT_GT(rows.first, 0);

    struct Case {
        const char* name;
        // The pages failing once the meetings' read has failed.
        std::pair<qint64, qint64> after;
        bool strangerGoes;
    };
    const Case cases[] = {
        {"the library file answers", {-1, -1}, true},
        // The pages of the meetings' rows and of their covering index, whichever it reads.
        {"the library file cannot say", {std::min(index.first, rows.first), std::max(index.second, rows.second)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DatabaseService::resetForTesting();
        PartialFiles::resetForTesting();
        ASSERT_FALSE(DatabaseService::start());
        PartialFiles::shared().setKeeper(&TempFolderSweep::meetingUses);
        ModelContext& context = DatabaseService::shared().modelContext();
        ASSERT_TRUE(context.waitsToRead(Transcription::entityDescription().index));
        FailingReads disk;
        disk.failNext(store, 1 << 30, index.first, index.second);
        context.readWaitingRows();
        ASSERT_GT(FailingReads::failed(), 0);
        ASSERT_TRUE(DatabaseService::shared().writesStopped());
        if (c.after.first > 0)
            disk.failNext(store, 1 << 30, c.after.first, c.after.second);
        else
            disk.failNext(store, 0);

        QSet<QString> read;
        for (const auto& t : DatabaseService::shared().fetchAllTranscriptions())
            read.insert(t->audioURL()->toLocalFile());
        ASSERT_GT(read.size(), 0);
        ASSERT_LT(read.size(), kMeetings);
        int unread = 0;
        while (read.contains(audioOf(unread)))
            ++unread;
        const QString unreadAudio = audioOf(unread);
        const QString readAudio = *read.begin();
        const QString stranger = TestEnvironment::home() + QStringLiteral("/Aufnahmen/Fremd.m4a");
        for (const QString& path : {unreadAudio, readAudio, stranger}) {
            ASSERT_TRUE(makeFile(path));
            ASSERT_TRUE(PartialFiles::shared().add(path));
        }
        for (const QString& path : {unreadAudio, readAudio, stranger})
            PartialFiles::shared().discard(path);
        EXPECT_TRUE(QFile::exists(unreadAudio)) << "the audio of a meeting left unread was removed";
        EXPECT_TRUE(QFile::exists(readAudio));
        EXPECT_EQ(QFile::exists(stranger), !c.strangerGoes);
        for (const QString& path : {unreadAudio, readAudio, stranger})
            QFile::remove(path);
    }
}

// The quit asks about each file the run still names. A large library's
// meetings are looked at once, on the pool where the start's sweep reads
// them from the file: the quit reads none of them, not even while they
// still wait to be read, and a file it cannot tell about yet stays named for
// the next start, which tells. A meeting's new audio is known from its change.
TEST(TempFolderSweepTest, TheQuitReadsNoMeetingAndKeepsEveryMeetingsAudio)
{
    // Copies in the temporary folder, as an import leaves them for its form.
    const auto audioOf = [](int meeting) { return Paths::tempDir() + QStringLiteral("/Meeting %1.m4a").arg(meeting); };
    ModelContext& ctx = DatabaseService::shared().modelContext();
    for (int i = 0; i < 3; ++i) {
        auto t = Transcription::create(QStringLiteral("Meeting %1").arg(i), QDateTime(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC).addDays(i),
            QStringLiteral("de"));
        t->setAudioURL(QUrl::fromLocalFile(audioOf(i)));
        ctx.insert(t);
    }
    ASSERT_TRUE(DatabaseService::shared().save());
    DatabaseService::checkpoint();
    const qint64 bar = ModelContext::setReadAfterOpeningFromRowsForTesting(1);
    const auto back = qScopeGuard([bar] { ModelContext::setReadAfterOpeningFromRowsForTesting(bar); });
    const int meetings = Transcription::entityDescription().index;
    const QString stranger = Paths::tempDir() + QStringLiteral("/Fremd.m4a");
    const QString added = Paths::tempDir() + QStringLiteral("/Neu.m4a");
    // The work owner of the runs after the first quit's.
    std::optional<WorkPool> nextRun;

    // The sweep has not told the meetings' files when the quit comes.
    {
        SCOPED_TRACE("before the sweep");
        DatabaseService::resetForTesting();
        PartialFiles::resetForTesting();
        ASSERT_FALSE(DatabaseService::start());
        PartialFiles::shared().setKeeper(&TempFolderSweep::meetingUses);
        for (const QString& path : {audioOf(0), stranger}) {
            ASSERT_TRUE(makeFile(path));
            ASSERT_TRUE(PartialFiles::shared().add(path));
        }
        WorkPool::shared().askToStop();
        EXPECT_TRUE(PartialFiles::shared().discardAll().isEmpty());
        EXPECT_TRUE(DatabaseService::shared().modelContext().waitsToRead(meetings)) << "the quit read the meetings";
        EXPECT_TRUE(QFile::exists(audioOf(0)));
        EXPECT_TRUE(QFile::exists(stranger));
        // The next start tells, from the file.
        DatabaseService::resetForTesting();
        PartialFiles::resetForTesting();
        nextRun.emplace();
        ASSERT_FALSE(DatabaseService::start());
        EXPECT_EQ(TempFolderSweep::sweepAtStart().result(), QStringList {stranger});
        EXPECT_TRUE(QFile::exists(audioOf(0)));
    }
    {
        SCOPED_TRACE("after the sweep");
        nextRun.emplace();
        DatabaseService::resetForTesting();
        PartialFiles::resetForTesting();
        ASSERT_FALSE(DatabaseService::start());
        TempFolderSweep::sweepAtStart().waitForFinished();
        ModelContext& context = DatabaseService::shared().modelContext();
        for (const QString& path : {audioOf(1), stranger}) {
            ASSERT_TRUE(makeFile(path));
            ASSERT_TRUE(PartialFiles::shared().add(path));
        }
        PartialFiles::shared().discard(stranger);
        EXPECT_FALSE(QFile::exists(stranger));
        ASSERT_TRUE(context.waitsToRead(meetings));
        ASSERT_TRUE(makeFile(added));
        ASSERT_TRUE(PartialFiles::shared().add(added));
        ASSERT_TRUE(makeFile(stranger));
        ASSERT_TRUE(PartialFiles::shared().add(stranger));
        // A meeting made now takes a file the run named.
        auto t = Transcription::create(QStringLiteral("Neu"), QDateTime(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC), QStringLiteral("de"));
        context.insert(t);
        t->setAudioURL(QUrl::fromLocalFile(added));
        WorkPool::shared().askToStop();
        EXPECT_EQ(PartialFiles::shared().discardAll(), QStringList {stranger});
        EXPECT_TRUE(QFile::exists(audioOf(1)));
        EXPECT_TRUE(QFile::exists(added)) << "the audio a meeting took after the sweep was removed";
    }
}
