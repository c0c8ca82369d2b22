#pragma once

#include "views/speakers/SpeakerCardFrame.h"

#include <QStringList>

#include <functional>
#include <optional>

class QLabel;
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
        // What tells the assigned person apart from another person of that
        // name (their company or e-mail), shown on a line of its own.
        QString assignedMark;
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

    // The line under an assigned name that tells the person apart from
    // another of that name; the grouped card shows it alike.
    static QLabel* markLabel(const QString& mark, QWidget* parent);

private:
    QWidget* workshopBadge(const QString& title, const QString& systemImage, std::function<QColor(const QPalette&)> tint);
};
