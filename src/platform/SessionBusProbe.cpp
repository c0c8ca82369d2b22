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
const QString kSystemConnection = QStringLiteral("halvora-sleep-watcher");

enum class State { Unknown, Asking, Answers, Silent };
// How far the asking got: the login, then the bus's first call.
enum class Step { Login, Hello };

struct Waiter {
    QPointer<QObject> context;
    std::function<void(bool)> done;
};

// Where a bus may listen: a unix socket (a leading NUL for the abstract
// namespace) or a TCP port.
struct Target {
    QString socket;
    QString host;
    quint16 port = 0;
};

// The asking of one bus.
struct Probe {
    State state = State::Unknown;
    QList<Waiter> waiters;
    QIODevice* socket = nullptr;
    Step step = Step::Login;
    QByteArray received;
    // The places still to try, whether one was reached, and whether libdbus
    // would go on to a transport not asked here once none was.
    QList<Target> targets;
    bool reached = false;
    bool otherTransport = false;
    Clock::TimerId timer = 0;
    // The address asked; libdbus keeps a bus's address of its first look
    // for the whole run, so the connection is made to this one.
    QString address;
};

Probe g_session;
Probe g_system;

Probe& probeOf(Bus bus) { return bus == Bus::System ? g_system : g_session; }

// libdbus's own place of the system bus where none is given.
const QString kSystemBusDefault = QStringLiteral("unix:path=/var/run/dbus/system_bus_socket");

// The places of the addresses, in the order libdbus tries them (the next
// where one cannot be reached), up to the first of a transport not asked
// here, which is left to Qt as it is.
QList<Target> targets(const QByteArray& env, bool& otherTransport)
{
    otherTransport = false;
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

// The address of a bus as libdbus finds it (a test's system bus of its own
// first); empty where there is none.
QString addressOf(Bus bus)
{
    if (bus == Bus::System) {
        for (const char* name : {"HALVORA_SYSTEM_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"})
            if (!qEnvironmentVariableIsEmpty(name))
                return qEnvironmentVariable(name);
        return kSystemBusDefault;
    }
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    const QString fallback = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus");
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && QFileInfo::exists(fallback))
        return QStringLiteral("unix:path=") + fallback;
    return {};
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

void settle(Probe& p, bool answers)
{
    if (p.state != State::Asking)
        return;
    p.state = answers ? State::Answers : State::Silent;
    Clock::shared().cancel(p.timer);
    p.timer = 0;
    if (p.socket) {
        p.socket->disconnect();
        if (auto* local = qobject_cast<QLocalSocket*>(p.socket))
            local->abort();
        else if (auto* tcp = qobject_cast<QTcpSocket*>(p.socket))
            tcp->abort();
        p.socket->deleteLater();
        p.socket = nullptr;
    }
    const QList<Waiter> waiters = std::exchange(p.waiters, {});
    for (const Waiter& w : waiters)
        if (w.context)
            w.done(answers);
}

void sendLogin(Probe& p)
{
    p.reached = true;
    p.socket->write(QByteArray(1, '\0') + "AUTH EXTERNAL " + QByteArray::number(uint(::getuid())).toHex() + "\r\n");
}

// Qt waits in its connect for the whole login and the answer to Hello, so a
// bus counts as answering only once it answered both here. A login refused
// for this mechanism is still an answer: Qt tries others.
void readAnswer(Probe& p)
{
    p.received += p.socket->readAll();
    if (p.step == Step::Hello) {
        settle(p, true);
        return;
    }
    const qsizetype end = p.received.indexOf("\r\n");
    if (end < 0)
        return;
    if (!p.received.startsWith("OK ")) {
        settle(p, true);
        return;
    }
    p.step = Step::Hello;
    p.socket->write(QByteArray("BEGIN\r\n") + helloCall());
}

void connectNext(Probe& p);

// Like libdbus, the next address only where this one could not be reached;
// one reached that fails later is the bus.
void failed(Probe& p)
{
    if (p.reached || p.targets.isEmpty())
        settle(p, !p.reached && p.otherTransport);
    else
        QMetaObject::invokeMethod(p.socket, [&p] { connectNext(p); }, Qt::QueuedConnection);
}

void connectNext(Probe& p)
{
    // Settled meanwhile (the wait ran out).
    if (p.state != State::Asking || p.targets.isEmpty())
        return;
    const Target t = p.targets.takeFirst();
    if (p.socket) {
        p.socket->disconnect();
        p.socket->deleteLater();
    }
    if (t.port) {
        auto* tcp = new QTcpSocket(QCoreApplication::instance());
        p.socket = tcp;
        QObject::connect(tcp, &QTcpSocket::connected, tcp, [&p] { sendLogin(p); });
        QObject::connect(tcp, &QTcpSocket::readyRead, tcp, [&p] { readAnswer(p); });
        QObject::connect(tcp, &QTcpSocket::errorOccurred, tcp, [&p] { failed(p); });
        tcp->connectToHost(t.host.isEmpty() ? QStringLiteral("localhost") : t.host, t.port);
        return;
    }
    auto* local = new QLocalSocket(QCoreApplication::instance());
    p.socket = local;
    QObject::connect(local, &QLocalSocket::connected, local, [&p] { sendLogin(p); });
    QObject::connect(local, &QLocalSocket::readyRead, local, [&p] { readAnswer(p); });
    QObject::connect(local, &QLocalSocket::errorOccurred, local, [&p] { failed(p); });
    QString name = t.socket;
    if (name.startsWith(QLatin1Char('\0'))) {
        local->setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        name.remove(0, 1);
    }
    local->connectToServer(name);
}

void ask(Probe& p, Bus bus)
{
    p.state = State::Asking;
    p.address = addressOf(bus);
    p.targets = targets(p.address.toUtf8(), p.otherTransport);
    if (p.targets.isEmpty()) {
        p.state = p.otherTransport ? State::Answers : State::Silent;
        return;
    }
    p.step = Step::Login;
    p.received.clear();
    p.reached = false;
    p.timer = Clock::shared().singleShot(waitMs, nullptr, [&p] { settle(p, false); });
    connectNext(p);
}
}

void whenKnown(QObject* context, std::function<void(bool answers)> done, Bus bus)
{
    Probe& p = probeOf(bus);
    if (p.state == State::Unknown)
        ask(p, bus);
    if (p.state == State::Answers || p.state == State::Silent) {
        done(p.state == State::Answers);
        return;
    }
    p.waiters.append({context, std::move(done)});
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
    if (!*answers && g_session.reached)
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

QDBusConnection connection(Bus bus)
{
    if (bus == Bus::System)
        return qEnvironmentVariableIsEmpty("HALVORA_SYSTEM_BUS_ADDRESS")
            ? QDBusConnection::systemBus()
            : QDBusConnection::connectToBus(g_system.address, kSystemConnection);
    return QDBusConnection::connectToBus(g_session.address, kConnection);
}

void reset()
{
    QDBusConnection::disconnectFromBus(kConnection);
    QDBusConnection::disconnectFromBus(kSystemConnection);
    for (Probe* p : {&g_session, &g_system}) {
        if (p->state == State::Asking) {
            p->waiters.clear();
            settle(*p, false);
        }
        p->state = State::Unknown;
    }
}
}
