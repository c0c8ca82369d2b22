#pragma once

#include <QVector>
#include <QtGlobal>

// Average power of channel 0 over the most recent window of captured audio,
// in dBFS (0 is full scale, digital silence reads -160).
class LevelMeter {
public:
    explicit LevelMeter(int windowFrames = 2205);

    // Takes interleaved 16-bit frames as they arrive from the capture.
    void push(const qint16* interleaved, qint64 frames, int channels);
    float averagePowerDb() const;
    void reset();

    static constexpr float kSilenceDb = -160.0f;

private:
    QVector<qint16> ring_;
    int next_ = 0;
    int filled_ = 0;
};
