#pragma once

#include "views/speakers/SpeakerCardFrame.h"

#include <QStringList>

#include <functional>
#include <optional>

class SpeakerMapping;
class StoredParticipant;

// One speaker label in the speakers column: the label, its speaking share,
// the person it has in the window's current state, its workshop role, and a
// drop target for person chips.
class SpeakerCard : public SpeakerCardFrame {
    Q_OBJECT
public:
    struct Inputs {
        SpeakerMapping* mapping = nullptr;
        int speakingPercentage = 0;
        StoredParticipant* assignedParticipant = nullptr;
        // The assigned person's name as shown, with what tells them apart
        // from another person of that name.
        QString assignedName;
        bool isWorkshopMode = false;
        bool isWorkshopMainSpeaker = false;
        bool isActiveTarget = false;
        QStringList alsoAssignedToLabels;
        std::function<void()> onSelectTarget;
        std::function<void(StoredParticipant*)> onAssign;
        std::function<void()> onClear;
        std::function<void()> onMergeToMainSpeaker;
        // Why the merge, which rewrites the stored transcript at once, must
        // not run now (the gate's verdict on an edit).
        std::optional<QString> mergeRefusal;
    };

    explicit SpeakerCard(Inputs inputs, QWidget* parent = nullptr);

private:
    QWidget* workshopBadge(const QString& title, const QString& systemImage, std::function<QColor(const QPalette&)> tint);
};
