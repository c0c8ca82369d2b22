#include "platform/DBusNotificationService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QVariantMap>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
}

bool DBusNotificationService::isAvailable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    // The server is usually activatable rather than running.
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(kService);
    if (registered.isValid() && registered.value())
        return true;
    const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(kService);
}

void DBusNotificationService::post(const QString& title, const QString& body)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/Notifications"), kService,
        QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    // Replaces-id 0 asks the server for a new identifier; -1 is the server's default time-out.
    // Outside text (meeting titles) must stay plain text on servers that read
    // the body as markup.
    static const bool markup = [] {
        const QDBusMessage caps = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/Notifications"),
            kService, QStringLiteral("GetCapabilities"));
        const QDBusReply<QStringList> reply = QDBusConnection::sessionBus().call(caps, QDBus::Block, 2000);
        return reply.isValid() && reply.value().contains(QStringLiteral("body-markup"));
    }();
    call << QStringLiteral("Halvora") << quint32(0) << QStringLiteral("halvora") << title
         << (markup ? body.toHtmlEscaped() : body) << QStringList() << hints << qint32(-1);
    QDBusConnection::sessionBus().asyncCall(call);
}
