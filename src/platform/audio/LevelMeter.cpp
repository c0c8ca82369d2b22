#include "platform/audio/LevelMeter.h"

#include <cmath>

LevelMeter::LevelMeter(int windowFrames)
    : ring_(std::max(1, windowFrames), 0)
{
}

void LevelMeter::push(const qint16* interleaved, qint64 frames, int channels)
{
    const int size = int(ring_.size());
    // Only the newest window matters; skip what would be overwritten anyway.
    qint64 first = std::max<qint64>(0, frames - size);
    // Runs for every delivery of a recording: one detach check, not one a sample.
    qint16* ring = ring_.data();
    for (qint64 f = first; f < frames; ++f) {
        ring[next_] = interleaved[f * channels];
        next_ = (next_ + 1) % size;
    }
    filled_ = int(std::min<qint64>(size, filled_ + (frames - first)));
}

float LevelMeter::averagePowerDb() const
{
    if (filled_ == 0)
        return kSilenceDb;
    double sum = 0;
    const qint16* d = ring_.constData();
    for (int i = 0; i < filled_; ++i) {
        const double x = d[i] / 32768.0;
        sum += x * x;
    }
    const double mean = sum / filled_;
    if (mean <= 0)
        return kSilenceDb;
    return std::max(kSilenceDb, float(10.0 * std::log10(mean)));
}

void LevelMeter::reset()
{
    ring_.fill(0);
    next_ = 0;
    filled_ = 0;
}
