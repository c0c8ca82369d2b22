#pragma once

#include <QList>

// What the live input is used for: only previewed before a recording, being
// recorded, or nothing at all.
enum class WaveformMode { idle, preview, recording };

// The rolling history of the level bars, oldest first, starting as silence:
// every new level enters at the end and the oldest leaves at the front, so
// the length stays as it is until a reset. Also the rules that turn a sample
// into a bar.
class LevelHistory {
public:
    // How loud a sample is, for its colour.
    enum class Band { clipping, loud, normal, quiet };

    static constexpr float maxJitter = 0.05f;

    // The band of a sample; strictly greater comparisons, so 0.8, 0.5 and 0.1
    // belong to the band below. Not a number is quiet.
    static Band band(float sample);
    // What the mode makes of the band colour's opacity; idle ignores the band.
    static qreal modeOpacity(WaveformMode mode);
    // The width of each of `count` bars 2 px apart in `width`, at least 2.
    static qreal barWidth(qreal width, int count);
    // A bar spans the height in proportion to its sample, at least a 2 px dot.
    static qreal barHeight(qreal height, float sample);
    // The sample a level becomes with its jitter: at most 1, never below 0.
    static float sample(float level, float jitter);

    // At least one bar.
    explicit LevelHistory(int capacity);

    int capacity() const { return capacity_; }
    const QList<float>& samples() const { return samples_; }
    // jitter: from -maxJitter to maxJitter, drawn by the caller.
    void push(float level, float jitter);
    void reset();

private:
    int capacity_;
    QList<float> samples_;
};
