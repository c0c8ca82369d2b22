/*
 * Moves a report onto this object's thread through a queued call and stores it there, so files_
 * changes on that thread alone.
 */
#include "services/audio/SharedAudioReport.h"

#include <QMetaObject>

#include <algorithm>

SharedAudioReport& SharedAudioReport::shared()
{
    static SharedAudioReport report;
    return report;
}

void SharedAudioReport::report(QList<SharedFile> files)
{
    QMetaObject::invokeMethod(this, [this, files = std::move(files)] {
        // Order counts: the same files or titles arranged differently replace the list and emit
        // changed().
        const bool same = files.size() == files_.size()
            && std::equal(files.cbegin(), files.cend(), files_.cbegin(),
                [](const SharedFile& a, const SharedFile& b) { return a.path == b.path && a.titles == b.titles; });
        if (same)
            return;
        files_ = files;
        emit changed();
    }, Qt::QueuedConnection);
}
