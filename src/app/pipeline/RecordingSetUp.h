#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

class Customer;

// What one form chose for the meeting it makes (the save form, the import
// form, the Workshop's start), handed on with its request and stamped on
// that meeting only: the next recording, import or Workshop starts without it.
struct RecordingSetUp {
    // The names are what files and the backend are given; the ids are the
    // people themselves, in the form's order: two of one name are two.
    QSet<QString> participantNames;
    QList<QUuid> participantIDs;
    qint64 speakerCount = 2;
    // The first is the meeting's company; all of them go with it.
    QList<Customer*> customers;
    bool isWorkshopMode = false;
    bool autoDetectSpeakers = false;
    std::optional<QString> mainSpeaker;
    // The person picked as the keynote's main speaker; none for a typed name.
    std::optional<QUuid> mainSpeakerID;
};
