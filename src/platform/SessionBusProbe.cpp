#include "platform/SessionBusProbe.h"

#include "platform/Clock.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QList>
#include <QLocalSocket>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <optional>
#include <unistd.h>

namespace SessionBusProbe {
namespace {

const QString kConnection = QStringLiteral("halvora-session");

enum class State { Unknown, Asking, Answers, Silent };

struct Waiter {
    QPointer<QObject> context;
    std::function<void(bool)> done;
};

State g_state = State::Unknown;
QList<Waiter> g_waiters;
QLocalSocket* g_socket = nullptr;
Clock::TimerId g_timer = 0;
// The address asked; libdbus keeps the session bus's address of its first
// look for the whole run, so the connection is made to this one.
QString g_address;

// The socket of the first unix address; other transports are left to Qt as
// they are.
std::optional<QString> unixSocket(bool& otherTransport)
{
    otherTransport = false;
    const QByteArray env = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (env.isEmpty()) {
        const QString fallback = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus");
        if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && QFileInfo::exists(fallback)) {
            g_address = QStringLiteral("unix:path=") + fallback;
            return fallback;
        }
        return std::nullopt;
    }
    g_address = QString::fromUtf8(env);
    for (const QByteArray& address : env.split(';')) {
        if (!address.startsWith("unix:")) {
            if (!address.trimmed().isEmpty())
                otherTransport = true;
            continue;
        }
        for (const QByteArray& pair : address.mid(5).split(',')) {
            const QString value = QUrl::fromPercentEncoding(pair.mid(pair.indexOf('=') + 1));
            if (pair.startsWith("path="))
                return value;
            if (pair.startsWith("abstract="))
                return QLatin1Char('\0') + value;
        }
    }
    return std::nullopt;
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

void ask()
{
    g_state = State::Asking;
    bool otherTransport = false;
    const std::optional<QString> path = unixSocket(otherTransport);
    if (!path) {
        g_state = otherTransport ? State::Answers : State::Silent;
        return;
    }
    g_socket = new QLocalSocket(QCoreApplication::instance());
    QObject::connect(g_socket, &QLocalSocket::connected, g_socket, [] {
        // The opening of the authentication: any line back is an answer.
        g_socket->write(QByteArray(1, '\0') + "AUTH EXTERNAL " + QByteArray::number(uint(::getuid())).toHex() + "\r\n");
    });
    QObject::connect(g_socket, &QLocalSocket::readyRead, g_socket, [] {
        if (g_socket->canReadLine())
            settle(true);
    });
    QObject::connect(g_socket, &QLocalSocket::errorOccurred, g_socket, [] { settle(false); });
    g_timer = Clock::shared().singleShot(waitMs, nullptr, [] { settle(false); });
    QString name = *path;
    if (name.startsWith(QLatin1Char('\0'))) {
        g_socket->setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        name.remove(0, 1);
    }
    g_socket->connectToServer(name);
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
