/*
 * Checks the voice memo listing against real folders and SQLite files below the test home: which
 * folder counts as readable, how CloudRecordings.db turns into a list, and when the listing drops
 * the database for a scan of the folder. The catalogue tests lay out files, build the database
 * with openCatalogue() and keep that connection open while the program reads, so the rows have to
 * come through the write-ahead log. A scan and a catalogue can yield the same names, so the log
 * text tells which of them ran, and catalogueCopies() tells whether a temporary copy stayed
 * behind. The last two tests set a custom folder without a catalogue and follow scanMemos()
 * through a QFutureWatcher, whose signals need the event loop that QSignalSpy::wait() turns.
 */
#include "localization/LocalizationService.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "services/voicememos/VoiceMemosAccessService.h"
#include "services/voicememos/VoiceMemosCatalog.h"
#include "services/voicememos/VoiceMemosService.h"
#include "core/SettingsKeys.h"
#include "support/AudioTestUtil.h"
#include "support/FifoTrap.h"
#include "support/FileReads.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QSignalSpy>

#include <functional>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {
// The two places looked at without any setting, relative to the home. When both exist the group
// folder comes first, as the consent panel's start directory shows below.
const QString kGroup = QStringLiteral("Library/Group Containers/group.com.apple.VoiceMemos.shared/Recordings");
const QString kContainer = QStringLiteral("Library/Containers/com.apple.VoiceMemos/Data/Documents/Recordings");

QString home(const QString& rel) { return TestEnvironment::home() + QLatin1Char('/') + rel; }

// Returns void because ASSERT_EQ needs that. A failed assertion leaves only this helper: the test
// is marked as failed, but its caller runs on.
void exec(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    // The message is copied before sqlite3_free() releases it; on success `err` stays null, and a
    // std::string must not be built from null.
    const std::string message = err ? err : "";
    sqlite3_free(err);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// A catalogue in WAL mode whose rows live only in the -wal file while `db` stays open.
sqlite3* openCatalogue(const QString& folder, const char* schema)
{
    // The caller owns the handle and must close it after the listing. Closing the last connection
    // folds the log into the main file and deletes it, so an earlier close would take away the
    // case under test. The folder has to exist already, since SQLite creates the file but no
    // directories.
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(folder + QStringLiteral("/CloudRecordings.db")).constData(), &db);
    exec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
    exec(db, schema);
    return db;
}

// Looks for directories only, by name pattern. An empty list after a listing shows that the copy
// made for reading was removed, on the failing paths too.
QStringList catalogueCopies()
{
    return QDir(Paths::tempDir()).entryList({ QStringLiteral("halvora-vm-catalog-*") }, QDir::Dirs);
}
}

TEST(VoiceMemosServiceTest, AccessStateFromCustomFolderGrantAndCandidates)
{
    using Kind = VoiceMemoAccessState::Kind;
    auto& d = UserDefaults::standard();
    // Neither candidate folder exists yet, so there is nothing to ask consent for; creating one of
    // them is enough to turn the answer into needsConsent.
    EXPECT_EQ(VoiceMemosAccessService::currentState().kind, Kind::unavailable);
    QDir().mkpath(home(kContainer));
    EXPECT_EQ(VoiceMemosAccessService::currentState().kind, Kind::needsConsent);

    // An empty custom path counts as none; one naming a file is passed over silently.
    d.setString(QStringLiteral("voiceMemos.customFolderPath"), QString());
    EXPECT_EQ(VoiceMemosAccessService::currentState().kind, Kind::needsConsent);
    d.setString(QStringLiteral("voiceMemos.customFolderPath"), TestEnvironment::writeFile(QStringLiteral("a-file"), "x"));
    EXPECT_EQ(VoiceMemosAccessService::currentState().kind, Kind::needsConsent);

    const QString granted = home(QStringLiteral("Memos"));
    QDir().mkpath(granted);
    // The stored grant is nothing but the folder's path as UTF-8 bytes.
    d.setData(QStringLiteral("voiceMemos.accessBookmark"), granted.toUtf8());
    EXPECT_EQ(VoiceMemosAccessService::currentState(), VoiceMemoAccessState::accessible(granted));
    // Asking for the state also tidies up: once the granted folder is gone, the same call that
    // answers needsConsent deletes the stored key. Code that calls currentState() therefore has to
    // expect a write to the settings.
    QDir(granted).removeRecursively();
    EXPECT_EQ(VoiceMemosAccessService::currentState().kind, Kind::needsConsent);
    EXPECT_FALSE(d.contains(QStringLiteral("voiceMemos.accessBookmark")));
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("VoiceMemos: Bookmark-Ziel unlesbar — verworfen (Verlust erkannt)")));
    // A grant that is present but empty takes another branch than one whose folder has vanished,
    // with a log line of its own. The two texts differ, so the earlier line cannot satisfy this
    // check.
    d.setData(QStringLiteral("voiceMemos.accessBookmark"), QByteArray());
    VoiceMemosAccessService::currentState();
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("VoiceMemos: Bookmark stale/unaufloesbar — verworfen (Verlust erkannt)")));

    const QString custom = home(QStringLiteral("Custom"));
    QDir().mkpath(custom);
    // No usable grant is left here, so this shows that an existing custom folder is enough by
    // itself; it does not settle which wins when both are valid. findRecordingsDirectory() has to
    // agree with the state, or the listing would read another folder than the one reported.
    d.setString(QStringLiteral("voiceMemos.customFolderPath"), custom);
    EXPECT_EQ(VoiceMemosAccessService::currentState(), VoiceMemoAccessState::accessible(custom));
    EXPECT_EQ(VoiceMemosService::findRecordingsDirectory(), custom);
}

TEST(VoiceMemosServiceTest, ConsentPanelStoresTheChosenFolder)
{
    // The request goes through a timer, and with the manual clock nothing happens until advance().
    // That makes it possible to check that the reply does not arrive inside the call itself.
    ManualClock clock;
    ManualClock::Scope scope(clock);
    QDir().mkpath(home(kGroup));
    QDir().mkpath(home(kContainer));
    const QString chosen = home(QStringLiteral("Chosen"));
    QDir().mkpath(chosen);

    VoiceMemosAccessService::PanelRequest seen;
    std::optional<VoiceMemoAccessState> result;
    auto choose = [&](std::optional<QString> answer) {
        return [&seen, answer](const VoiceMemosAccessService::PanelRequest& r, std::function<void(std::optional<QString>)> reply) {
            seen = r;
            reply(answer);
        };
    };
    VoiceMemosAccessService::requestConsentViaPanel(choose(std::nullopt), [&](VoiceMemoAccessState s) { result = s; });
    EXPECT_FALSE(result);
    clock.advance(200);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, VoiceMemoAccessState::Kind::needsConsent);
    // Both candidates exist, so this fixes their order.
    EXPECT_EQ(seen.startDirectory, home(kGroup));
    EXPECT_EQ(seen.title, QStringLiteral("Sprachmemos-Ordner freigeben"));
    EXPECT_EQ(seen.prompt, QStringLiteral("Freigeben"));

    // Cleared so that the second request cannot pass on the answer of the first.
    result.reset();
    VoiceMemosAccessService::requestConsentViaPanel(choose(chosen), [&](VoiceMemoAccessState s) { result = s; });
    clock.advance(200);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, VoiceMemoAccessState::accessible(chosen));
    // The choice is kept as the custom folder path, not as a bookmark, and the next currentState()
    // finds it there without another panel.
    EXPECT_EQ(UserDefaults::standard().stringOr(QStringLiteral("voiceMemos.customFolderPath"), QString()), chosen);
    EXPECT_EQ(VoiceMemosAccessService::currentState(), VoiceMemoAccessState::accessible(chosen));
}

TEST(VoiceMemosServiceTest, CatalogueInWalModeListsSafeRowsNewestFirst)
{
    const QString folder = home(kGroup);
    QDir().mkpath(folder);
    TestEnvironment::writeFile(kGroup + QStringLiteral("/20240301 101500.m4a"), "a");
    TestEnvironment::writeFile(kGroup + QStringLiteral("/Team_Meeting_3.m4a"), "b");
    // A real file, four levels above the recordings folder and then down again, which is just
    // where row 4 points. The row thus has to be dropped for leaving the folder; a mere check for
    // existence would let it in.
    TestEnvironment::writeFile(QStringLiteral(".ssh/id_ed25519"), "secret");
    // Five rows, two of which may be listed. Row 1 has an empty and a blank title and must take
    // its name from the file, row 2 has a title, row 3 names a file that does not exist, row 4
    // climbs out of the folder and row 5 has no path. The three bad rows carry the newest dates,
    // so one that slipped through would also stand at the top.
    sqlite3* db = openCatalogue(folder,
        "CREATE TABLE ZCLOUDRECORDING (Z_PK INTEGER PRIMARY KEY, ZPATH TEXT, ZDATE REAL, ZDURATION REAL,"
        " ZCUSTOMLABEL TEXT, ZENCRYPTEDTITLE TEXT);"
        "INSERT INTO ZCLOUDRECORDING VALUES (1, 'Team_Meeting_3.m4a', 700000000, 42.5, '', '   ');"
        "INSERT INTO ZCLOUDRECORDING VALUES (2, '20240301 101500.m4a', 731000000, 95, 'Kundentermin', 'x');"
        "INSERT INTO ZCLOUDRECORDING VALUES (3, 'missing.m4a', 732000000, 5, 'Weg', NULL);"
        "INSERT INTO ZCLOUDRECORDING VALUES (4, '../../../../.ssh/id_ed25519', 733000000, 1, 'Schluessel', NULL);"
        "INSERT INTO ZCLOUDRECORDING VALUES (5, NULL, 734000000, 1, 'Leer', NULL);");
    // The rows are only in the write-ahead log; the main file holds the header page at most.
    ASSERT_TRUE(QFile::exists(folder + QStringLiteral("/CloudRecordings.db-wal")));

    // Runs before the close on purpose: a copy of the main file alone would miss the rows.
    const QList<VoiceMemo> memos = VoiceMemosService::listMemos().result();
    sqlite3_close(db);
    ASSERT_EQ(memos.size(), 2);
    EXPECT_EQ(memos[0].name, QStringLiteral("Kundentermin"));
    // ZDATE counts seconds from the start of 2001 in UTC, which is 978307200 in Unix time. Here
    // 731000000 + 978307200 = 1709307200, or 15:33:20 UTC on 1 March 2024. The file name says
    // 10:15, so the date is seen to come from the column and not from the name.
    EXPECT_EQ(memos[0].date, QDateTime::fromSecsSinceEpoch(731000000LL + 978307200LL, Qt::UTC));
    EXPECT_EQ(memos[0].duration, 95);
    EXPECT_EQ(memos[1].name, QStringLiteral("Team Meeting 3"));
    EXPECT_EQ(memos[1].fileSize, 1);
    // The counts cover listed memos only: Kundentermin has its title from the database, Team
    // Meeting 3 from its file name, and the dropped rows appear in neither number.
    EXPECT_TRUE(TestEnvironment::readLog().contains(
        QStringLiteral("VoiceMemosCatalog: DB gelesen — 2 Memos, 1 mit DB-Titel, 1 via Dateiname-Fallback")));
    EXPECT_TRUE(catalogueCopies().isEmpty());
}

// The catalogue is outside input: a date too far out for a time counts as none.
TEST(VoiceMemosServiceTest, ADateBeyondAnyTimeCountsAsMissing)
{
    const QString folder = home(kGroup);
    QDir().mkpath(folder);
    TestEnvironment::writeFile(kGroup + QStringLiteral("/far.m4a"), "a");
    sqlite3* db = openCatalogue(folder,
        "CREATE TABLE ZCLOUDRECORDING (Z_PK INTEGER PRIMARY KEY, ZPATH TEXT, ZDATE REAL, ZDURATION REAL);"
        "INSERT INTO ZCLOUDRECORDING VALUES (1, 'far.m4a', 1e300, 1);");
    // Taken after the file was written and before the listing. The two bounds pin the substitute
    // date to the moment of the listing; the file's modification time would normally fall below
    // the lower one.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const QList<VoiceMemo> memos = VoiceMemosService::listMemos().result();
    sqlite3_close(db);
    ASSERT_EQ(memos.size(), 1);
    EXPECT_GE(memos[0].date, before);
    EXPECT_LE(memos[0].date, QDateTime::currentDateTimeUtc());
}

TEST(VoiceMemosServiceTest, SchemaDriftFallsBackToTheScan)
{
    const QString folder = home(kContainer);
    // A directory with the right extension, which must not be taken for a recording. mkpath()
    // creates the recordings folder along with it.
    QDir().mkpath(folder + QStringLiteral("/folder.m4a"));
    TestEnvironment::writeFile(kContainer + QStringLiteral("/Older_One.m4a"), "1");
    // Shows two things about the scan at once: it goes into subfolders, and it compares the
    // extension without regard to case. The hidden file and the .aac file that follow have to stay
    // out.
    TestEnvironment::writeFile(kContainer + QStringLiteral("/sub/UPPER.M4A"), "22");
    TestEnvironment::writeFile(kContainer + QStringLiteral("/.hidden.m4a"), "3");
    TestEnvironment::writeFile(kContainer + QStringLiteral("/other.aac"), "4");
    QFile older(folder + QStringLiteral("/Older_One.m4a"));
    // setFileTime() works only on an open file. Three days back puts this file behind UPPER.M4A
    // whatever the order in which the directory returns them.
    older.open(QIODevice::ReadWrite);
    older.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime);
    older.close();
    // ZDURATION is missing, and the listing cannot do without it. The title columns are missing as
    // well, but the log names only the hard one.
    sqlite3* db = openCatalogue(folder, "CREATE TABLE ZCLOUDRECORDING (Z_PK INTEGER PRIMARY KEY, ZPATH TEXT, ZDATE REAL);");
    const QList<VoiceMemo> memos = VoiceMemosService::listMemos().result();
    sqlite3_close(db);
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral(
        "VoiceMemosCatalog: Schema-Drift in ZCLOUDRECORDING (harte Spalte fehlt: ZDURATION) — Datei-Scan-Fallback")));
    ASSERT_EQ(memos.size(), 2);
    EXPECT_EQ(memos[0].name, QStringLiteral("UPPER"));
    EXPECT_EQ(memos[0].fileSize, 2);
    EXPECT_EQ(memos[1].name, QStringLiteral("Older One"));
    EXPECT_TRUE(catalogueCopies().isEmpty());
}

TEST(VoiceMemosServiceTest, NamesAndTitleColumns)
{
    // The month name and the substitute name are expected in German, so the language is set here
    // and not left to the machine.
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
    // `exact` is empty for names that are dates: their text depends on the local time zone, so
    // only parts of it are compared.
    struct Case {
        const char* file;
        std::optional<const char*> exact;
        bool isDate;
    } cases[] = {
        { "/x/2024-03-05T14:30:00Z.m4a", std::nullopt, true },
        { "/x/2024-03-05T14:30:00.250+01:00.m4a", std::nullopt, true },
        { "/x/2024-03-05 14:30:00.m4a", "2024-03-05 14:30:00", false },
        { "/x/Team_Meeting_3.m4a", "Team Meeting 3", false },
        { "/x/_.m4a", "Sprachmemo", false },
    };
    // Only a full ISO time with a T and an offset or Z is rewritten as a date; the same time with
    // a blank stays as it is. Elsewhere underscores become blanks, and a name with nothing left,
    // such as "_", turns into Sprachmemo.
    for (const Case& c : cases) {
        const QString name = VoiceMemosService::displayName(QString::fromUtf8(c.file));
        if (c.exact) {
            EXPECT_EQ(name, QString::fromUtf8(*c.exact)) << c.file;
        }
        // Midday on 5 March lies in March 2024 in every time zone, so year and month hold wherever
        // the test runs.
        if (c.isDate) {
            EXPECT_TRUE(name.contains(QStringLiteral("2024")) && name.contains(QStringLiteral("März"))) << name.toStdString();
        }
    }
    // The order of the columns is their precedence. NULLIF turns an empty text into NULL, so
    // COALESCE moves on to the next column, and the last '' keeps the result from being NULL. A
    // title of blanks passes this expression: for '' and three blanks it yields the three blanks,
    // so the step from there to the file name has to happen after the query.
    EXPECT_EQ(VoiceMemosCatalog::titleExpression({ QStringLiteral("ZCUSTOMLABEL"), QStringLiteral("ZENCRYPTEDTITLE") }),
        QStringLiteral("COALESCE(NULLIF(ZCUSTOMLABEL,''), NULLIF(ZENCRYPTEDTITLE,''), '') AS title"));
    EXPECT_EQ(VoiceMemosCatalog::titleExpression({ QStringLiteral("ZENCRYPTEDTITLE") }),
        QStringLiteral("COALESCE(NULLIF(ZENCRYPTEDTITLE,''), '') AS title"));
    // With no title column the query still gets a column called title, so the code that reads the
    // rows need not know the difference.
    EXPECT_EQ(VoiceMemosCatalog::titleExpression({}), QStringLiteral("'' AS title"));
}

// The catalogue is outside input: a view over an endless query, or a table
// past the bounds, is treated as damaged and the folder is scanned instead.
TEST(VoiceMemosServiceTest, ACatalogueThatWouldNeverFinishFallsBackToTheScan)
{
    const QString folder = home(kGroup);
    QDir().mkpath(folder);
    TestEnvironment::writeFile(kGroup + QStringLiteral("/Aufnahme_1.m4a"), "a");
    // Creating the view does not run its query, so this returns at once; the recursion has no
    // LIMIT and would go on for good as soon as somebody selected from it.
    sqlite3* db = openCatalogue(folder,
        "CREATE VIEW ZCLOUDRECORDING AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r)"
        " SELECT n AS Z_PK, 'Aufnahme_1.m4a' AS ZPATH, n AS ZDATE, 1.0 AS ZDURATION FROM r;");
    // result() blocks, so a query on the view would hang the test here. The log line below shows
    // that the object's type is looked at and refused.
    const QList<VoiceMemo> memos = VoiceMemosService::listMemos().result();
    sqlite3_close(db);
    ASSERT_EQ(memos.size(), 1);
    EXPECT_EQ(memos[0].name, QStringLiteral("Aufnahme 1"));
    EXPECT_TRUE(TestEnvironment::readLog().contains(
        QStringLiteral("VoiceMemosCatalog: ZCLOUDRECORDING ist keine Tabelle (view) — Datei-Scan-Fallback")));
    EXPECT_TRUE(catalogueCopies().isEmpty());

    // A real table with more rows or more work than allowed.
    QFile::remove(folder + QStringLiteral("/CloudRecordings.db"));
    // This recursion ends at its LIMIT and leaves 2000 rows that all name the one existing file.
    db = openCatalogue(folder,
        "CREATE TABLE ZCLOUDRECORDING (Z_PK INTEGER PRIMARY KEY, ZPATH TEXT, ZDATE REAL, ZDURATION REAL);"
        "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r LIMIT 2000)"
        " INSERT INTO ZCLOUDRECORDING SELECT n, 'Aufnahme_1.m4a', 700000000 + n, 1 FROM r;");
    struct Case {
        VoiceMemosCatalog::Limits limits;
        const char* logged;
    };
    // Each case makes one limit too small and leaves the other ample: 1999 entries against 2000
    // rows, then 20000 steps for reading all of them. The log text thus tells which bound stopped
    // the query.
    const Case cases[] = {
        {{1999, 50000000}, "VoiceMemosCatalog: mehr als 1999 Einträge — Datei-Scan-Fallback"},
        {{100000, 20000}, "VoiceMemosCatalog: Abfrage nach 20000 Schritten abgebrochen — Datei-Scan-Fallback"},
    };
    for (const Case& c : cases) {
        // nullopt means that the catalogue could not be used and is different from an empty list.
        // The scan named in the log is left to the caller, since this function only reads the
        // database.
        EXPECT_FALSE(VoiceMemosCatalog::loadFromDatabase(folder, c.limits).has_value()) << c.logged;
        EXPECT_TRUE(TestEnvironment::readLog().contains(QString::fromUtf8(c.logged))) << c.logged;
    }
    // The default limits let the same table through, which shows that the refusals came from the
    // limits. It also shows that rows naming the same file are not merged, and that a table
    // without title columns is accepted.
    const auto all = VoiceMemosCatalog::loadFromDatabase(folder);
    sqlite3_close(db);
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->size(), 2000);
}

// The catalogue lies in a folder the program does not own. A FIFO under its
// name must not hold the listing (and with it the memo window and the quit)
// up, and a file of gigabytes is not copied into the temporary folder: both
// are passed over for the folder scan, with the reason in the log.
TEST(VoiceMemosServiceTest, ACatalogueThatIsNoRegularFileOrTooLargeIsNeitherWaitedForNorCopied)
{
    const QString folder = home(kGroup);
    TestEnvironment::writeFile(kGroup + QStringLiteral("/Aufnahme_1.m4a"), "a");
    const QString catalogue = folder + QStringLiteral("/CloudRecordings.db");
    // `make` puts the obstacle in place and returns whether that worked, so a broken setup is not
    // mistaken for a result.
    struct Case {
        const char* what;
        std::function<bool(FifoTrap&)> make;
        const char* logged;
    };
    const Case cases[] = {
        {"a FIFO", [&](FifoTrap& trap) { return trap.make(catalogue); },
            "VoiceMemosCatalog: CloudRecordings.db nicht gelesen (not a regular file (FIFO)) — Datei-Scan-Fallback"},
        // Sparse: four gigabytes that take no room on the disk.
        {"4 GB", [&](FifoTrap&) {
             // The LL matters: 4 << 30 does not fit a 32-bit int. The size comes to 4096 MB, the
             // number in the log line.
             QFile file(catalogue);
             return file.open(QIODevice::WriteOnly) && file.resize(4LL << 30);
         },
            "VoiceMemosCatalog: CloudRecordings.db nicht gelesen (4096 MB, more than 512 MB) — Datei-Scan-Fallback"},
        // A real catalogue whose write-ahead log is a FIFO.
        {"a FIFO log", [&](FifoTrap& trap) {
             // Opened and closed at once: the close leaves a complete main file and no log, so the
             // name with -wal is free for the FIFO. The main file passes its own check and the
             // failure comes only when the log is to be copied.
             sqlite3_close(openCatalogue(folder, "CREATE TABLE ZCLOUDRECORDING (Z_PK INTEGER PRIMARY KEY, ZPATH TEXT,"
                                                 " ZDATE REAL, ZDURATION REAL);"));
             return trap.make(catalogue + QStringLiteral("-wal"));
         },
            "VoiceMemosCatalog: DB-Kopie fehlgeschlagen (not a regular file (FIFO): "},
    };
    for (const Case& c : cases) {
        // Clears what the previous case left under both names, since a FIFO cannot be created
        // where something already lies.
        QFile::remove(catalogue);
        QFile::remove(catalogue + QStringLiteral("-wal"));
        FifoTrap trap;
        ASSERT_TRUE(c.make(trap)) << c.what;
        // The baseline for the bytes read during this listing. The limit below is 64 MB, one
        // sixty-fourth of the large file, which leaves room for ordinary reads but not for a copy.
        const qint64 readBefore = FileReads::byThisProcess();
        // Followed through a watcher because result() would block without a time limit if the
        // listing got stuck; this way the wait ends after 20 seconds and the failure names its
        // case.
        QFutureWatcher<QList<VoiceMemo>> listing;
        listing.setFuture(VoiceMemosService::listMemos());
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return listing.isFinished(); }, 20000)) << c.what;
        EXPECT_FALSE(trap.fired()) << c.what << ": the listing waited for a writer on a FIFO";
        // Neither read nor copied: the 4 GB would show here whatever the
        // machine's pace.
        EXPECT_LT(FileReads::byThisProcess() - readBefore, 64LL << 20) << c.what << ": copied?";
        listing.waitForFinished();
        const QList<VoiceMemo> memos = listing.result();
        ASSERT_EQ(memos.size(), 1) << c.what;
        EXPECT_EQ(memos[0].name, QStringLiteral("Aufnahme 1"));
        EXPECT_TRUE(TestEnvironment::readLog().contains(QString::fromUtf8(c.logged))) << c.what;
        EXPECT_TRUE(catalogueCopies().isEmpty()) << c.what;
    }
}

TEST(VoiceMemosServiceTest, TheScanHandsOverEachRecordingAsItGoesAndEndsOnItsStop)
{
    // No catalogue: each file is measured with ffprobe, one after the other.
    const QString folder = home(QStringLiteral("Memos"));
    // makeAudio() also creates the folder. This file keeps its fresh modification time and is
    // therefore the newest of nine.
    const QString first = AudioTestUtil::makeAudio(folder + QStringLiteral("/Neueste.m4a"), QStringLiteral("sine=duration=1"));
    const QDateTime now = QDateTime::currentDateTime();
    // The copies are dated one to eight hours back. Without distinct times, the first result would
    // depend on the order in which the directory lists them.
    for (int i = 0; i < 8; ++i) {
        QFile::copy(first, folder + QStringLiteral("/Memo %1.m4a").arg(i));
        QFile f(folder + QStringLiteral("/Memo %1.m4a").arg(i));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(now.addSecs(-3600 * (i + 1)), QFileDevice::FileModificationTime);
    }
    UserDefaults::standard().setString(SettingsKeys::voiceMemosCustomFolderPath, folder);

    const WorkStopPtr stop = WorkStop::create();
    QFutureWatcher<VoiceMemo> watcher;
    QStringList arrived;
    // Connected before setFuture(), so that no result can go by unseen. The range is half open:
    // begin 0 and end 2 stand for results 0 and 1. The slot runs on this thread, while done.wait()
    // turns the event loop.
    QObject::connect(&watcher, &QFutureWatcherBase::resultsReadyAt, [&](int begin, int end) {
        for (int i = begin; i < end; ++i)
            arrived << QFileInfo(watcher.resultAt(i).url).fileName();
        // The user closes the picker once the first recording shows.
        stop->raise();
    });
    // Also set up before setFuture(), or a scan that ended quickly could finish before anybody
    // listened.
    QSignalSpy done(&watcher, &QFutureWatcherBase::finished);
    watcher.setFuture(VoiceMemosService::scanMemos(stop));
    ASSERT_TRUE(done.wait(30000));

    // The newest first, with its length, before the scan was over; the rest never measured.
    ASSERT_FALSE(arrived.isEmpty());
    EXPECT_EQ(arrived.first(), QStringLiteral("Neueste.m4a"));
    EXPECT_NEAR(watcher.resultAt(0).duration, 1.0, 0.1);
    // Less than nine and not exactly one: the scan works beside this thread and may have handed
    // over more recordings before it notices the stop.
    EXPECT_LT(arrived.size(), 9) << arrived.join(QStringLiteral(", ")).toStdString();
}

// A folder's WAVE file of 4 GB of zeros behind its mark is measured by its
// headers, which end at the first zero chunk: the scan lists it without a
// length and goes on, and no reader steps through the zeros.
TEST(VoiceMemosServiceTest, AWaveOfZerosIsListedWithoutALengthAndTheScanGoesOn)
{
    const QString folder = home(QStringLiteral("Memos"));
    AudioTestUtil::makeAudio(folder + QStringLiteral("/Echt.m4a"), QStringLiteral("sine=duration=1"));
    QFile zeros(folder + QStringLiteral("/Nullen.wav"));
    ASSERT_TRUE(zeros.open(QIODevice::WriteOnly));
    // The length is given because the literal contains zero bytes and would otherwise end after
    // RIFF. The twelve bytes are the mark, a size field of zero and the form type.
    zeros.write(QByteArray("RIFF\0\0\0\0WAVE", 12));
    // Growing the file this way adds a hole that reads as zeros, so the first chunk header behind
    // the mark has a zero name and a zero size.
    ASSERT_TRUE(zeros.resize(qint64(4) << 30));
    zeros.close();
    UserDefaults::standard().setString(SettingsKeys::voiceMemosCustomFolderPath, folder);

    QFutureWatcher<VoiceMemo> watcher;
    QSignalSpy done(&watcher, &QFutureWatcherBase::finished);
    watcher.setFuture(VoiceMemosService::scanMemos(WorkStop::create()));
    ASSERT_TRUE(done.wait(30000));
    // Keyed by file name and sorted by it, so the comparison of the keys does not depend on the
    // order in which the scan delivers.
    QMap<QString, double> lengths;
    QMap<QString, std::optional<AudioImportCheck::Problem>> problems;
    for (const VoiceMemo& memo : watcher.future().results()) {
        lengths.insert(QFileInfo(memo.url).fileName(), memo.duration);
        problems.insert(QFileInfo(memo.url).fileName(), memo.problem);
    }
    EXPECT_EQ(lengths.keys(), QStringList({QStringLiteral("Echt.m4a"), QStringLiteral("Nullen.wav")}));
    EXPECT_NEAR(lengths.value(QStringLiteral("Echt.m4a")), 1.0, 0.1);
    // The default of -1 separates a file that was not listed from one listed with length 0.
    EXPECT_EQ(lengths.value(QStringLiteral("Nullen.wav"), -1), 0);
    // Listed with the reason the import would give, not as a recording of 0:00.
    EXPECT_EQ(problems.value(QStringLiteral("Echt.m4a")), std::nullopt);
    EXPECT_TRUE(problems.value(QStringLiteral("Nullen.wav")).has_value());
}
