#include "presentation/LevelHistory.h"

#include <algorithm>

LevelHistory::LevelHistory(int capacity)
    : capacity_(std::max(1, capacity))
    , samples_(capacity_, 0.0f)
{
}

void LevelHistory::push(float level)
{
    samples_.removeFirst();
    samples_.append(std::clamp(level, 0.0f, 1.0f));
}
