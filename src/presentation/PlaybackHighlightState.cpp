/*
 * Keeps the highlighted row, storing a new one before it signals the change.
 */
#include "presentation/PlaybackHighlightState.h"

void PlaybackHighlightState::update(std::optional<int> index)
{
    if (index == index_)
        return;
    const int previous = index_.value_or(-1);
    index_ = index;
    emit highlightedUtteranceIndexChanged(previous, index_.value_or(-1));
}
