/*
 * Hands out the notifier callers share: an installed one comes first, otherwise a session-bus one
 * made at first use and never deleted.
 */
#include "platform/NotificationService.h"

#include "platform/DBusNotificationService.h"

namespace {
NotificationService* g_service = nullptr;
}

NotificationService& NotificationService::shared()
{
    if (g_service)
        return *g_service;
    static DBusNotificationService* service = new DBusNotificationService();
    return *service;
}

void NotificationService::setShared(NotificationService* service) { g_service = service; }
