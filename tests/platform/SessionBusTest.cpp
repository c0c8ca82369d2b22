#include "platform/DBusNotificationService.h"
#include "platform/FileRevealer.h"
#include "platform/SessionBusProbe.h"
#include "platform/SleepWatcher.h"
#include "support/CapturingUrlOpener.h"
#include "support/ManualClock.h"
#include "support/PrivateDBus.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSemaphore>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <memory>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");

// A session bus that takes every connection and never says a word.
struct SilentBus {
    QTemporaryDir dir;
    QLocalServer server;
    SilentBus()
    {
        server.listen(dir.filePath(QStringLiteral("bus")));
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + server.fullServerName().toUtf8());
        SessionBusProbe::reset();
    }
    ~SilentBus()
    {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        SessionBusProbe::reset();
    }
};

// A session bus of its own, started for one test.
struct PrivateSessionBus : PrivateDBus {
    PrivateSessionBus()
        : PrivateDBus(QStringLiteral("session"),
              QStringLiteral("<allow send_destination=\"*\"/><allow own=\"*\"/><allow user=\"*\"/>"
                             "<allow send_type=\"method_call\"/><allow send_type=\"method_return\"/>"
                             "<allow receive_type=\"method_call\"/><allow receive_type=\"method_return\"/>"))
    {
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        SessionBusProbe::reset();
    }
    ~PrivateSessionBus()
    {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        SessionBusProbe::reset();
    }
};

// Whether the main thread runs a call queued to it within 3 s; used while a
// bus holds something unanswered, to tell a wait from a frozen window.
bool mainThreadRuns()
{
    auto ran = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(QCoreApplication::instance(), [ran] { ran->release(); }, Qt::QueuedConnection);
    return ran->tryAcquire(1, 3000);
}

// A bus on its own thread (the session bus unless told), on a unix socket
// or a TCP port, that answers the login up to a point and then holds every
// connection. It notes whether the main thread froze while it held one and
// then drops that connection, so a frozen caller comes back.
class HoldingBus : public QThread {
public:
    enum Answers { FirstLine, WholeLogin };
    enum Transport { Unix, Tcp };
    explicit HoldingBus(Answers answers, Transport transport = Unix, const char* variable = "DBUS_SESSION_BUS_ADDRESS")
        : answers_(answers)
        , transport_(transport)
        , variable_(variable)
    {
        start();
        listening_.acquire();
        qputenv(variable_, address.toUtf8());
        SessionBusProbe::reset();
    }
    ~HoldingBus() override
    {
        quit();
        wait();
        qunsetenv(variable_);
        SessionBusProbe::reset();
    }

    QTemporaryDir dir;
    QString address;
    std::atomic<int> held {0};
    std::atomic<bool> mainThreadFroze {false};

protected:
    void run() override
    {
        QLocalServer local;
        QTcpServer tcp;
        if (transport_ == Unix) {
            local.listen(dir.filePath(QStringLiteral("bus")));
            address = QStringLiteral("unix:path=") + local.fullServerName();
        } else {
            tcp.listen(QHostAddress::LocalHost);
            address = QStringLiteral("tcp:host=127.0.0.1,port=%1").arg(tcp.serverPort());
        }
        listening_.release();
        const auto hold = [this](QIODevice* s) {
            auto lines = std::make_shared<int>(0);
            QObject::connect(s, &QIODevice::readyRead, s, [this, s, lines] {
                while (s->canReadLine()) {
                    const QByteArray answer = answerTo(s->peek(64), *lines);
                    if (answer.isEmpty())
                        break;
                    s->readLine();
                    ++*lines;
                    s->write(answer);
                }
                if (!s->bytesAvailable())
                    return;
                s->readAll();
                ++held;
                if (!mainThreadRuns()) {
                    mainThreadFroze = true;
                    s->close();
                }
            });
        };
        QObject::connect(&local, &QLocalServer::newConnection, &local, [&] {
            while (QLocalSocket* s = local.nextPendingConnection())
                hold(s);
        });
        QObject::connect(&tcp, &QTcpServer::newConnection, &tcp, [&] {
            while (QTcpSocket* s = tcp.nextPendingConnection())
                hold(s);
        });
        exec();
    }

private:
    // The first line of a login asks to authenticate; the whole login then
    // settles the passing of file descriptors before it begins.
    QByteArray answerTo(const QByteArray& line, int lines) const
    {
        if (lines == 0 && line.contains("AUTH"))
            return "OK 0123456789abcdef0123456789abcdef\r\n";
        if (answers_ == WholeLogin && line.startsWith("NEGOTIATE_UNIX_FD"))
            return "AGREE_UNIX_FD\r\n";
        return {};
    }

    Answers answers_;
    Transport transport_;
    const char* variable_;
    QSemaphore listening_;
};

class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList posted;

public slots:
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("body-markup")}; }
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
        const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        Q_UNUSED(app);
        Q_UNUSED(replaces);
        Q_UNUSED(icon);
        Q_UNUSED(actions);
        Q_UNUSED(hints);
        Q_UNUSED(timeout);
        posted << summary + QStringLiteral(" | ") + body;
        return uint(posted.size());
    }
};

}

// With a bus that never answers, revealing a file returns at once and, once
// the bus has had its time, opens the file's folder instead; the answer holds,
// so the next reveal does not wait again.
TEST(SessionBusTest, RevealOnASilentBusOpensTheFolderAfterTheWait)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    CapturingUrlOpener opener;
    SilentBus bus;
    const QString file = TestEnvironment::home() + QStringLiteral("/Meeting.mp3");
    const QUrl folder = QUrl::fromLocalFile(TestEnvironment::home());

    FileRevealer::reveal(file);
    QCoreApplication::processEvents();
    clock.advance(SessionBusProbe::waitMs - 1);
    EXPECT_TRUE(opener.opened.isEmpty());
    clock.advance(1);
    EXPECT_EQ(opener.opened, QList<QUrl> {folder});

    FileRevealer::reveal(file);
    EXPECT_EQ(opener.opened, (QList<QUrl> {folder, folder}));
}

// A notification asked for on a silent bus is taken at once and, once the bus
// has had its time, logged instead; from then on none is offered.
TEST(SessionBusTest, NotificationOnASilentBusIsLoggedAfterTheWait)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    SilentBus bus;
    DBusNotificationService service;

    EXPECT_TRUE(service.isAvailable());
    service.post(QStringLiteral("Halvora"), QStringLiteral("Text"));
    QCoreApplication::processEvents();
    const QString logged = QStringLiteral("Notification (no bundle): Halvora - Text");
    EXPECT_FALSE(TestEnvironment::readLog().contains(logged));
    clock.advance(SessionBusProbe::waitMs);
    EXPECT_TRUE(TestEnvironment::readLog().contains(logged));
    EXPECT_FALSE(service.isAvailable());
}

// Where the bus answers, the notification reaches the server, its outside
// text kept plain on a server that reads markup; so it does where the bus is
// the second of the addresses and the first cannot be reached.
TEST(SessionBusTest, NotificationReachesTheServerOnAnAnsweringBus)
{
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    FakeNotificationServer server;
    {
        QDBusConnection own = QDBusConnection::connectToBus(bus.address, QStringLiteral("fake-notifications"));
        ASSERT_TRUE(own.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(own.registerService(kService));
    }
    for (const QString& address : {bus.address, QStringLiteral("unix:path=%1/gone;%2").arg(bus.dir.path(), bus.address)}) {
        SCOPED_TRACE(address.toStdString());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        SessionBusProbe::reset();
        server.posted.clear();
        DBusNotificationService service;

        service.post(QStringLiteral("Transkription fertig"), QStringLiteral("<b>Kunde & Co</b>"));
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !server.posted.isEmpty(); }));
        EXPECT_EQ(server.posted, QStringList {QStringLiteral("Transkription fertig | &lt;b&gt;Kunde &amp; Co&lt;/b&gt;")});
        EXPECT_TRUE(service.isAvailable());
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
}

// A bus that answers the opening of the login and then nothing more, or
// the whole login but no call, on a unix socket or a TCP port, never holds
// the window: revealing a file
// opens its folder once the bus has had its time.
TEST(SessionBusTest, RevealOnABusThatStopsAnsweringNeverFreezesTheWindow)
{
    using B = HoldingBus;
    for (const auto& [answers, transport] : {std::pair {B::FirstLine, B::Unix}, std::pair {B::WholeLogin, B::Unix}, std::pair {B::FirstLine, B::Tcp}}) {
        SCOPED_TRACE(int(answers) * 10 + int(transport));
        ManualClock clock;
        ManualClock::Scope scope(clock);
        CapturingUrlOpener opener;
        HoldingBus bus(answers, transport);

        FileRevealer::reveal(TestEnvironment::home() + QStringLiteral("/Meeting.mp3"));
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return bus.held > 0; }));
        clock.advance(SessionBusProbe::waitMs);
        EXPECT_FALSE(bus.mainThreadFroze);
        EXPECT_EQ(opener.opened, QList<QUrl> {QUrl::fromLocalFile(TestEnvironment::home())});
    }
}

// A bus that stops answering once the program is connected (here: stopped)
// does not hold the window when a notification asks it about the server.
TEST(SessionBusTest, NotificationOnABusThatStoppedAnsweringNeverFreezesTheWindow)
{
    PrivateSessionBus bus;
    ASSERT_GT(bus.pid, 0);
    bool answers = false;
    SessionBusProbe::whenKnown(QCoreApplication::instance(), [&](bool a) { answers = a; });
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return answers; }));
    ASSERT_TRUE(SessionBusProbe::connection().isConnected());
    DBusNotificationService service;

    ::kill(pid_t(bus.pid), SIGSTOP);
    std::atomic<bool> froze {false};
    std::unique_ptr<QThread> watch(QThread::create([&] {
        froze = !mainThreadRuns();
        ::kill(pid_t(bus.pid), SIGCONT);
    }));
    watch->start();
    service.post(QStringLiteral("Transkription fertig"), QStringLiteral("Kunde"));
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return watch->isFinished(); }));
    EXPECT_FALSE(froze);
    ::kill(pid_t(bus.pid), SIGCONT);
}

// Qt connects to the session bus by itself (under X11 its accessibility
// bridge, at the first widget) and waits on it without a limit: a bus that
// is reached but does not answer is put out of its reach before the first
// widget, so that connection fails at once; a bus that answers stays Qt's.
TEST(SessionBusTest, QtIsKeptOffABusThatDoesNotAnswer)
{
    {
        PrivateSessionBus bus;
        SessionBusProbe::keepQtOffASilentBus();
        EXPECT_EQ(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), bus.address);
    }
    ManualClock clock;
    ManualClock::Scope scope(clock);
    HoldingBus bus(HoldingBus::WholeLogin);
    // The wait runs out once the bus holds the probe's first call.
    QTimer runOut;
    runOut.callOnTimeout([&] {
        if (bus.held > 0) {
            runOut.stop();
            clock.advance(SessionBusProbe::waitMs);
        }
    });
    runOut.start(1);
    SessionBusProbe::keepQtOffASilentBus();
    EXPECT_FALSE(QDBusConnection::sessionBus().isConnected());
    EXPECT_FALSE(bus.mainThreadFroze);
}

// A system bus that takes the connection and never answers does not hold
// the start: the sleep watcher connects only once the bus has answered.
TEST(SessionBusTest, ASystemBusThatDoesNotAnswerNeverFreezesTheStart)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    HoldingBus bus(HoldingBus::WholeLogin, HoldingBus::Unix, "HALVORA_SYSTEM_BUS_ADDRESS");
    SleepWatcher watcher;
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return bus.held > 0; }));
    clock.advance(SessionBusProbe::waitMs);
    EXPECT_FALSE(bus.mainThreadFroze);
    EXPECT_FALSE(watcher.isConnected());
}

#include "SessionBusTest.moc"
