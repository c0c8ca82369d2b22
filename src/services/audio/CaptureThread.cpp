#include "services/audio/CaptureThread.h"

#include "platform/audio/AudioCapture.h"
#include "platform/audio/LevelMeter.h"

#include <QCoreApplication>
#include <QThread>

#include <utility>

namespace {
// Lives in the capture thread; so does its capture.
class CaptureWorker : public QObject {
    Q_OBJECT
public:
    std::unique_ptr<AudioCapture> capture;

signals:
    void startFinished(bool ok, const QString& germanError);
    void writeFailed(const QString& path);
    void streamLost(const QString& reason);
    void stopFinished();
};
}

CaptureThread::CaptureThread(QString filePath, int channels, Opener opener, QObject* parent)
    : QObject(parent)
    , state_(std::make_shared<State>())
    , filePath_(std::move(filePath))
    , channels_(channels)
    , opener_(opener ? std::move(opener) : Opener([](AudioCapture& capture, const QString& path, int ch, QString* error) {
        return capture.start(path, ch, error);
    }))
{
    state_->level.store(LevelMeter::kSilenceDb);
}

namespace {
// On the capture thread: the capture ends and its file is closed.
template <typename State>
void finishCapture(CaptureWorker* worker, State& state)
{
    // Taken out first: ending the sound server's stream turns the thread's
    // event loop, where another queued end may run meanwhile.
    const std::unique_ptr<AudioCapture> capture = std::move(worker->capture);
    state.running.store(false);
    if (!capture)
        return;
    capture->stop();
    state.framesWritten.store(capture->framesWritten());
    state.framesCaptured.store(capture->framesCaptured());
}
}

CaptureThread::~CaptureThread()
{
    if (!thread_)
        return;
    state_->running.store(false);
    auto* worker = static_cast<CaptureWorker*>(worker_);
    const std::shared_ptr<State> state = state_;
    // Queued behind the open: it runs once the open has returned, however
    // long the server takes.
    QMetaObject::invokeMethod(worker, [worker, state] {
        finishCapture(worker, *state);
        QThread::currentThread()->quit();
    }, Qt::QueuedConnection);
    // With the stream up the end is quick and a recording's file is complete
    // when this returns. While the application ends nothing is on screen to
    // keep responsive, and a stream still running when the sound layer is
    // torn down would crash the exit. A server that does not answer in time
    // is left behind.
    if ((state_->opened.load() || quitting()) && thread_->wait(kQuitWaitMs)) {
        delete worker;
        delete thread_;
        return;
    }
    // The thread object goes when its loop has ended.
    connect(thread_, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
}

bool CaptureThread::quitting()
{
    static bool quitting = false;
    static const bool watched = [] {
        if (QCoreApplication::instance())
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { quitting = true; });
        return true;
    }();
    Q_UNUSED(watched)
    return quitting || QCoreApplication::closingDown() || !QCoreApplication::instance();
}

void CaptureThread::start()
{
    if (thread_ || stopRequested_)
        return;
    quitting(); // from now on an ending application is noticed
    thread_ = new QThread();
    thread_->setObjectName(filePath_.isEmpty() ? QStringLiteral("LevelMonitor") : QStringLiteral("Recording"));
    auto* worker = new CaptureWorker();
    worker->moveToThread(thread_);
    worker_ = worker;
    connect(worker, &CaptureWorker::startFinished, this, &CaptureThread::reportStart, Qt::QueuedConnection);
    connect(worker, &CaptureWorker::writeFailed, this, &CaptureThread::writeFailed, Qt::QueuedConnection);
    connect(worker, &CaptureWorker::streamLost, this, &CaptureThread::streamLost, Qt::QueuedConnection);
    connect(worker, &CaptureWorker::stopFinished, this, &CaptureThread::stopped, Qt::QueuedConnection);
    thread_->start();
    const std::shared_ptr<State> state = state_;
    QMetaObject::invokeMethod(worker, [worker, state, path = filePath_, channels = channels_, open = opener_] {
        auto capture = std::make_unique<AudioCapture>();
        QString error;
        const bool ok = open(*capture, path, channels, &error);
        if (ok) {
            connect(capture.get(), &AudioCapture::writeFailed, worker, &CaptureWorker::writeFailed);
            connect(capture.get(), &AudioCapture::streamLost, worker, &CaptureWorker::streamLost);
            // The figures follow the capture's reads: this thread wakes for
            // them and for nothing else.
            AudioCapture* c = capture.get();
            connect(c, &AudioCapture::delivered, worker, [c, state] {
                if (!c->isRecording())
                    return;
                state->level.store(c->lastPowerDb(), std::memory_order_relaxed);
                state->framesWritten.store(c->framesWritten(), std::memory_order_relaxed);
                state->framesCaptured.store(c->framesCaptured(), std::memory_order_relaxed);
            });
            worker->capture = std::move(capture);
            state->running.store(true);
        }
        state->openOk = ok;
        state->openError = error;
        state->opened.store(true);
        emit worker->startFinished(ok, error);
    }, Qt::QueuedConnection);
}

void CaptureThread::reportStart(bool ok, const QString& germanError)
{
    if (startReported_)
        return;
    startReported_ = true;
    emit started(ok, germanError);
}

void CaptureThread::pause()
{
    if (!thread_ || paused_ || stopRequested_)
        return;
    // The meter holds at once; the stream follows when the open has returned.
    paused_ = true;
    auto* worker = static_cast<CaptureWorker*>(worker_);
    QMetaObject::invokeMethod(worker, [worker] {
        // The stream rests while paused, and with it this thread.
        if (worker->capture)
            worker->capture->pause();
    }, Qt::QueuedConnection);
}

void CaptureThread::resume()
{
    if (!thread_ || !paused_ || stopRequested_)
        return;
    paused_ = false;
    auto* worker = static_cast<CaptureWorker*>(worker_);
    QMetaObject::invokeMethod(worker, [worker] {
        if (worker->capture)
            worker->capture->resume();
    }, Qt::QueuedConnection);
}

void CaptureThread::stop()
{
    if (stopRequested_)
        return;
    stopRequested_ = true;
    if (!thread_) {
        emit stopped();
        return;
    }
    state_->running.store(false);
    auto* worker = static_cast<CaptureWorker*>(worker_);
    const std::shared_ptr<State> state = state_;
    if (state_->opened.load()) {
        // Only the last reads and the file's close are left: wait for them, so
        // the file is complete when the caller hands it on.
        QMetaObject::invokeMethod(worker, [worker, state] { finishCapture(worker, *state); }, Qt::BlockingQueuedConnection);
        // Its report may still be on its way; the start is told first.
        reportStart(state_->openOk, state_->openError);
        emit stopped();
        return;
    }
    QMetaObject::invokeMethod(worker, [worker, state] {
        finishCapture(worker, *state);
        emit worker->stopFinished();
    }, Qt::QueuedConnection);
}

#include "CaptureThread.moc"
