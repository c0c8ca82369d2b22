#include "platform/DBusNotificationService.h"
#include "platform/FileRevealer.h"
#include "platform/SessionBusProbe.h"
#include "support/CapturingUrlOpener.h"
#include "support/ManualClock.h"
#include "support/PrivateDBus.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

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
// text kept plain on a server that reads markup.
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
    DBusNotificationService service;

    service.post(QStringLiteral("Transkription fertig"), QStringLiteral("<b>Kunde & Co</b>"));
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !server.posted.isEmpty(); }));
    EXPECT_EQ(server.posted, QStringList {QStringLiteral("Transkription fertig | &lt;b&gt;Kunde &amp; Co&lt;/b&gt;")});
    EXPECT_TRUE(service.isAvailable());
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
}

#include "SessionBusTest.moc"
