#pragma once

#include "views/speakers/SpeakerCardFrame.h"

#include <QStringList>

class StoredParticipant;

// Several labels that the window put on one person, shown as one card: the
// labels joined in a pill, the person, the summed share, and a way to split
// the labels apart again. Accepts person chips like a single card.
class GroupedSpeakerCard : public SpeakerCardFrame {
    Q_OBJECT
public:
    struct Inputs {
        QStringList labels;
        QString participantName;
        // What tells the person apart from another of that name; may be empty.
        QString participantMark;
        int speakingPercentage = 0;
        bool isActiveTarget = false;
        std::function<void()> onSelectTarget;
        std::function<void(StoredParticipant*)> onAssign;
        std::function<void()> onClear;
        std::function<void()> onSplit;
    };

    explicit GroupedSpeakerCard(Inputs inputs, QWidget* parent = nullptr);

    // The split button speaks the interface language directly.
    static QString splitTitle(const QString& language);
    static QString splitToolTip(const QString& language);
};
