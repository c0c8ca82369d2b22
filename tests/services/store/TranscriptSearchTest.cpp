#include "core/TextRules.h"
#include "models/Transcription.h"
#include "platform/WorkPool.h"
#include "platform/persistence/ModelContainer.h"
#include "platform/persistence/SqliteDatabase.h"
#include "services/store/DatabaseService.h"
#include "services/store/TranscriptSearch.h"
#include "support/FailingReads.h"
#include "support/StoreRestarts.h"
#include "support/TickingClock.h"
#include "support/TestEnvironment.h"

#include <QScopeGuard>
#include <QSignalSpy>

#include <gtest/gtest.h>

// The library's search run by SQLite over the saved rows finds exactly the
// meetings the in-memory rule finds: title or transcript, case-insensitive,
// "ß" as "ss", diacritics counting, no match ending inside a character, the
// text used unchanged.
namespace {
struct Meeting {
    QString title;
    std::optional<QString> transcript;
};

const Meeting kMeetings[] = {
    {QStringLiteral("Übergabe Straße"), std::nullopt},
    {QStringLiteral("U\u0308bergabe"), QStringLiteral("Protokoll")}, // Ü as U and a combining diaeresis
    {QStringLiteral("Weekly"), QStringLiteral("Wir sprechen über die HAUPTSTRASSE und den Fuß")},
    {QStringLiteral("Café"), QStringLiteral("Cafe\u0301 am Markt")},
    {QStringLiteral("Jour fixe"), QStringLiteral("MÜLLER sagt: Größe zählt")},
    {QStringLiteral("Einzelwort"), QStringLiteral("Ohneleerzeichen")},
    {QStringLiteral("Kelvin"), QStringLiteral("273 \u212A und ſtraße")}, // Kelvin sign, long s
    {QStringLiteral("Leer"), QString()},
    {QStringLiteral("ẞ-Versalien"), QStringLiteral("GROẞ")},
    {QStringLiteral("Zeichen"), QStringLiteral("q\u0323 unter dem Punkt, a\u20D7 mit Pfeil")},
    {QStringLiteral("Zitat"), QStringLiteral("Er sagte \"Prüfung\" und a*b OR c NEAR(x)")},
    {QStringLiteral("Lücken"), QStringLiteral("drei   Leerzeichen\tund\nZeilen")},
    {QStringLiteral("Ma\u0323\u0302rz"), QStringLiteral("e\u0301\u0301 doppelt")}, // marks that compose only in part
    // A Greek question mark and a varia, whose normal forms are ";" and "`",
    // each alone in its meeting: where the other stands beside it, a plain
    // search that misses one is saved by the other.
    {QStringLiteral("Frage\u037E"), QStringLiteral("a\u037Eb und c")},
    {QStringLiteral("Akzent"), QStringLiteral("ein \u1FEFZitat\u1FEF und")},
};

const QString kSearches[] = {
    QStringLiteral("übergabe"), QStringLiteral("uber"), QStringLiteral("über"), QStringLiteral("strasse"), QStringLiteral("STRASSE"),
    QStringLiteral("straße"), QStringLiteral("fuss"), QStringLiteral("cafe"), QStringLiteral("caf"), QStringLiteral("café"),
    QStringLiteral("müller"), QStringLiteral("MULLER"), QStringLiteral("grösse"), QStringLiteral("größe"), QStringLiteral(" "),
    QStringLiteral("  "), QStringLiteral("k und"), QStringLiteral("gross"), QStringLiteral("q"), QStringLiteral("a"), QStringLiteral("protokoll "),
    QStringLiteral("e\u0301"), QStringLiteral("é"), QStringLiteral("ss"),
    // From three characters on the store answers from its index.
    QStringLiteral("ÜBERGABE STR"), QStringLiteral("U\u0308bergabe"), QStringLiteral("hauptstraße"), QStringLiteral("gross"),
    QStringLiteral("GROẞ"), QStringLiteral("ſtr"), QStringLiteral("\u212Aund"), QStringLiteral("273 k"), QStringLiteral("q\u0323 unter"),
    QStringLiteral("unter dem"), QStringLiteral("a\u20D7 mit"), QStringLiteral("ma\u0323"), QStringLiteral("mậrz"), QStringLiteral("é\u0301 d"),
    QStringLiteral("e d"), QStringLiteral("\"prüfung\""), QStringLiteral("a*b"), QStringLiteral("b or c"), QStringLiteral("near(x"),
    QStringLiteral("   "), QStringLiteral("\tund\n"), QStringLiteral("größe zählt"), QStringLiteral("cafe\u0301 am"), QStringLiteral("nirgends"),
    QStringLiteral("a;b"), QStringLiteral(";"), QStringLiteral("frage;"), QStringLiteral("`zitat`"), QStringLiteral("`"), QStringLiteral("n `z"), QStringLiteral("b und c"),
    QStringLiteral("a\u037Eb"),
};

constexpr TranscriptSearch::Route kRoutes[] = {TranscriptSearch::Route::cheapest, TranscriptSearch::Route::index, TranscriptSearch::Route::forms};

QSet<QUuid> expectedBySearch(const QString& search)
{
    QSet<QUuid> expected;
    for (const auto& t : DatabaseService::shared().modelContext().fetch<Transcription>()) {
        const auto transcript = t->transcriptText();
        if (TextRules::caseInsensitiveContains(t->title(), search) || (transcript && TextRules::caseInsensitiveContains(*transcript, search)))
            expected.insert(t->id());
    }
    return expected;
}

// Every search of the list, by the store on each of its routes and by the
// in-memory rule over the meetings as they stand.
void expectStoreAnswersAsTheRule(const char* stage, const QStringList& searches)
{
    for (const QString& search : searches) {
        const QSet<QUuid> expected = expectedBySearch(search);
        for (const TranscriptSearch::Route route : kRoutes) {
            const QSet<QUuid> found = TranscriptSearch::searchFile(DatabaseService::databaseURL(), search, nullptr, route);
            EXPECT_EQ(found, expected) << stage << ", route " << int(route) << ": search \"" << search.toStdString() << "\": " << found.size()
                                       << " vs " << expected.size();
        }
    }
}

void expectStoreAnswersAsTheRule(const char* stage)
{
    QStringList searches;
    for (const QString& search : kSearches)
        searches << search;
    expectStoreAnswersAsTheRule(stage, searches);
}

// The text index as a start after the update finds it: its fill planned
// up to the given row and not begun.
void markTextIndexUnfilled(const QString& path, int lastRow)
{
    SqliteDatabase db;
    ASSERT_TRUE(db.open(path));
    ASSERT_TRUE(db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS Z_TEXTINDEXBUILD (ZTABLE VARCHAR PRIMARY KEY, ZNEXT INTEGER, ZLAST "
                                       "INTEGER); INSERT OR REPLACE INTO Z_TEXTINDEXBUILD VALUES ('ZTRANSCRIPTION', 1, %1); "
                                       "PRAGMA wal_checkpoint(TRUNCATE)")
                            .arg(lastRow)));
    ASSERT_FALSE(ModelContainer::textIndexComplete(db, Transcription::entityDescription()));
}

void insertMeetings(ModelContext& ctx)
{
    for (const Meeting& m : kMeetings) {
        auto t = Transcription::create(m.title, QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
        t->setTranscriptText(m.transcript);
        ctx.insert(t);
    }
}

// Rows of the index, against the meetings the store holds.
qint64 indexedRows()
{
    SqliteDatabase db;
    db.open(DatabaseService::databaseURL(), SqliteDatabase::Mode::ReadOnly);
    return db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM ZTRANSCRIPTIONSEARCH")).value_or(-1);
}
}

TEST(TranscriptSearchTest, SqliteFindsWhatTheInMemoryRuleFinds)
{
    ModelContext& ctx = DatabaseService::shared().modelContext();
    insertMeetings(ctx);
    ASSERT_TRUE(DatabaseService::shared().save());
    EXPECT_EQ(indexedRows(), ctx.fetchCount<Transcription>());
    expectStoreAnswersAsTheRule("saved");

    // A few answers pinned, so both sides cannot drift together.
    auto titlesFor = [&](const QString& search) {
        QStringList titles;
        for (const QUuid& id : TranscriptSearch::searchFile(DatabaseService::databaseURL(), search))
            titles << ctx.find<Transcription>(id)->title();
        titles.sort();
        return titles;
    };
    EXPECT_EQ(titlesFor(QStringLiteral("STRASSE")), (QStringList{QStringLiteral("Kelvin"), QStringLiteral("Weekly"), QStringLiteral("Übergabe Straße")}));
    EXPECT_EQ(titlesFor(QStringLiteral("unter dem")), QStringList{QStringLiteral("Zeichen")});
    EXPECT_EQ(titlesFor(QStringLiteral("a*b or")), QStringList{QStringLiteral("Zitat")});
    EXPECT_EQ(titlesFor(QStringLiteral("cafe")), QStringList{});
    EXPECT_EQ(titlesFor(QStringLiteral("über")).size(), 3);
    EXPECT_FALSE(titlesFor(QStringLiteral(" ")).contains(QStringLiteral("Einzelwort")));
    EXPECT_TRUE(titlesFor(QString()).isEmpty());

    // Every write reaches the index with the row: a new title, a new and a
    // removed transcript, a deleted meeting.
    auto all = ctx.fetch<Transcription>();
    all[0]->setTitle(QStringLiteral("Große Übergabe"));
    all[2]->setTranscriptText(QStringLiteral("Neu: die Straße ist gesperrt"));
    all[3]->setTranscriptText(std::nullopt);
    ctx.remove(all[4].get());
    ASSERT_TRUE(DatabaseService::shared().save());
    EXPECT_EQ(indexedRows(), ctx.fetchCount<Transcription>());
    expectStoreAnswersAsTheRule("changed");
}

TEST(TranscriptSearchTest, TheFunctionAnswersInPlainSql)
{
    SqliteDatabase db;
    ASSERT_TRUE(db.open(QStringLiteral(":memory:"), SqliteDatabase::Mode::ReadWriteCreate));
    ASSERT_TRUE(TranscriptSearch::registerFunction(db));
    EXPECT_EQ(db.scalarInt(QStringLiteral("SELECT library_contains('Große Runde', 'GROSSE')")), 1);
    EXPECT_EQ(db.scalarInt(QStringLiteral("SELECT library_contains('Runde', 'x')")), 0);
    EXPECT_EQ(db.scalarInt(QStringLiteral("SELECT library_contains(NULL, 'x')")), 0);
    EXPECT_EQ(db.scalarInt(QStringLiteral("SELECT library_contains('Runde', NULL)")), 0);
}

// Every character outside ASCII whose search form holds ASCII, found in the
// Unicode tables in use: a plain search for what it stands for finds it, as
// the rule does, though the text's bytes do not hold the search.
TEST(TranscriptSearchTest, CharactersThatFoldIntoAsciiAreFoundByAPlainSearch)
{
    SqliteDatabase db;
    ASSERT_TRUE(db.open(QStringLiteral(":memory:"), SqliteDatabase::Mode::ReadWriteCreate));
    ASSERT_TRUE(TranscriptSearch::registerFunction(db));
    SqliteStatement st = db.prepare(QStringLiteral("SELECT library_contains(?1, ?2)"));
    QList<char32_t> found;
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        if (QChar::isSurrogate(c))
            continue;
        const QString character = QString::fromUcs4(&c, 1);
        const QString key = TextRules::searchKey(character);
        if (std::none_of(key.begin(), key.end(), [](QChar k) { return k.unicode() < 0x80; }))
            continue;
        found << c;
        const QString text = QStringLiteral("x") + character + QStringLiteral("y");
        const QString search = TextRules::searchKey(text);
        ASSERT_TRUE(TextRules::caseInsensitiveContains(text, search)) << uint(c);
        st.reset();
        st.bindText(1, text);
        st.bindText(2, search);
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.columnInt(0), 1) << "U+" << QString::number(uint(c), 16).toUpper().toStdString() << " as \"" << search.toStdString() << '"';
    }
    // ß, ſ, the Greek question mark, ẞ, the varia and the Kelvin sign at least.
    for (const char32_t c : {0xDF, 0x17F, 0x37E, 0x1E9E, 0x1FEF, 0x212A})
        EXPECT_TRUE(found.contains(c)) << uint(c);
}

// A store of the earlier layout opens without waiting for its indexes: every
// search meanwhile reads the rows themselves, the covering index is built
// after the start, and the text index filled in committed batches that a
// later start goes on from.
TEST(TranscriptSearchTest, AStoreWithoutTheIndexAnswersAlikeWhileItIsFilledInBatches)
{
    ModelContext& ctx = DatabaseService::shared().modelContext();
    insertMeetings(ctx);
    ASSERT_TRUE(DatabaseService::shared().save());
    const qint64 meetings = ctx.fetchCount<Transcription>();
    DatabaseService::resetForTesting();
    // The file as earlier versions left it: no indexes, no triggers.
    StoreRestarts::dropTextIndex(true);
    auto covered = [] {
        SqliteDatabase db;
        db.open(DatabaseService::databaseURL(), SqliteDatabase::Mode::ReadOnly);
        return ModelContainer::hasNarrowIndex(db, Transcription::entityDescription());
    };
    const auto builds = [] { return TestEnvironment::readLog().count(QStringLiteral("Store text index built: ZTRANSCRIPTION")); };
    const qsizetype before = builds();
    auto complete = [] {
        SqliteDatabase db;
        db.open(DatabaseService::databaseURL(), SqliteDatabase::Mode::ReadOnly);
        return ModelContainer::textIndexComplete(db, Transcription::entityDescription());
    };
    ASSERT_FALSE(DatabaseService::start());
    EXPECT_EQ(qint64(DatabaseService::shared().fetchAllTranscriptions().size()), meetings);
    EXPECT_EQ(indexedRows(), 0);
    EXPECT_FALSE(complete());
    EXPECT_FALSE(covered());
    expectStoreAnswersAsTheRule("before the index is filled");

    // Two batches of one row each, each committed.
    {
        SqliteDatabase db;
        ASSERT_TRUE(db.open(DatabaseService::databaseURL()));
        for (qint64 n = 1; n <= 2; ++n) {
            const ModelContainer::TextIndexProgress p = ModelContainer::continueTextIndex(db, Transcription::entityDescription(), 0);
            EXPECT_TRUE(p.error.isEmpty()) << p.error.toStdString();
            EXPECT_EQ(p.indexed, n);
            EXPECT_EQ(p.rows, meetings);
            EXPECT_FALSE(p.complete);
        }
    }
    // A meeting changed before its batch came and one added: the triggers
    // index them, the batches pass them over.
    ModelContext& reopened = DatabaseService::shared().modelContext();
    auto all = reopened.fetch<Transcription>();
    all.back()->setTitle(QStringLiteral("Nachzügler zur Übergabe"));
    auto added = Transcription::create(QStringLiteral("Nachtrag"), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
    added->setTranscriptText(QStringLiteral("Die Straße ist frei"));
    reopened.insert(added);
    ASSERT_TRUE(DatabaseService::shared().save());
    expectStoreAnswersAsTheRule("while the index is filled");

    // The process ends in the middle; the next start goes on from there.
    DatabaseService::resetForTesting();
    ASSERT_FALSE(DatabaseService::start());
    EXPECT_EQ(indexedRows(), 4);
    QSignalSpy progress(&DatabaseService::shared(), &DatabaseService::textIndexProgress);
    DatabaseService::shared().startUpkeep();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !progress.isEmpty() && progress.last().at(0) == progress.last().at(1); }));
    EXPECT_EQ(progress.last().at(1).toLongLong(), meetings + 1);
    EXPECT_TRUE(complete());
    EXPECT_TRUE(covered());
    EXPECT_EQ(indexedRows(), meetings + 1);
    expectStoreAnswersAsTheRule("filled");
    EXPECT_EQ(builds(), before + 1);

    // Filled once: the next start keeps it.
    DatabaseService::resetForTesting();
    ASSERT_FALSE(DatabaseService::start());
    DatabaseService::shared().startUpkeep();
    DatabaseService::shared().stopUpkeep();
    EXPECT_EQ(builds(), before + 1);
    EXPECT_EQ(indexedRows(), meetings + 1);

    // A filled text index and no covering index (a later layout drops one
    // whose columns changed): the searches read the rows' narrow columns.
    DatabaseService::resetForTesting();
    {
        SqliteDatabase db;
        ASSERT_TRUE(db.open(DatabaseService::databaseURL()));
        ASSERT_TRUE(db.exec(QStringLiteral("DROP INDEX ZTRANSCRIPTION_NARROW")));
    }
    ASSERT_FALSE(DatabaseService::start());
    EXPECT_TRUE(complete());
    EXPECT_FALSE(covered());
    expectStoreAnswersAsTheRule("filled, covering index missing");
}

// Long transcripts are read a piece at a time: a find that straddles two
// pieces, one at the very end, and words every meeting holds many times
// (where reading beats the index) answer as the rule does.
TEST(TranscriptSearchTest, LongTranscriptsAnswerAsTheRuleWhereverTheFindSits)
{
    ModelContext& ctx = DatabaseService::shared().modelContext();
    const QString filler = QStringLiteral("Sprecher A: die Prüfung der Übergabe an der Straße, Meier sagt: ja. ");
    const QString common = filler.repeated(900);
    // Every offset around the page sizes a reader may take, for a text of two
    // and one of eight characters with letters of two bytes; sixteen of them
    // in a row, as many as the places the search looks at together.
    for (const int around : {4096, 16384, 65536}) {
        for (int shift = -15; shift <= 2; ++shift) {
            QString text(around + shift, QLatin1Char('a'));
            text += QStringLiteral("Zöllner") + QString(shift + 15, QLatin1Char('b'));
            auto t = Transcription::create(QStringLiteral("Lang %1 %2").arg(around).arg(shift), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
            t->setTranscriptText(text);
            ctx.insert(t);
        }
    }
    for (int i = 0; i < 6; ++i) {
        auto t = Transcription::create(QStringLiteral("Runde %1").arg(i), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
        t->setTranscriptText(common + (i == 3 ? QStringLiteral("Schlusswort Xylophon") : QString()));
        ctx.insert(t);
    }
    insertMeetings(ctx);
    ASSERT_TRUE(DatabaseService::shared().save());
    expectStoreAnswersAsTheRule("long",
        {QStringLiteral("zö"), QStringLiteral("ö"), QStringLiteral("aZÖLLNER"), QStringLiteral("nerb"), QStringLiteral("ab"),
            QStringLiteral("x"), QStringLiteral("üb"), QStringLiteral("Übergabe"), QStringLiteral("Meier"), QStringLiteral("STRASSE"),
            QStringLiteral("Prüfung der Übergabe"), QStringLiteral("der Straße, Meier sagt"), QStringLiteral("Xylophon"),
            QStringLiteral("Meier Xylophon"), QStringLiteral("rund")});
    EXPECT_EQ(expectedBySearch(QStringLiteral("zöllner")).size(), 54);
    EXPECT_EQ(expectedBySearch(QStringLiteral("meier")).size(), 6);
}

// A library large enough to be searched in slices side by side: no row at
// the edge of a slice is left out or counted twice, on either route.
TEST(TranscriptSearchTest, SlicesSearchedSideBySideLeaveNoRowOut)
{
    ModelContext& ctx = DatabaseService::shared().modelContext();
    // Enough rows for the most slices a search takes.
    for (int i = 0; i < 8003; ++i) {
        auto t = Transcription::create(QStringLiteral("Runde %1").arg(i), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
        t->setTranscriptText(i % 2 ? QStringLiteral("Übergabe an Meier") : QStringLiteral("Prüfung"));
        ctx.insert(t);
    }
    ASSERT_TRUE(DatabaseService::shared().save());
    for (const auto& [search, hits] : {std::pair{QStringLiteral("runde"), 8003}, {QStringLiteral("übergabe"), 4001}, {QStringLiteral("x"), 0}}) {
        for (const TranscriptSearch::Route route : kRoutes)
            EXPECT_EQ(TranscriptSearch::searchFile(DatabaseService::databaseURL(), search, nullptr, route).size(), hits)
                << search.toStdString() << ", route " << int(route);
    }
}

// A search typed while a large library's meetings still wait to be read
// reads none of them: no meeting can have unsaved changes then, and the file
// answers alone.
TEST(TranscriptSearchTest, ASearchWhileTheMeetingsWaitReadsNone)
{
    ModelContext& before = DatabaseService::shared().modelContext();
    for (const char* title : {"Weekly", "Review"})
        before.insert(Transcription::create(QString::fromUtf8(title), QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC), QStringLiteral("de")));
    ASSERT_TRUE(DatabaseService::shared().save());
    const qint64 bar = ModelContext::setReadAfterOpeningFromRowsForTesting(1);
    const auto back = qScopeGuard([bar] { ModelContext::setReadAfterOpeningFromRowsForTesting(bar); });
    DatabaseService::resetForTesting();
    ASSERT_FALSE(DatabaseService::start());
    ModelContext& context = DatabaseService::shared().modelContext();
    const int meetings = Transcription::entityDescription().index;
    ASSERT_TRUE(context.waitsToRead(meetings));
    TranscriptSearch search(context);
    QSignalSpy found(&search, &TranscriptSearch::found);
    search.search(QStringLiteral("rev"));
    EXPECT_TRUE(context.waitsToRead(meetings)) << "the search read the meetings";
    ASSERT_TRUE(found.wait(30000));
    EXPECT_EQ(found.back().at(1).value<QSet<QUuid>>().size(), 1);
}

// A search while the index is still being filled reads every meeting's
// transcript; on a cold disk that is milliseconds a row. The quit's stop ends
// it within a row (a slow disk holds one of its reads when the stop comes):
// no read after the one held, so neither the quit's wait for the pool nor
// the store's checkpoint after it waits for the search.
TEST(TranscriptSearchTest, TheQuitEndsASearchDuringTheIndexFillWithinARow)
{
    ModelContext& context = DatabaseService::shared().modelContext();
    for (int i = 0; i < 200; ++i) {
        auto meeting = Transcription::create(QStringLiteral("Besprechung %1").arg(i), QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC),
            QStringLiteral("de"));
        meeting->setTranscriptText(QStringLiteral("Grüße aus Köln, die Straße entlang. ").repeated(100));
        context.insert(meeting);
    }
    ASSERT_TRUE(DatabaseService::shared().save());
    const QString path = context.container().path();
    ASSERT_NO_FATAL_FAILURE(markTextIndexUnfilled(path, 200));
    FailingReads disk;
    disk.watch(path);
    ASSERT_TRUE(TranscriptSearch::searchFile(path, QStringLiteral("Zürich")).isEmpty());
    const int whole = FailingReads::reads();
    ASSERT_GT(whole, 200);

    TranscriptSearch search(context);
    QSignalSpy found(&search, &TranscriptSearch::found);
    disk.holdRead(path, whole / 2);
    search.search(QStringLiteral("Zürich"));
    ASSERT_TRUE(disk.waitUntilHeld(10000));
    // The quit's first step.
    WorkPool::shared().askToStop();
    disk.release();
    ASSERT_TRUE(found.wait(30000));
    // The held read itself, and none after it.
    EXPECT_EQ(FailingReads::reads(), whole / 2 + 1);
}

// While the index is filled every row is read, for minutes in a large
// library: a find is said once its time has come, also when no later find
// follows to carry it (two finds close together, then none for the rest).
TEST(TranscriptSearchTest, AFindDuringTheIndexFillIsSaidWithoutWaitingForTheNext)
{
    ModelContext& context = DatabaseService::shared().modelContext();
    QList<QUuid> planted;
    for (int i = 0; i < 400; ++i) {
        auto meeting = Transcription::create(QStringLiteral("Besprechung %1").arg(i), QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC),
            QStringLiteral("de"));
        meeting->setTranscriptText(QStringLiteral("Grüße aus Köln%1").arg(i == 1 || i == 2 ? QStringLiteral(", ein Kolibrischwarm") : QString()));
        if (i == 1 || i == 2)
            planted << meeting->id();
        context.insert(meeting);
    }
    ASSERT_TRUE(DatabaseService::shared().save());
    const QString path = context.container().path();
    ASSERT_NO_FATAL_FAILURE(markTextIndexUnfilled(path, 400));
    // Every look at the clock costs a millisecond: the rows after the two
    // finds take longer than the time between two reports.
    TickingClock clock;
    Clock::setShared(&clock);
    const auto restore = qScopeGuard([] { Clock::setShared(nullptr); });
    QList<QSet<QUuid>> said;
    const QSet<QUuid> answer = TranscriptSearch::searchFile(path, QStringLiteral("Kolibrischwarm"), nullptr, TranscriptSearch::Route::cheapest,
        [&said](const QSet<QUuid>& ids) { said << ids; });
    EXPECT_EQ(answer, QSet<QUuid>(planted.begin(), planted.end()));
    QSet<QUuid> before;
    for (const QSet<QUuid>& ids : said)
        before.unite(ids);
    EXPECT_EQ(before, answer) << "a find waited for the answer";
    EXPECT_EQ(said.size(), 2) << "the second find close behind the first is said with its time, not at once";
}
