#pragma once

#include "platform/NotificationService.h"

#include <QList>
#include <QPair>
#include <QString>

// Stands in for the desktop's notification server: keeps what was posted.
class CollectingNotifications final : public NotificationService {
public:
    bool available = true;
    QList<QPair<QString, QString>> posted;
    bool isAvailable() override { return available; }
    void post(const QString& title, const QString& body) override { posted.append({title, body}); }
};
