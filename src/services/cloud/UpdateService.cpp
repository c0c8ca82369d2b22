/*
 * Provides the one process-wide update object, which logs at creation that the package manager is
 * responsible for updates.
 */
#include "services/cloud/UpdateService.h"

#include "platform/AppLogger.h"

namespace {
constexpr auto kLogSource = "Halvora/UpdateService";
}

UpdateService& UpdateService::shared()
{
    static UpdateService* service = new UpdateService();
    return *service;
}

UpdateService::UpdateService()
{
    AppLogger::shared().info(QStringLiteral("Updates come from the system's package manager; in-app checks unavailable"), kLogSource);
}

void UpdateService::checkForUpdates()
{
    // The flag starts false and nothing in the class sets it.
    if (!canCheckForUpdates_)
        return;
}
