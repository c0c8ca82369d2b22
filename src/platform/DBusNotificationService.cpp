/*
 * Queues notifications and sends them over the session bus, or logs them where no server takes
 * them. A posted text waits in waiting_ until it is known whether a server exists; askForServer
 * puts that question, and settleAvailable stores the outcome and empties the queue into deliver or
 * the log. Before the first send, deliver learns whether the server reads bodies as markup, and
 * notify then makes the call. The answers come back through answers_, so they end with the
 * service.
 */
#include "platform/DBusNotificationService.h"

#include "platform/AppLogger.h"
#include "platform/SessionBusProbe.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kLogSource = QStringLiteral("Notifications");
}

// While the question is open this says true, so a caller that checks first still posts and its
// text is queued.
bool DBusNotificationService::isAvailable() { return available_.value_or(true); }

void DBusNotificationService::post(const QString& title, const QString& body)
{
    SessionBusProbe::whenKnown(&answers_, [this, title, body](bool answers) {
        waiting_.append({title, body});
        if (available_)
            settleAvailable(*available_);
        // Only the first text in the queue starts the question: when a second arrives, size() is 2
        // and the answer already on its way serves both.
        if (available_ || waiting_.size() > 1)
            return;
        if (answers)
            askForServer();
        else
            settleAvailable(false);
    });
}

// Whether a server takes notifications, asked without waiting: a bus that
// stops answering once connected must not hold the window. The server is
// usually activatable rather than running.
void DBusNotificationService::askForServer()
{
    const QDBusConnection bus = SessionBusProbe::connection();
    if (!bus.isConnected()) {
        settleAvailable(false);
        return;
    }
    const auto ask = [this, bus](const QString& method, const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), method);
        call.setArguments(arguments);
        return new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), &answers_);
    };
    // Asks in two steps: a running server settles it at once, while a no, an error or a time-out
    // leads on to the names the bus could start. With 2000 ms for each call, the queue waits about
    // four seconds at most.
    auto* running = ask(QStringLiteral("NameHasOwner"), {kService});
    QObject::connect(running, &QDBusPendingCallWatcher::finished, running, [this, ask](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<bool> owned = *w;
        if (owned.isValid() && owned.value()) {
            settleAvailable(true);
            return;
        }
        auto* activatable = ask(QStringLiteral("ListActivatableNames"), {});
        QObject::connect(activatable, &QDBusPendingCallWatcher::finished, activatable, [this](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            const QDBusPendingReply<QStringList> names = *w;
            settleAvailable(names.isValid() && names.value().contains(kService));
        });
    });
}

void DBusNotificationService::settleAvailable(bool available)
{
    available_ = available;
    // The exchange leaves waiting_ empty before the first text is handed on, so a later post that
    // settles again finds only its own.
    for (const auto& [title, body] : std::exchange(waiting_, {})) {
        if (available)
            deliver(title, body);
        else
            AppLogger::shared().info(QStringLiteral("Notification (no bundle): %1 - %2").arg(title, body), kLogSource);
    }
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
    auto* watcher = new QDBusPendingCallWatcher(SessionBusProbe::connection().asyncCall(caps, 2000), &answers_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [this, title, body](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        // Texts delivered before the first answer each ask for themselves; the first answer fixes
        // markup_ and later ones leave it alone.
        if (!markup_)
            markup_ = reply.isValid() && reply.value().contains(QStringLiteral("body-markup"));
        notify(title, body);
    });
}

// Needs markup_ to hold a value, since it is dereferenced below; both paths through deliver see to
// that.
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
