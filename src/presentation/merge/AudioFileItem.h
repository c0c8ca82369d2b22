#pragma once

#include <QString>
#include <QUuid>

// One input of the audio merge: the file that is joined (the user's own or
// its converted copy) and its length, 0 until it has been read.
struct AudioFileItem {
    QUuid id = QUuid::createUuid();
    QString url;
    double duration = 0;
    // What the merge reads: the check's single-stream copy of a file of
    // several streams or Ogg chains, which ffmpeg would not read whole.
    // Empty until measured: the file itself.
    QString source;

    QString joined() const { return source.isEmpty() ? url : source; }

    friend bool operator==(const AudioFileItem& a, const AudioFileItem& b)
    {
        return a.id == b.id && a.url == b.url && a.duration == b.duration && a.source == b.source;
    }
};
