#include "platform/SessionBusProbe.h"

#include "platform/Clock.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QList>
#include <QLocalSocket>
#include <QPointer>
#include <QTcpSocket>
#include <QUrl>
#include <QtEndian>

#include <memory>
#include <optional>
#include <unistd.h>

namespace SessionBusProbe {
namespace {

const QString kConnection = QStringLiteral("halvora-session");

enum class State { Unknown, Asking, Answers, Silent };
// How far the asking got: the login, then the bus's first call.
enum class Step { Login, Hello };

struct Waiter {
    QPointer<QObject> context;
    std::function<void(bool)> done;
};

State g_state = State::Unknown;
QList<Waiter> g_waiters;
// Where a bus may listen: a unix socket (a leading NUL for the abstract
// namespace) or a TCP port.
struct Target {
    QString socket;
    QString host;
    quint16 port = 0;
};

QIODevice* g_socket = nullptr;
Step g_step = Step::Login;
QByteArray g_received;
// The places still to try, whether one was reached, and whether libdbus
// would go on to a transport not asked here once none was.
QList<Target> g_targets;
bool g_reached = false;
bool g_otherTransport = false;
Clock::TimerId g_timer = 0;
// The address asked; libdbus keeps the session bus's address of its first
// look for the whole run, so the connection is made to this one.
QString g_address;

// The places of the addresses, in the order libdbus tries them (the next
// where one cannot be reached), up to the first of a transport not asked
// here, which is left to Qt as it is.
QList<Target> targets(bool& otherTransport)
{
    otherTransport = false;
    const QByteArray env = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (env.isEmpty()) {
        const QString fallback = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus");
        if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && QFileInfo::exists(fallback)) {
            g_address = QStringLiteral("unix:path=") + fallback;
            return {{fallback, {}, 0}};
        }
        return {};
    }
    g_address = QString::fromUtf8(env);
    QList<Target> found;
    for (const QByteArray& address : env.split(';')) {
        const qsizetype colon = address.indexOf(':');
        const QByteArray transport = address.left(colon).trimmed();
        if (transport.isEmpty())
            continue;
        if (transport != "unix" && transport != "tcp") {
            otherTransport = true;
            break;
        }
        Target t;
        for (const QByteArray& pair : address.mid(colon + 1).split(',')) {
            const QString value = QUrl::fromPercentEncoding(pair.mid(pair.indexOf('=') + 1));
            if (pair.startsWith("path="))
                t.socket = value;
            else if (pair.startsWith("abstract="))
                t.socket = QLatin1Char('\0') + value;
            else if (pair.startsWith("host="))
                t.host = value;
            else if (pair.startsWith("port="))
                t.port = quint16(value.toUInt());
        }
        if (transport == "tcp" ? t.port != 0 : !t.socket.isEmpty())
            found << t;
    }
    return found;
}

// The bus's Hello, the call every connection makes first and the one Qt waits
// for when it connects: little-endian, serial 1, no body.
QByteArray helloCall()
{
    QByteArray m("l\x01\x00\x01", 4);
    const auto u32 = [&m](quint32 v) {
        v = qToLittleEndian(v);
        m.append(reinterpret_cast<const char*>(&v), 4);
    };
    u32(0);
    u32(1);
    u32(0);
    const auto field = [&](char code, char type, const QByteArray& value) {
        while (m.size() % 8)
            m.append('\0');
        m.append(code).append(char(1)).append(type).append('\0');
        u32(quint32(value.size()));
        m.append(value).append('\0');
    };
    field(1, 'o', "/org/freedesktop/DBus");
    field(6, 's', "org.freedesktop.DBus");
    field(2, 's', "org.freedesktop.DBus");
    field(3, 's', "Hello");
    const quint32 fields = qToLittleEndian(quint32(m.size() - 16));
    m.replace(12, 4, reinterpret_cast<const char*>(&fields), 4);
    while (m.size() % 8)
        m.append('\0');
    return m;
}

void settle(bool answers)
{
    if (g_state != State::Asking)
        return;
    g_state = answers ? State::Answers : State::Silent;
    Clock::shared().cancel(g_timer);
    g_timer = 0;
    if (g_socket) {
        g_socket->disconnect();
        if (auto* local = qobject_cast<QLocalSocket*>(g_socket))
            local->abort();
        else if (auto* tcp = qobject_cast<QTcpSocket*>(g_socket))
            tcp->abort();
        g_socket->deleteLater();
        g_socket = nullptr;
    }
    const QList<Waiter> waiters = std::exchange(g_waiters, {});
    for (const Waiter& w : waiters)
        if (w.context)
            w.done(answers);
}

void sendLogin()
{
    g_reached = true;
    g_socket->write(QByteArray(1, '\0') + "AUTH EXTERNAL " + QByteArray::number(uint(::getuid())).toHex() + "\r\n");
}

// Qt waits in its connect for the whole login and the answer to Hello, so a
// bus counts as answering only once it answered both here. A login refused
// for this mechanism is still an answer: Qt tries others.
void readAnswer()
{
    g_received += g_socket->readAll();
    if (g_step == Step::Hello) {
        settle(true);
        return;
    }
    const qsizetype end = g_received.indexOf("\r\n");
    if (end < 0)
        return;
    if (!g_received.startsWith("OK ")) {
        settle(true);
        return;
    }
    g_step = Step::Hello;
    g_socket->write(QByteArray("BEGIN\r\n") + helloCall());
}

void connectNext();

// Like libdbus, the next address only where this one could not be reached;
// one reached that fails later is the bus.
void failed()
{
    if (g_reached || g_targets.isEmpty())
        settle(!g_reached && g_otherTransport);
    else
        QMetaObject::invokeMethod(g_socket, &connectNext, Qt::QueuedConnection);
}

void connectNext()
{
    // Settled meanwhile (the wait ran out).
    if (g_state != State::Asking || g_targets.isEmpty())
        return;
    const Target t = g_targets.takeFirst();
    if (g_socket) {
        g_socket->disconnect();
        g_socket->deleteLater();
    }
    if (t.port) {
        auto* tcp = new QTcpSocket(QCoreApplication::instance());
        g_socket = tcp;
        QObject::connect(tcp, &QTcpSocket::connected, tcp, &sendLogin);
        QObject::connect(tcp, &QTcpSocket::readyRead, tcp, &readAnswer);
        QObject::connect(tcp, &QTcpSocket::errorOccurred, tcp, &failed);
        tcp->connectToHost(t.host.isEmpty() ? QStringLiteral("localhost") : t.host, t.port);
        return;
    }
    auto* local = new QLocalSocket(QCoreApplication::instance());
    g_socket = local;
    QObject::connect(local, &QLocalSocket::connected, local, &sendLogin);
    QObject::connect(local, &QLocalSocket::readyRead, local, &readAnswer);
    QObject::connect(local, &QLocalSocket::errorOccurred, local, &failed);
    QString name = t.socket;
    if (name.startsWith(QLatin1Char('\0'))) {
        local->setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        name.remove(0, 1);
    }
    local->connectToServer(name);
}

void ask()
{
    g_state = State::Asking;
    g_targets = targets(g_otherTransport);
    if (g_targets.isEmpty()) {
        g_state = g_otherTransport ? State::Answers : State::Silent;
        return;
    }
    g_step = Step::Login;
    g_received.clear();
    g_reached = false;
    g_timer = Clock::shared().singleShot(waitMs, nullptr, [] { settle(false); });
    connectNext();
}
}

void whenKnown(QObject* context, std::function<void(bool answers)> done)
{
    if (g_state == State::Unknown)
        ask();
    if (g_state == State::Answers || g_state == State::Silent) {
        done(g_state == State::Answers);
        return;
    }
    g_waiters.append({context, std::move(done)});
}

void keepQtOffASilentBus()
{
    std::optional<bool> answers;
    QEventLoop wait;
    whenKnown(&wait, [&](bool a) {
        answers = a;
        wait.quit();
    });
    if (!answers)
        wait.exec();
    // An address of a transport libdbus does not know fails at once.
    if (!*answers && g_reached)
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

QDBusConnection connection()
{
    return QDBusConnection::connectToBus(g_address, kConnection);
}

void reset()
{
    QDBusConnection::disconnectFromBus(kConnection);
    if (g_state == State::Asking) {
        g_waiters.clear();
        settle(false);
    }
    g_state = State::Unknown;
}
}
