#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

// One recording of the Voice Memos folder.
struct VoiceMemo {
    QUuid id;
    QString url;
    QString name;
    QDateTime date;
    double duration = 0;
    qint64 fileSize = 0;
};
