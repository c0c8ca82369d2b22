#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUuid>

// A temporary recording left behind by a crash or an unfinished save.
struct OrphanRecording {
    QUuid id;
    QString url;
    QDateTime modifiedAt;
    qint64 sizeBytes = 0;
    double duration = 0;

    // "Unbekannt", "%d s", "%d min %d s" or "%d h %d min".
    QString displayDuration() const;

    friend bool operator==(const OrphanRecording& a, const OrphanRecording& b)
    {
        return a.id == b.id && a.url == b.url && a.modifiedAt == b.modifiedAt && a.sizeBytes == b.sizeBytes
            && a.duration == b.duration;
    }
};

Q_DECLARE_METATYPE(OrphanRecording)
