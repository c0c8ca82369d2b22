/*
 * Finds the utterances that contain the query and steps through them. setQuery() restarts a short
 * timer, and when it runs out recompute() rebuilds the match list and focuses the first match.
 * Focusing writes the utterance index to the shared search state and requests a scroll. The
 * searchable entries and the highlight state are handed in by the owner; setting new entries does
 * not search again by itself.
 */
#include "presentation/TranscriptSearchController.h"

#include "core/TextRules.h"

TranscriptSearchController::TranscriptSearchController(QObject* parent)
    : QObject(parent)
{
}

TranscriptSearchController::~TranscriptSearchController()
{
    if (debounce_)
        Clock::shared().cancel(debounce_);
}

void TranscriptSearchController::setQuery(const QString& query)
{
    query_ = query;
    emit queryChanged();
    scheduleRecompute();
}

void TranscriptSearchController::scheduleRecompute()
{
    // Each keystroke replaces the pending timer, so only the last one leads to a search. An id of
    // 0 means that none is pending.
    if (debounce_)
        Clock::shared().cancel(debounce_);
    debounce_ = Clock::shared().singleShot(debounceMs, this, [this] {
        debounce_ = 0;
        recompute();
    });
}

QList<int> TranscriptSearchController::matches(const QList<SearchableUtterance>& searchable, const QString& query)
{
    const QString q = TextRules::trimWhitespaceAndNewlines(query);
    QList<int> out;
    if (q.isEmpty())
        return out;
    // An utterance is listed once however often the query occurs in it, and the result keeps the
    // order of the entries.
    for (const SearchableUtterance& e : searchable)
        if (e.text.contains(q, Qt::CaseInsensitive))
            out << e.index;
    return out;
}

void TranscriptSearchController::recompute()
{
    if (TextRules::trimWhitespaceAndNewlines(query_).isEmpty()) {
        matchIndices_.clear();
        matchCount_ = 0;
        currentPosition_ = 0;
        clearHighlight();
        setScrollTarget(std::nullopt);
        emit resultsChanged();
        return;
    }
    matchIndices_ = matches(searchable_, query_);
    matchCount_ = int(matchIndices_.size());
    if (matchCount_ > 0) {
        currentPosition_ = 1;
        focus();
    } else {
        currentPosition_ = 0;
        clearHighlight();
    }
    emit resultsChanged();
}

void TranscriptSearchController::focus()
{
    if (currentPosition_ < 1 || currentPosition_ > matchIndices_.size())
        return;
    // The position counts from 1, the list from 0: with matches 2, 5, 9, position 2 gives
    // utterance 5.
    const int k = matchIndices_[currentPosition_ - 1];
    if (highlight_)
        highlight_->setCurrentMatchIndex(k);
    setScrollTarget(k);
}

void TranscriptSearchController::nextMatch()
{
    if (matchIndices_.isEmpty())
        return;
    // With three matches, 1 becomes 2, and 3 becomes 3 % 3 + 1 = 1.
    currentPosition_ = currentPosition_ % matchCount_ + 1;
    focus();
    emit resultsChanged();
}

void TranscriptSearchController::previousMatch()
{
    if (matchIndices_.isEmpty())
        return;
    currentPosition_ = currentPosition_ == 1 ? matchCount_ : currentPosition_ - 1;
    focus();
    emit resultsChanged();
}

void TranscriptSearchController::reset()
{
    if (debounce_)
        Clock::shared().cancel(debounce_);
    debounce_ = 0;
    // This arms the timer again, so a recompute follows after the delay. The lines below clear the
    // results at once instead of waiting for it.
    setQuery(QString());
    matchIndices_.clear();
    matchCount_ = 0;
    currentPosition_ = 0;
    clearHighlight();
    setScrollTarget(std::nullopt);
    emit resultsChanged();
}

void TranscriptSearchController::setScrollTarget(std::optional<int> target)
{
    scrollTarget_ = target;
    // Clearing the target is silent; only a real index asks the list to scroll.
    if (target)
        emit scrollRequested(*target);
}

void TranscriptSearchController::clearHighlight()
{
    if (highlight_)
        highlight_->setCurrentMatchIndex(std::nullopt);
}
