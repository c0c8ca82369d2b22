#include "platform/Paths.h"
#include "platform/AppLogger.h"
#include "platform/SystemLogSocket.h"
#include "support/LogDaemon.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <memory>
#include <thread>
#include <vector>

#include <poll.h>

namespace {
constexpr auto kSource = "Halvora/AppLoggerTest";

QString logPath(const char* name) { return Paths::logDir() + QLatin1Char('/') + QLatin1String(name); }

int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

void prefill(const char* name, qint64 size)
{
    QDir().mkpath(Paths::logDir());
    QFile f(logPath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(size, 'x'));
}
}

TEST(AppLoggerTest, LinesHaveTheFixedFormatAndLevelWords)
{
    AppLogger::shared().info(QStringLiteral("App launched, build 42"), kSource);
    AppLogger::shared().warning(QStringLiteral("Achtung: zwei\nZeilen"), QStringLiteral("Halvora/DatabaseService.swift"));
    AppLogger::shared().error(QStringLiteral("kaputt"), QStringLiteral("NoSlash"));
    const QStringList lines = TestEnvironment::readLog().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    const QRegularExpression re(QStringLiteral(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] \[(INFO|WARNING|ERROR)\] \[[A-Za-z]+\] )"));
    for (const QString& line : lines)
        EXPECT_TRUE(re.match(line).hasMatch()) << line.toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("[INFO] [AppLoggerTest] App launched, build 42")));
    // A line feed in a message stays inside its entry, written as an escape.
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("[WARNING] [DatabaseService] Achtung: zwei\\nZeilen")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("[ERROR] [NoSlash] kaputt")));
}

TEST(AppLoggerTest, CategoryIsTheBaseNameWithoutExtension)
{
    struct Case { const char* source; const char* category; };
    const Case cases[] = {
        {"Halvora/HalvoraApp", "HalvoraApp"},
        {"Halvora/HalvoraApp.swift", "HalvoraApp"},
        {"AppState.cpp", "AppState"},
        {"//Halvora//X//", "X"},
        {"Plain", "Plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppLogger::categoryFor(QString::fromUtf8(c.source)), QString::fromUtf8(c.category)) << c.source;
}

// The shared logger opens app.log lazily at first use and ctest runs each
// case in its own process, so the prefilled file is what the logger finds.

TEST(AppLoggerTest, FileAboveTheLimitRotatesBeforeTheNextLine)
{
    prefill("app.log", AppLogger::maxFileSize + 1);
    prefill("app.1.log", 10);
    prefill("app.2.log", 20);
    AppLogger::shared().info(QStringLiteral("first after rotation"), kSource);
    AppLogger::shared().flush();
    EXPECT_EQ(QFileInfo(logPath("app.1.log")).size(), qint64(AppLogger::maxFileSize + 1));
    EXPECT_EQ(QFileInfo(logPath("app.2.log")).size(), 10);
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("first after rotation")));
    EXPECT_EQ(QDir(Paths::logDir()).entryList(QDir::Files).size(), 3);
}

TEST(AppLoggerTest, FileAtExactlyTheLimitIsNotRotated)
{
    prefill("app.log", AppLogger::maxFileSize);
    AppLogger::shared().info(QStringLiteral("still here"), kSource);
    AppLogger::shared().info(QStringLiteral("new file"), kSource);
    AppLogger::shared().flush();
    // The line that crosses the limit stays in the old file; the next one starts a new file.
    QFile old(logPath("app.1.log"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_TRUE(old.readAll().endsWith("still here\n"));
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("new file")));
    EXPECT_FALSE(QFile::exists(logPath("app.2.log")));
}

TEST(AppLoggerTest, ControlCharactersCannotForgeEntries)
{
    struct Case { QString message; QString written; };
    const Case cases[] = {
        {QStringLiteral("Aufnahme ä.wav"), QStringLiteral("Aufnahme ä.wav")},
        {QStringLiteral("a\nb\r\tc"), QStringLiteral("a\\nb\\r\\tc")},
        {QStringLiteral("x") + QChar(0x1b) + QStringLiteral("[31m"), QStringLiteral("x\\x1b[31m")},
        {QStringLiteral("y") + QChar(0x85) + QChar(0x2028), QStringLiteral("y\\x85\\u2028")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppLogger::escapedForLine(c.message), c.written) << c.message.toStdString();

    // A file name with a line feed and a forged entry after it stays one entry.
    AppLogger::shared().info(QStringLiteral("Saved a.mp3\n[2026-01-01 00:00:00] [ERROR] [X] fake"), kSource);
    const QStringList lines = TestEnvironment::readLog().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("Saved a.mp3\\n[2026-01-01 00:00:00] [ERROR] [X] fake")));
}

TEST(AppLoggerTest, FolderAndFileAreTheOwnersOnly)
{
    // A log left readable by an earlier version is tightened at the first line.
    prefill("app.log", 10);
    QFile::setPermissions(logPath("app.log"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    AppLogger::shared().info(QStringLiteral("x"), kSource);
    AppLogger::shared().flush();
    EXPECT_EQ(modeOf(Paths::logDir()), 0700);
    EXPECT_EQ(modeOf(logPath("app.log")), 0600);
    EXPECT_TRUE(TestEnvironment::readLog().startsWith(QStringLiteral("xxxxxxxxxx[")));
}

// Entries leave in batches, each still one datagram in the classic format, in
// order; a daemon restarted meanwhile gets the next batch on its new socket.
TEST(AppLoggerTest, TheSystemLogGetsOneDatagramPerEntryInOrderAcrossARestartOfItsDaemon)
{
    const QByteArray path = QFile::encodeName(TestEnvironment::home() + QStringLiteral("/log.sock"));
    qputenv("HALVORA_SYSLOG_SOCKET", path);
    auto daemon = std::make_unique<LogDaemon>(path);
    ASSERT_TRUE(daemon->bound);
    SystemLogSocket socket;
    ASSERT_TRUE(socket.isAvailable());
    // The reader below is a thread of a busy machine: it may not run for
    // longer than a daemon is waited for.
    SystemLogSocket patient(60000);

    // More than one sendmmsg takes and than the daemon's queue holds: the
    // daemon reads meanwhile, as journald does.
    std::vector<SystemLogSocket::Entry> entries;
    for (int i = 0; i < 3000; ++i)
        entries.push_back({ i % 2 ? LOG_ERR : LOG_INFO, "[Test] Eintrag " + QByteArray::number(i) + " Straße" });
    QList<QByteArray> got;
    std::thread reader([&] {
        while (got.size() < 3000) {
            pollfd readable { daemon->fd, POLLIN, 0 };
            if (::poll(&readable, 1, 60000) <= 0)
                return;
            got += daemon->drain();
        }
    });
    patient.send(entries);
    reader.join();
    ASSERT_EQ(got.size(), 3000);
    const QRegularExpression format(QStringLiteral(R"(^<(\d+)>[A-Z][a-z]{2} [ \d]\d \d\d:\d\d:\d\d Halvora\[\d+\]: \[Test\] Eintrag (\d+) Straße$)"));
    for (int i = 0; i < got.size(); ++i) {
        const auto match = format.match(QString::fromUtf8(got[i]));
        ASSERT_TRUE(match.hasMatch()) << got[i].constData();
        EXPECT_EQ(match.captured(1).toInt(), (LOG_USER | (i % 2 ? LOG_ERR : LOG_INFO))) << i;
        EXPECT_EQ(match.captured(2).toInt(), i);
    }

    // A daemon that reads nothing: the sender waits a moment, then drops the
    // rest instead of stalling the log file.
    std::vector<SystemLogSocket::Entry> flood(5000, { LOG_INFO, "[Test] niemand liest" });
    socket.send(flood);
    EXPECT_GT(daemon->drain().size(), 0);

    daemon.reset();
    daemon = std::make_unique<LogDaemon>(path);
    socket.send({ { LOG_INFO, "[Test] nach dem Neustart" } });
    got = daemon->drain();
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].endsWith("[Test] nach dem Neustart"));
}

// An entry larger than one datagram may be costs itself its tail, not the
// entries behind it in the batch their place in the system log.
TEST(AppLoggerTest, AnEntryTooLargeForADatagramIsCutAndTheRestOfItsBatchStillLeaves)
{
    const QByteArray path = QFile::encodeName(TestEnvironment::home() + QStringLiteral("/log.sock"));
    qputenv("HALVORA_SYSLOG_SOCKET", path);
    LogDaemon daemon(path);
    ASSERT_TRUE(daemon.bound);
    SystemLogSocket socket;
    ASSERT_TRUE(socket.isAvailable());

    // Letters of two bytes, so a cut may fall inside one.
    const QByteArray large = "[Test] " + QByteArray("Stra\xc3\x9f").repeated(50 * 1024);
    std::vector<SystemLogSocket::Entry> entries{{LOG_INFO, "[Test] davor"}, {LOG_ERR, large}};
    for (int i = 0; i < 5; ++i)
        entries.push_back({LOG_INFO, "[Test] danach " + QByteArray::number(i)});
    socket.send(entries);

    const QList<QByteArray> got = daemon.drain();
    ASSERT_EQ(got.size(), 7);
    EXPECT_TRUE(got[0].endsWith("[Test] davor"));
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(got[2 + i].endsWith("[Test] danach " + QByteArray::number(i))) << got[2 + i].constData();
    // The large entry keeps its start in whole characters; where it was cut,
    // an ellipsis says so.
    ASSERT_TRUE(got[1].startsWith("<" + QByteArray::number(LOG_USER | LOG_ERR) + ">"));
    QByteArray text = got[1].mid(got[1].indexOf("]: ") + 3);
    EXPECT_EQ(QString::fromUtf8(text).toUtf8(), text);
    if (text != large) {
        ASSERT_TRUE(text.endsWith("\xe2\x80\xa6"));
        text.chop(3);
        EXPECT_GT(text.size(), 1000);
        EXPECT_TRUE(large.startsWith(text));
        EXPECT_EQ(QString::fromUtf8(text).toUtf8(), text);
    }
}
