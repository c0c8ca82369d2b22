#include "services/audio/SharedAudioReport.h"

#include <QMetaObject>

SharedAudioReport& SharedAudioReport::shared()
{
    static SharedAudioReport report;
    return report;
}

void SharedAudioReport::reportFound()
{
    QMetaObject::invokeMethod(this, [this] {
        if (found_)
            return;
        found_ = true;
        emit changed();
    }, Qt::QueuedConnection);
}
