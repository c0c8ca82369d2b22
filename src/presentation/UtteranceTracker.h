#pragma once

#include "models/Utterance.h"

#include <QList>

#include <optional>

// Which utterance a playback position falls into. Called on every player
// tick, so it continues from where the previous call stopped and walks only
// over utterances that started since; only a backwards move starts again at
// the first one. The list must be in ascending order of start.
namespace UtteranceTracker {

struct Scan {
    int lastScanIndex = 0;
    double lastSearchTime = 0;
};

struct Position {
    // The last utterance that started at or before the position; 0 before the
    // first one, none for an empty list.
    std::optional<int> current;
    // The row to show as playing: the current utterance while the position is
    // before its end; none in a pause or before the first utterance.
    std::optional<int> highlighted;
    Scan scan;
};

Position track(const QList<Utterance>& utterances, double time, Scan scan);

}
