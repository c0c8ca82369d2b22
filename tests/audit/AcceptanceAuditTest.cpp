// Checks made from outside the code: the built program started as a user
// would start it, and outside files (a synced memo folder) as they arrive.
#include "platform/Paths.h"
#include "platform/persistence/SqliteDatabase.h"
#include "services/voicememos/VoiceMemosService.h"
#include "support/OddFiles.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>

namespace {
QString halvoraBinary() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../halvora"); }

QString storeFile() { return Paths::dataDir() + QStringLiteral("/Halvora.store"); }

QString appLog()
{
    QFile f(Paths::logDir() + QStringLiteral("/app.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Runs the program in this test's home with a runtime folder of its own (so it
// never hands over to another test's instance) and no sound server (so it never
// changes the shared test server's default input). Quits once the main window is shown.
struct ProgramRun {
    int exitCode = -1;
    QString standardError;
};

ProgramRun runHalvora()
{
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + runtime.path() + QStringLiteral("/no-pulse"));
    env.insert(QStringLiteral("HALVORA_QUIT_AFTER_SHOW"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(halvoraBinary(), {});
    ProgramRun run;
    if (!TestEnvironment::waitUntil([&] { return app.state() == QProcess::NotRunning; }, 30000)) {
        app.kill();
        app.waitForFinished();
        return run;
    }
    run.exitCode = app.exitStatus() == QProcess::NormalExit ? app.exitCode() : -2;
    run.standardError = QString::fromUtf8(app.readAllStandardError());
    return run;
}
}

TEST(AcceptanceAuditTest, FirstStartOfTheProgramCreatesTheStoreWithItsTables)
{
    ASSERT_FALSE(QFile::exists(storeFile()));
    const ProgramRun run = runHalvora();
    ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();

    SqliteDatabase db;
    ASSERT_TRUE(db.open(storeFile(), SqliteDatabase::Mode::ReadOnly));
    SqliteStatement st = db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    QStringList tables;
    while (st.step())
        tables << st.columnText(0);
    for (const char* t : {"ZCUSTOMER", "ZSTOREDPARTICIPANT", "ZTRANSCRIPTION", "ZSPEAKERMAPPING", "ZCUSTOMPROMPT", "ZPROMPTRESULT",
             "ZREJECTEDSUGGESTION", "Z_1TRANSCRIPTIONS", "Z_PRIMARYKEY", "Z_METADATA"})
        EXPECT_TRUE(tables.contains(QLatin1String(t))) << t;
    const QString log = appLog();
    EXPECT_TRUE(log.contains(QStringLiteral("[INFO] [DatabaseService] Database location: ") + storeFile() + QLatin1Char('\n')));
    EXPECT_TRUE(log.contains(QStringLiteral("[INFO] [HalvoraApp] App launched, build ")));
}

TEST(AcceptanceAuditTest, UnopenableStoreEndsTheProgramBeforeAnyWindowAndKeepsTheFile)
{
    const QByteArray garbage(8192, 'x');
    TestEnvironment::writeFile(QDir(TestEnvironment::home()).relativeFilePath(storeFile()), garbage);
    const ProgramRun run = runHalvora();
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.exitCode, -1) << "the program must end by itself";
    EXPECT_TRUE(run.standardError.contains(QStringLiteral("Could not initialize ModelContainer: "))) << run.standardError.toStdString();
    const QString log = appLog();
    EXPECT_TRUE(log.contains(QStringLiteral("FATAL: Could not initialize ModelContainer: ")));
    EXPECT_TRUE(run.standardError.contains(QStringLiteral("left untouched"))) << run.standardError.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("App launched")));
    QFile store(storeFile());
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    EXPECT_EQ(store.readAll(), garbage) << "a file the program cannot read is never replaced";
}

// The settings file and the log are the program's own, but anyone can put
// something else in their place: the program still starts, reads none of it,
// runs no one-time work again for want of its flags, and leaves it as it is.
TEST(AcceptanceAuditTest, OwnFilesReplacedByAFifoOrAHugeFileNeitherHoldNorSlowTheStart)
{
    struct Case {
        const char* what;
        QString path;
        bool fifo;
    };
    const Case cases[] = {
        {"settings as a FIFO", Paths::settingsFile(), true},
        {"settings as a sparse 4 GB file", Paths::settingsFile(), false},
        {"log as a FIFO", Paths::logDir() + QStringLiteral("/app.log"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(Paths::settingsFile());
        QFile::remove(Paths::logDir() + QStringLiteral("/app.log"));
        QDir().mkpath(QFileInfo(c.path).absolutePath());
        ASSERT_TRUE(c.fifo ? ::mkfifo(QFile::encodeName(c.path).constData(), 0600) == 0 : OddFiles::makeSparse(c.path, 4LL << 30));
        const ProgramRun run = runHalvora();
        EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        EXPECT_EQ(QFileInfo(c.path).isFile(), !c.fifo) << "left as it was";
        if (c.path == Paths::settingsFile()) {
            const QString log = appLog();
            EXPECT_TRUE(log.contains(QStringLiteral("Settings not read, changes kept in memory only: "))) << log.toStdString();
            EXPECT_FALSE(log.contains(QStringLiteral(" migration: "))) << log.toStdString();
            EXPECT_EQ(QFileInfo(c.path).size(), c.fifo ? 0 : 4LL << 30);
        }
    }
}

TEST(AcceptanceAuditTest, CatalogueRowsThatLeaveTheRecordingsFolderThroughALinkAreSkipped)
{
    const QString folder = TestEnvironment::home()
        + QStringLiteral("/Library/Group Containers/group.com.apple.VoiceMemos.shared/Recordings");
    QDir().mkpath(folder);
    TestEnvironment::writeFile(QStringLiteral(".ssh/id_ed25519"), "secret");
    TestEnvironment::writeFile(QStringLiteral("outside.m4a"), "outside");
    const QString real = TestEnvironment::writeFile(QDir(TestEnvironment::home()).relativeFilePath(folder + QStringLiteral("/real.m4a")), "r");
    ASSERT_TRUE(QFile::link(TestEnvironment::home() + QStringLiteral("/.ssh/id_ed25519"), folder + QStringLiteral("/key.m4a")));
    ASSERT_TRUE(QFile::link(TestEnvironment::home(), folder + QStringLiteral("/up")));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/real.m4a"), folder + QStringLiteral("/alias.m4a")));

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(folder + QStringLiteral("/CloudRecordings.db")).constData(), &db), SQLITE_OK);
    const char* sql =
        "CREATE TABLE ZCLOUDRECORDING (Z_PK INTEGER PRIMARY KEY, ZPATH TEXT, ZDATE REAL, ZDURATION REAL, ZCUSTOMLABEL TEXT);"
        "INSERT INTO ZCLOUDRECORDING VALUES (1, 'real.m4a', 700000000, 10, 'Echt');"
        "INSERT INTO ZCLOUDRECORDING VALUES (2, 'key.m4a', 700000100, 10, 'Schluessel');"
        "INSERT INTO ZCLOUDRECORDING VALUES (3, 'up/outside.m4a', 700000200, 10, 'Draussen');"
        "INSERT INTO ZCLOUDRECORDING VALUES (4, 'alias.m4a', 700000300, 10, 'Verweis');";
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_close(db);

    const QList<VoiceMemo> memos = VoiceMemosService::listMemos().result();
    QStringList names;
    for (const VoiceMemo& m : memos)
        names << m.name;
    // A link that stays inside the folder is a memo like any other.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Verweis"), QStringLiteral("Echt")}));
    for (const VoiceMemo& m : memos)
        EXPECT_TRUE(QFileInfo(m.url).canonicalFilePath() == QFileInfo(real).canonicalFilePath()) << m.url.toStdString();
}
