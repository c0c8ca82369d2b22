#include "platform/DBusNotificationService.h"

#include "platform/AppLogger.h"
#include "platform/SessionBusProbe.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QVariantMap>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kLogSource = QStringLiteral("Notifications");

bool serverKnown()
{
    QDBusConnection bus = SessionBusProbe::connection();
    if (!bus.isConnected() || !bus.interface())
        return false;
    // The server is usually activatable rather than running.
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(kService);
    if (registered.isValid() && registered.value())
        return true;
    const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(kService);
}
}

bool DBusNotificationService::isAvailable() { return available_.value_or(true); }

void DBusNotificationService::post(const QString& title, const QString& body)
{
    SessionBusProbe::whenKnown(QCoreApplication::instance(), [this, title, body](bool answers) {
        if (!available_)
            available_ = answers && serverKnown();
        if (!*available_) {
            AppLogger::shared().info(QStringLiteral("Notification (no bundle): %1 - %2").arg(title, body), kLogSource);
            return;
        }
        deliver(title, body);
    });
}

void DBusNotificationService::deliver(const QString& title, const QString& body)
{
    if (markup_) {
        notify(title, body);
        return;
    }
    // Outside text (meeting titles) must stay plain text on servers that read
    // the body as markup; the server is asked once, without waiting for it.
    const QDBusMessage caps = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(SessionBusProbe::connection().asyncCall(caps, 2000), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [this, title, body](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        if (!markup_)
            markup_ = reply.isValid() && reply.value().contains(QStringLiteral("body-markup"));
        notify(title, body);
    });
}

void DBusNotificationService::notify(const QString& title, const QString& body)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    // Replaces-id 0 asks the server for a new identifier; -1 is the server's default time-out.
    call << QStringLiteral("Halvora") << quint32(0) << QStringLiteral("halvora") << title
         << (*markup_ ? body.toHtmlEscaped() : body) << QStringList() << hints << qint32(-1);
    SessionBusProbe::connection().asyncCall(call);
}
