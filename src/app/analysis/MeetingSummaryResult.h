#pragma once

#include "models/TranscriptReviewItem.h"
#include "services/analysis/AnalysisCalls.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What one summary call yields for a meeting.
struct MeetingSummaryResult {
    QString summary;
    QStringList keyTopics;
    QStringList keywords;
    QList<TranscriptReviewItem> reviewItems;
    // The backend answered, and charged, but its answer could not be read:
    // why (the rest is empty).
    std::optional<QString> unreadable;
    // The request went out and no answer came (none in time, the connection
    // cut): it may have been charged. How, and the failure's words.
    struct Lost {
        AnalysisCalls::Why why;
        QString description;
    };
    std::optional<Lost> lost;
};
