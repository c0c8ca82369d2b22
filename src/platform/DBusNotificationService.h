#pragma once

#include "platform/NotificationService.h"

// org.freedesktop.Notifications on the session bus.
class DBusNotificationService final : public NotificationService {
public:
    bool isAvailable() override;
    void post(const QString& title, const QString& body) override;
};
