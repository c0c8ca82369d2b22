#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One calendar of events the user keeps: a vdir folder of .ics files or one
// local calendar file of Evolution.
struct EventCalendar {
    enum class Kind { vdirFolder, singleFile };

    // The absolute path of the folder or file; unique among the calendars.
    QString identifier;
    QString title;
    Kind kind = Kind::vdirFolder;

    friend bool operator==(const EventCalendar&, const EventCalendar&) = default;
};

Q_DECLARE_METATYPE(EventCalendar)
