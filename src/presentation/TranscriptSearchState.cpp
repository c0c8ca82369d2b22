/*
 * Keeps the current match index and reports old and new index when it changes.
 */
#include "presentation/TranscriptSearchState.h"

void TranscriptSearchState::setCurrentMatchIndex(std::optional<int> index)
{
    if (index == index_)
        return;
    const int previous = index_.value_or(-1);
    index_ = index;
    emit currentMatchIndexChanged(previous, index_.value_or(-1));
}
