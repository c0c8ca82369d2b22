#pragma once

#include "platform/audio/LevelMeter.h"
#include "platform/audio/WavWriter.h"

#include <QObject>
#include <QTimer>

struct pa_context;
struct pa_mainloop;
struct pa_stream;

// Records the sound server's default input as 16-bit 44 100 Hz PCM into a WAV
// file, or, without a file, only feeds the level meter. The device is looked up
// when start() runs, so a default input changed just before takes effect.
// The stream is read about every 100 ms on the owner's thread, whatever size
// of blocks the input delivers in; nothing else wakes for it, and nothing at
// all while paused.
class AudioCapture : public QObject {
    Q_OBJECT
public:
    explicit AudioCapture(QObject* parent = nullptr);
    ~AudioCapture() override;

    static constexpr int kSampleRate = 44100;
    // The German source text of a start that found no sound server at all:
    // callers tell it apart from a missing microphone by it.
    static QString noServerText();

    // filePath empty: meter only, nothing is written.
    bool start(const QString& filePath, int channels, QString* error = nullptr);
    void pause();
    void resume();
    // Takes what the server already delivered, then closes the file.
    void stop();

    bool isRecording() const { return started_ && !paused_; }
    int channels() const { return channels_; }
    qint64 framesWritten() const { return writer_.dataBytes() / (2 * channels_); }
    qint64 framesCaptured() const { return framesCaptured_; }
    // Collects pending audio first, so the meter reads the newest samples.
    float averagePowerDb();
    // The meter as the last delivery left it.
    float lastPowerDb() const { return meter_.averagePowerDb(); }
    QString deviceId() const { return deviceId_; }

signals:
    // Writing to the file failed (disk full, file gone). The file keeps what
    // was written before, with its header patched; nothing more is written.
    void writeFailed(const QString& message);
    // The sound server ended the stream (server gone, device removed). The
    // capture stays stopped; a returning device is never picked up silently.
    void streamLost(const QString& reason);
    // A read came round, about every 100 ms (with or without new audio): the
    // moment to look at the meter and the frame counts.
    void delivered();

private:
    static constexpr int kReadIntervalMs = 100;

    bool open(QString* error);
    void close();
    // Takes in what the server has sent by now, without waiting for more.
    void drain();
    // Hands queued requests (cork, uncork) to the server, without waiting.
    void dispatchPending();
    void onReadTick();
    // The stream's read callback: every packet unpacked so far.
    void takeReadable();
    void consume(const char* bytes, qint64 size);

    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    QTimer readTimer_;
    WavWriter writer_;
    LevelMeter meter_;
    QByteArray partial_;
    // What the stream handed over since the last read.
    QByteArray arrived_;
    QString deviceId_;
    int channels_ = 1;
    bool started_ = false;
    bool paused_ = false;
    bool writing_ = false;
    bool writeFailedReported_ = false;
    qint64 framesCaptured_ = 0;
    qint64 lastPatch_ = 0;
};
