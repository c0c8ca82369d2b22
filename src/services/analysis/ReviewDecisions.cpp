#include "services/analysis/ReviewDecisions.h"

#include "core/TextNormalForm.h"

#include <QHash>

namespace ReviewDecisions {

namespace {
QString key(const TranscriptReviewItem& item)
{
    // Not the kind: an answer may call the same name a person once and a term the next time.
    return TextNormalForm::of(item.suspectedName) + QLatin1Char('\n') + TextNormalForm::of(item.observed.value_or(QString()));
}
}

QList<TranscriptReviewItem> carriedOver(const QList<TranscriptReviewItem>& before, QList<TranscriptReviewItem> fresh)
{
    QHash<QString, TranscriptReviewItem::State> decided;
    for (const TranscriptReviewItem& item : before) {
        if (item.state != TranscriptReviewItem::State::Pending)
            decided.insert(key(item), item.state);
    }
    if (decided.isEmpty())
        return fresh;
    for (TranscriptReviewItem& item : fresh) {
        const auto found = decided.constFind(key(item));
        if (found != decided.constEnd())
            item.state = *found;
    }
    return fresh;
}
}
