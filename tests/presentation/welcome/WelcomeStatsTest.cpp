#include "localization/LocalizationService.h"
#include "presentation/welcome/WelcomeRules.h"
#include "presentation/welcome/WelcomeStatsStore.h"

#include "models/Customer.h"
#include "models/Transcription.h"
#include "platform/WorkPool.h"
#include "platform/persistence/ModelContainer.h"
#include "platform/persistence/SqliteDatabase.h"
#include "services/store/DatabaseService.h"
#include "support/FailingReads.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
std::shared_ptr<Transcription> meeting(const QString& status, double duration, const std::optional<QString>& text)
{
    auto t = DatabaseService::shared().createTranscription(QStringLiteral("M"), QDateTime::currentDateTimeUtc(), nullptr,
        std::nullopt, QStringLiteral("de"), false);
    t->setStatusRaw(status);
    t->setDuration(duration);
    t->setTranscriptText(text);
    return t;
}

WelcomeStatsStore::Figures refreshed(WelcomeStatsStore& store)
{
    QSignalSpy spy(&store, &WelcomeStatsStore::figuresChanged);
    store.refresh(DatabaseService::shared().modelContainer());
    TestEnvironment::waitUntil([&] { return spy.count() > 0; }, 5000);
    return store.figures();
}
}

TEST(WelcomeStatsTest, GreetingByTheHour)
{
    struct Case { int hour; const char* greeting; };
    const Case cases[] = {
        {0, "Guten Abend!"}, {3, "Guten Abend!"}, {4, "Guten Abend!"}, {5, "Guten Morgen!"}, {11, "Guten Morgen!"}, {12, "Guten Tag!"}, {17, "Guten Tag!"}, {18, "Guten Abend!"},
        {23, "Guten Abend!"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WelcomeRules::greetingText(c.hour), QString::fromUtf8(c.greeting)) << c.hour;
}

TEST(WelcomeStatsTest, FigureTexts)
{
    struct Minutes { int minutes; const char* text; };
    const Minutes minutes[] = {{0, "0 Min."}, {42, "42 Min."}, {59, "59 Min."}, {60, "1 Std. 0 Min."}, {85, "1 Std. 25 Min."},
        {125, "2 Std. 5 Min."}};
    for (const Minutes& c : minutes)
        EXPECT_EQ(WelcomeRules::minutesText(c.minutes), QString::fromUtf8(c.text)) << c.minutes;
    // Under a minute in all, the seconds; from a minute on, the whole minutes.
    struct Recorded { qint64 seconds; const char* text; };
    const Recorded recorded[] = {{0, "0 Min."}, {1, "1 Sek."}, {57, "57 Sek."}, {59, "59 Sek."}, {60, "1 Min."}, {119, "1 Min."},
        {3600, "1 Std. 0 Min."}};
    for (const Recorded& c : recorded)
        EXPECT_EQ(WelcomeRules::recordedText(c.seconds), QString::fromUtf8(c.text)) << c.seconds;

    // The "k" groups the thousands; no separator inside the figure as well.
    struct Words { qint64 words; const char* de; const char* en; };
    const Words words[] = {{0, "0", "0"}, {999, "999", "999"}, {1000, "1,0k", "1.0k"}, {1049, "1,0k", "1.0k"},
        {12345, "12,3k", "12.3k"}, {999999, "1000,0k", "1000.0k"}, {1234567, "1234,6k", "1234.6k"},
        {20098700, "20098,7k", "20098.7k"}};
    for (const char* language : {"en", "de"}) {
        LocalizationService::shared().setLanguage(QString::fromLatin1(language));
        for (const Words& c : words)
            EXPECT_EQ(WelcomeRules::formattedWordCount(c.words), QString::fromUtf8(QByteArray(language) == "de" ? c.de : c.en))
                << language << " " << c.words;
    }

    EXPECT_EQ(WelcomeRules::transcriptLabel(1), QStringLiteral("Transkript"));
    EXPECT_EQ(WelcomeRules::transcriptLabel(0), QStringLiteral("Transkripte"));
    EXPECT_EQ(WelcomeRules::transcriptLabel(2), QStringLiteral("Transkripte"));
    // The nouns under the counts: singular for one.
    struct Noun { int count; const char* de; const char* en; };
    const Noun companies[] = {{0, "Unternehmen", "Companies"}, {1, "Unternehmen", "Company"}, {2, "Unternehmen", "Companies"}};
    const Noun wordNouns[] = {{1, "Wort", "Word"}, {2, "Wörter", "Words"}};
    for (const char* language : {"de", "en"}) {
        LocalizationService::shared().setLanguage(QString::fromLatin1(language));
        const bool de = QByteArray(language) == "de";
        for (const Noun& c : companies)
            EXPECT_EQ(WelcomeRules::customerLabel(c.count), QString::fromUtf8(de ? c.de : c.en)) << c.count << language;
        for (const Noun& c : wordNouns)
            EXPECT_EQ(WelcomeRules::wordLabel(c.count), QString::fromUtf8(de ? c.de : c.en)) << c.count << language;
    }
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
    EXPECT_EQ(WelcomeRules::balanceText(50), QStringLiteral("30 Min Guthaben"));
    EXPECT_EQ(WelcomeRules::balanceText(100), QStringLiteral("60 Min · ~1 h 0 min Guthaben"));
}

TEST(WelcomeStatsTest, WordsAreSeparatedByPlainSpacesOnly)
{
    struct Case { const char* text; qint64 words; };
    const Case cases[] = {
        {"", 0}, {"   ", 0}, {"eins", 1}, {"eins zwei", 2}, {"eins  zwei", 2}, {" eins zwei ", 2}, {"eins\nzwei", 1},
        {"eins\tzwei", 1}, {"Grüße aus Köln", 3}, {"eins\u00a0zwei", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WelcomeRules::countWords(QByteArrayView(c.text)), c.words) << c.text;
}

TEST(WelcomeStatsTest, OnlyFinishedMeetingsCount)
{
    WelcomeStatsStore store;
    // An empty library.
    EXPECT_EQ(WelcomeStatsStore::count(DatabaseService::shared().modelContainer().path()), WelcomeStatsStore::Figures());

    meeting(QStringLiteral("complete"), 3000, QStringLiteral("eins zwei  drei"));
    meeting(QStringLiteral("complete"), 599.9, std::nullopt);
    meeting(QStringLiteral("transcribing"), 9999, QStringLiteral("zählt nicht"));
    meeting(QStringLiteral("failed"), 9999, QStringLiteral("zählt nicht"));
    meeting(QStringLiteral("Complete"), 9999, QStringLiteral("kein Status"));
    DatabaseService::shared().modelContext().insert(Customer::create(QStringLiteral("Acme")));
    DatabaseService::shared().modelContext().insert(Customer::create(QStringLiteral("Globex")));
    ASSERT_TRUE(DatabaseService::shared().save());

    // 3599.9 s are 59 whole minutes.
    WelcomeStatsStore::Figures expected {2, 59, 3, 2, 3599};
    EXPECT_EQ(refreshed(store), expected);

    // A meeting that finishes and is saved joins the figures.
    auto late = meeting(QStringLiteral("transcribing"), 0.1, QStringLiteral("vier"));
    ASSERT_TRUE(DatabaseService::shared().save());
    late->setStatus(TranscriptionStatus::complete);
    ASSERT_TRUE(DatabaseService::shared().save());
    expected = {3, 60, 4, 2, 3600};
    EXPECT_EQ(refreshed(store), expected);

    // While the store's text index is still being filled (a library of the
    // earlier layout, just opened), meetings it has not counted yet count
    // all the same.
    {
        SqliteDatabase db;
        ASSERT_TRUE(db.open(DatabaseService::shared().modelContainer().path()));
        ASSERT_TRUE(db.exec(QStringLiteral("DELETE FROM ZTRANSCRIPTIONTEXTINFO")));
    }
    EXPECT_EQ(refreshed(store), expected);
}

TEST(WelcomeStatsTest, OnlyTheLatestRefreshPublishes)
{
    WelcomeStatsStore store;
    meeting(QStringLiteral("complete"), 60, QStringLiteral("a b"));
    ASSERT_TRUE(DatabaseService::shared().save());
    QSignalSpy spy(&store, &WelcomeStatsStore::figuresChanged);
    for (int i = 0; i < 5; ++i)
        store.refresh(DatabaseService::shared().modelContainer());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return spy.count() > 0; }, 5000));
    TestEnvironment::waitUntil([] { return false; }, 300);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_GE(store.transcriptCount(), 1);
}

// The figures come from the word counts the store keeps with each meeting,
// not from its transcript: equal to counting the texts, through changes, and
// for a store that had no counts yet.
TEST(WelcomeStatsTest, WordCountsAreKeptWithTheMeetings)
{
    const QString path = DatabaseService::shared().modelContainer().path();
    // Whatever earlier cases of this process left in the store.
    const qint64 base = WelcomeStatsStore::count(path).totalWords;
    auto a = meeting(QStringLiteral("complete"), 60, QStringLiteral("Grüße aus der  Straße"));
    auto b = meeting(QStringLiteral("complete"), 60, QStringLiteral(" eins\tzwei\ndrei "));
    meeting(QStringLiteral("failed"), 60, QStringLiteral("zählt nicht"));
    ASSERT_TRUE(DatabaseService::shared().save());
    EXPECT_EQ(WelcomeStatsStore::count(path).totalWords, base + 4 + 1);

    a->setTranscriptText(QStringLiteral("neu"));
    b->setStatus(TranscriptionStatus::failed);
    meeting(QStringLiteral("complete"), 60, QStringLiteral("a b c"));
    ASSERT_TRUE(DatabaseService::shared().save());
    EXPECT_EQ(WelcomeStatsStore::count(path).totalWords, base + 1 + 3);
    DatabaseService::shared().modelContext().remove(a.get());
    ASSERT_TRUE(DatabaseService::shared().save());
    EXPECT_EQ(WelcomeStatsStore::count(path).totalWords, base + 3);

    // A store from before the counts gets them once, after it opens; the
    // figures are the same before and after.
    DatabaseService::resetForTesting();
    {
        SqliteDatabase db;
        ASSERT_TRUE(db.open(path));
        ASSERT_TRUE(db.exec(QStringLiteral("DROP TRIGGER ZTRANSCRIPTION_TEXT_INSERT; DROP TRIGGER ZTRANSCRIPTION_TEXT_UPDATE; "
                                           "DROP TRIGGER ZTRANSCRIPTION_TEXT_DELETE; DROP TABLE ZTRANSCRIPTIONTEXTINFO")));
    }
    ASSERT_FALSE(DatabaseService::start());
    EXPECT_EQ(WelcomeStatsStore::count(path).totalWords, base + 3);
    {
        SqliteDatabase db;
        ASSERT_TRUE(db.open(path));
        while (!ModelContainer::continueTextIndex(db, Transcription::entityDescription(), 1000).complete) { }
    }
    EXPECT_EQ(WelcomeStatsStore::count(path).totalWords, base + 3);

    // The transcripts themselves are not read: a text changed behind the
    // store's back leaves the kept count as it was.
    DatabaseService::resetForTesting();
    {
        SqliteDatabase db;
        ASSERT_TRUE(db.open(path));
        ASSERT_TRUE(db.exec(QStringLiteral("DROP TRIGGER ZTRANSCRIPTION_TEXT_UPDATE; UPDATE ZTRANSCRIPTION SET ZTRANSCRIPTTEXT = 'x y z w v'")));
    }
    EXPECT_EQ(WelcomeStatsStore::count(path).totalWords, base + 3);
}

// A count stopped while it reads (a slow disk holds one of its reads) reads
// no further and gives no figures: its stop reaches its own connection.
TEST(WelcomeStatsTest, ACountStoppedWhileItReadsReadsNoFurther)
{
    // Not counted yet: the count reads every transcript, page by page.
    for (int i = 0; i < 200; ++i)
        meeting(QStringLiteral("complete"), 60, QStringLiteral("Grüße aus Köln, die Straße entlang. ").repeated(100));
    ASSERT_TRUE(DatabaseService::shared().save());
    const QString path = DatabaseService::shared().modelContainer().path();
    {
        SqliteDatabase db;
        ASSERT_TRUE(db.open(path));
        // The rows in the file itself, where the disk below reads them.
        ASSERT_TRUE(db.exec(QStringLiteral("DELETE FROM ZTRANSCRIPTIONTEXTINFO; PRAGMA wal_checkpoint(TRUNCATE)")));
    }
    FailingReads disk;
    disk.watch(path);
    ASSERT_EQ(WelcomeStatsStore::count(path).transcriptCount, 200);
    const int wholeCount = FailingReads::reads();
    ASSERT_GT(wholeCount, 200);

    disk.holdRead(path, wholeCount / 2);
    const WorkStopPtr stop = WorkStop::create();
    const QFuture<WelcomeStatsStore::Figures> counting = WorkPool::shared().run(stop, [path] { return WelcomeStatsStore::count(path); });
    ASSERT_TRUE(disk.waitUntilHeld(10000));
    stop->raise();
    disk.release();
    EXPECT_EQ(counting.result(), WelcomeStatsStore::Figures());
    // The held read itself, and none after it.
    EXPECT_EQ(FailingReads::reads(), wholeCount / 2 + 1);
}
