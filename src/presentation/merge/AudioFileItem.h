#pragma once

#include <QString>
#include <QUuid>

// One input of the audio merge: the file that is joined (the user's own or
// its converted copy) and its length, 0 until it has been read.
struct AudioFileItem {
    QUuid id = QUuid::createUuid();
    QString url;
    double duration = 0;

    friend bool operator==(const AudioFileItem& a, const AudioFileItem& b)
    {
        return a.id == b.id && a.url == b.url && a.duration == b.duration;
    }
};
