#pragma once

#include "models/TranscriptReviewItem.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// Records of the analysis and profile-review endpoints.

struct AnalyzeResponse {
    QString result;
    qint64 costCents = 0;
    // Absent when the backend sent none: the shown balance must then stay as it is.
    std::optional<qint64> newBalanceCents;
    QList<TranscriptReviewItem> reviewItems;
};

struct ProfileDiffLine {
    QString kind;
    QString content;
    std::optional<QString> sectionHint;
};

struct ProfileDiffGroup {
    QUuid participantID;
    QList<ProfileDiffLine> diffLines;
};

struct ReviewResponse {
    QList<ProfileDiffGroup> profileDiffs;
    qint64 costCents = 0;
    std::optional<qint64> newBalanceCents;
};

// One attendee whose profile the review may extend.
struct ReviewAttendee {
    QUuid id;
    QString name;
    QString profileMarkdown;
    std::optional<QDateTime> lastUpdated;
};
