#pragma once

#include "platform/NotificationService.h"

#include <QList>
#include <QObject>

#include <optional>
#include <utility>

// org.freedesktop.Notifications on the session bus. Nothing here waits on the
// bus: whether a server takes notifications is known only once the bus has
// answered, and until then a notification is taken and, where none does,
// logged instead.
class DBusNotificationService final : public NotificationService {
public:
    bool isAvailable() override;
    void post(const QString& title, const QString& body) override;

private:
    void askForServer();
    void settleAvailable(bool available);
    void deliver(const QString& title, const QString& body);
    void notify(const QString& title, const QString& body);

    // What answers of the bus come back to: they end with this service.
    QObject answers_;
    std::optional<bool> available_;
    // Notifications taken while the bus is asked whether a server takes them.
    QList<std::pair<QString, QString>> waiting_;
    // Whether the server reads the body as markup, once it said so.
    std::optional<bool> markup_;
};
