#pragma once

#include <QString>

// Local desktop notifications (title, body, the default sound, shown at once).
class NotificationService {
public:
    virtual ~NotificationService() = default;

    // The installed service: the desktop's notification server over the session
    // bus unless a test installed its own.
    static NotificationService& shared();
    static void setShared(NotificationService* service);

    // Whether a notification server answers; without one, callers only log.
    virtual bool isAvailable() = 0;
    // Posts under a new identifier; failures are not reported.
    virtual void post(const QString& title, const QString& body) = 0;
};
