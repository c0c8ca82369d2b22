#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class AudioCapture;
class QThread;

// One capture of the default input on a thread of its own: the level monitor
// (no file) or a recording (into a WAV). The sound server may take seconds to
// start a stream (another program recording from the same input, a server
// restarting); neither starting, reading, pausing nor ending a capture waits
// for it on the caller's thread. Calls made while the stream is still being
// opened are carried out in their order once the open has returned.
class CaptureThread : public QObject {
    Q_OBJECT
public:
    // Opens the stream (and the file) on the capture thread; false with
    // germanError set when it failed. Tests put a slow or failing server here.
    using Opener = std::function<bool(AudioCapture& capture, const QString& filePath, int channels, QString* germanError)>;

    // filePath empty: meter only, nothing is written.
    CaptureThread(QString filePath, int channels, Opener opener = {}, QObject* parent = nullptr);
    // Ends the capture. Once the open has returned that is quick and done
    // before returning, so the file is complete; while it is still pending
    // the thread finishes by itself, except while the application ends.
    ~CaptureThread() override;

    // Starts once; started() tells how it went.
    void start();
    void pause();
    void resume();
    // Ends the capture and closes the file; stopped() follows, before stop()
    // returns when the open had already returned (nothing waits on the
    // server then), else once it has.
    void stop();

    QString filePath() const { return filePath_; }
    // Whether the open has returned, and whether it succeeded.
    bool hasOpened() const { return state_->opened.load(); }
    bool openSucceeded() const { return state_->opened.load() && state_->openOk; }
    // Capturing and not paused.
    bool isRunning() const { return state_->running.load(std::memory_order_relaxed) && !paused_; }
    // The newest average power in dBFS; silence until the capture runs.
    float averagePowerDb() const { return state_->level.load(std::memory_order_relaxed); }
    qint64 framesWritten() const { return state_->framesWritten.load(std::memory_order_relaxed); }
    qint64 framesCaptured() const { return state_->framesCaptured.load(std::memory_order_relaxed); }

signals:
    // ok false: germanError says why, as the capture layer words it. Always
    // before stopped().
    void started(bool ok, const QString& germanError);
    // The file takes no more data; what was written stays complete.
    void writeFailed(const QString& path);
    // The sound server ended the stream.
    void streamLost(const QString& reason);
    void stopped();

private:
    void reportStart(bool ok, const QString& germanError);
    // Whether the application has begun to end.
    static bool quitting();
    static constexpr int kQuitWaitMs = 3000;

    struct State {
        std::atomic<float> level;
        std::atomic<bool> running {false};
        // openOk and openError are written before opened is set.
        std::atomic<bool> opened {false};
        bool openOk = false;
        QString openError;
        std::atomic<qint64> framesWritten {0};
        std::atomic<qint64> framesCaptured {0};
    };
    std::shared_ptr<State> state_;
    QString filePath_;
    int channels_;
    Opener opener_;
    QThread* thread_ = nullptr;
    QObject* worker_ = nullptr;
    bool paused_ = false;
    bool stopRequested_ = false;
    bool startReported_ = false;
};
