/*
 * Keeps a fixed number of level samples and computes a bar's band, opacity and size from them.
 */
#include "presentation/LevelHistory.h"

#include <algorithm>
#include <cmath>

LevelHistory::Band LevelHistory::band(float sample)
{
    if (sample > 0.8f)
        return Band::clipping;
    if (sample > 0.5f)
        return Band::loud;
    if (sample > 0.1f)
        return Band::normal;
    return Band::quiet;
}

qreal LevelHistory::modeOpacity(WaveformMode mode)
{
    switch (mode) {
    case WaveformMode::recording:
        return 1.0;
    case WaveformMode::preview:
        return 0.45;
    case WaveformMode::idle:
        return 0.15;
    }
    return 1.0;
}

qreal LevelHistory::barWidth(qreal width, int count)
{
    const int n = std::max(1, count);
    // 10 bars in 100 px leave (100 - 18) / 10 = 8.2 px each; when the gaps use up the width, 2 px
    // remains and the row overflows.
    return std::max((width - 2.0 * (n - 1)) / n, 2.0);
}

qreal LevelHistory::barHeight(qreal height, float sample)
{
    // Without this check NaN would pass through std::max and become the height.
    const qreal s = std::isnan(sample) ? 0.0 : qreal(sample);
    return std::max(height * s, 2.0);
}

float LevelHistory::sample(float level, float jitter)
{
    const float v = std::min(level + jitter, 1.0f);
    // NaN fails every comparison: it is silence.
    return v >= 0.0f ? v : 0.0f;
}

// The clamp to 1 guarantees push() an element to remove; samples_ relies on capacity_ being
// initialised first.
LevelHistory::LevelHistory(int capacity)
    : capacity_(std::max(1, capacity))
    , samples_(capacity_, 0.0f)
{
}

void LevelHistory::push(float level, float jitter)
{
    samples_.removeFirst();
    samples_.append(sample(level, jitter));
}

void LevelHistory::reset()
{
    samples_ = QList<float>(capacity_, 0.0f);
}
