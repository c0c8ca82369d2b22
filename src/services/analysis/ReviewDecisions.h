#pragma once

#include "models/TranscriptReviewItem.h"

#include <QList>

// What the user decided on a meeting's review items outlives a new analysis:
// an item asked again (the same name and heard spelling, in normal form)
// keeps the decision instead of coming back as open.
namespace ReviewDecisions {
QList<TranscriptReviewItem> carriedOver(const QList<TranscriptReviewItem>& before, QList<TranscriptReviewItem> fresh);
}
