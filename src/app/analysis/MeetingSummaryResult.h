#pragma once

#include "models/TranscriptReviewItem.h"

#include <QList>
#include <QString>
#include <QStringList>

// What one summary call yields for a meeting.
struct MeetingSummaryResult {
    QString summary;
    QStringList keyTopics;
    QStringList keywords;
    QList<TranscriptReviewItem> reviewItems;
};
