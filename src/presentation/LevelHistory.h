#pragma once

#include <QList>

// The rolling history of the level bars: the last `capacity` levels, oldest
// first, starting as silence.
class LevelHistory {
public:
    explicit LevelHistory(int capacity);

    int capacity() const { return capacity_; }
    const QList<float>& samples() const { return samples_; }
    // A level outside 0…1 is clamped into it.
    void push(float level);

private:
    int capacity_;
    QList<float> samples_;
};
