#pragma once

#include "services/analysis/AnalysisModels.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <memory>

class StoredParticipant;

// The data of one profile-review sheet: the proposals of a review, one entry
// per person, in the order the review produced them. Every context is new.
struct ReviewSheetContext {
    struct ParticipantDiffs {
        std::shared_ptr<StoredParticipant> participant;
        QList<ProfileDiffLine> diffs;
    };

    QUuid id = QUuid::createUuid();
    QUuid transcriptionID;
    QString meetingTitle;
    QList<ParticipantDiffs> diffsByParticipant;
};
