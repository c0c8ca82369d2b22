#include "platform/SessionBusProbe.h"

#include "platform/Clock.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QList>
#include <QLocalSocket>
#include <QPointer>
#include <QStringList>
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
QLocalSocket* g_socket = nullptr;
Step g_step = Step::Login;
QByteArray g_received;
// The sockets still to try, and whether one was reached.
QStringList g_sockets;
bool g_reached = false;
Clock::TimerId g_timer = 0;
// The address asked; libdbus keeps the session bus's address of its first
// look for the whole run, so the connection is made to this one.
QString g_address;

// The sockets of the unix addresses, in the order libdbus tries them (the
// next where one cannot be reached); other transports are left to Qt as they
// are.
QStringList unixSockets(bool& otherTransport)
{
    otherTransport = false;
    const QByteArray env = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (env.isEmpty()) {
        const QString fallback = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus");
        if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && QFileInfo::exists(fallback)) {
            g_address = QStringLiteral("unix:path=") + fallback;
            return {fallback};
        }
        return {};
    }
    g_address = QString::fromUtf8(env);
    QStringList sockets;
    for (const QByteArray& address : env.split(';')) {
        if (!address.startsWith("unix:")) {
            if (!address.trimmed().isEmpty())
                otherTransport = true;
            continue;
        }
        for (const QByteArray& pair : address.mid(5).split(',')) {
            const QString value = QUrl::fromPercentEncoding(pair.mid(pair.indexOf('=') + 1));
            if (pair.startsWith("path="))
                sockets << value;
            else if (pair.startsWith("abstract="))
                sockets << QLatin1Char('\0') + value;
        }
    }
    return sockets;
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
        g_socket->abort();
        g_socket->deleteLater();
        g_socket = nullptr;
    }
    const QList<Waiter> waiters = std::exchange(g_waiters, {});
    for (const Waiter& w : waiters)
        if (w.context)
            w.done(answers);
}

void connectNext()
{
    // Settled meanwhile (the wait ran out).
    if (!g_socket || g_sockets.isEmpty())
        return;
    QString name = g_sockets.takeFirst();
    const bool abstract = name.startsWith(QLatin1Char('\0'));
    g_socket->setSocketOptions(abstract ? QLocalSocket::AbstractNamespaceOption : QLocalSocket::NoOptions);
    if (abstract)
        name.remove(0, 1);
    g_socket->connectToServer(name);
}

void ask()
{
    g_state = State::Asking;
    bool otherTransport = false;
    g_sockets = unixSockets(otherTransport);
    if (g_sockets.isEmpty()) {
        g_state = otherTransport ? State::Answers : State::Silent;
        return;
    }
    g_step = Step::Login;
    g_received.clear();
    g_reached = false;
    g_socket = new QLocalSocket(QCoreApplication::instance());
    QObject::connect(g_socket, &QLocalSocket::connected, g_socket, [] {
        g_reached = true;
        g_socket->write(QByteArray(1, '\0') + "AUTH EXTERNAL " + QByteArray::number(uint(::getuid())).toHex() + "\r\n");
    });
    // Qt waits in its connect for the whole login and the answer to Hello,
    // so a bus counts as answering only once it answered both here. A login
    // refused for this mechanism is still an answer: Qt tries others.
    QObject::connect(g_socket, &QLocalSocket::readyRead, g_socket, [] {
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
    });
    // Like libdbus, the next address only where this one could not be
    // reached; one reached that fails later is the bus.
    QObject::connect(g_socket, &QLocalSocket::errorOccurred, g_socket, [] {
        if (g_reached || g_sockets.isEmpty())
            settle(false);
        else
            QMetaObject::invokeMethod(g_socket, &connectNext, Qt::QueuedConnection);
    });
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
