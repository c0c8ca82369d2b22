#include "services/audio/LevelMonitor.h"

#include "platform/audio/AudioCapture.h"
#include "platform/audio/LevelMeter.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace {
// Lives in the monitor's thread; so do its capture and its timer.
class MonitorWorker : public QObject {
    Q_OBJECT
public:
    std::unique_ptr<AudioCapture> capture;
    QTimer* timer = nullptr;

signals:
    void startFinished(bool ok, const QString& germanError);
};
}

LevelMonitor::LevelMonitor(QObject* parent)
    : QObject(parent)
    , state_(std::make_shared<State>())
{
    state_->level.store(LevelMeter::kSilenceDb);
}

LevelMonitor::~LevelMonitor()
{
    if (!thread_)
        return;
    state_->running.store(false);
    auto* worker = static_cast<MonitorWorker*>(worker_);
    // Queued behind the start: it runs once the start has returned, however
    // long the server takes. The thread object goes when its loop has ended.
    QMetaObject::invokeMethod(worker, [worker] {
        delete worker->timer;
        worker->timer = nullptr;
        if (worker->capture)
            worker->capture->stop();
        worker->capture.reset();
        QThread::currentThread()->quit();
    }, Qt::QueuedConnection);
    if (!quitting()) {
        connect(thread_, &QThread::finished, worker, &QObject::deleteLater);
        connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
        return;
    }
    // The application is ending: nothing is on screen to keep responsive, and
    // a stream still running when the sound layer is torn down would crash
    // the exit. A server that does not answer in time is left behind.
    if (thread_->wait(kQuitWaitMs)) {
        delete worker;
        delete thread_;
    }
}

bool LevelMonitor::quitting()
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

void LevelMonitor::start()
{
    if (thread_)
        return;
    quitting(); // from now on an ending application is noticed
    thread_ = new QThread();
    thread_->setObjectName(QStringLiteral("LevelMonitor"));
    auto* worker = new MonitorWorker();
    worker->moveToThread(thread_);
    worker_ = worker;
    connect(worker, &MonitorWorker::startFinished, this, &LevelMonitor::started, Qt::QueuedConnection);
    thread_->start();
    const std::shared_ptr<State> state = state_;
    QMetaObject::invokeMethod(worker, [worker, state] {
        auto capture = std::make_unique<AudioCapture>();
        QString error;
        if (!capture->start(QString(), 1, &error)) {
            emit worker->startFinished(false, error);
            return;
        }
        worker->capture = std::move(capture);
        worker->timer = new QTimer(worker);
        QObject::connect(worker->timer, &QTimer::timeout, worker, [worker, state] {
            if (worker->capture && worker->capture->isRecording())
                state->level.store(worker->capture->averagePowerDb(), std::memory_order_relaxed);
        });
        worker->timer->start(readIntervalMs);
        state->running.store(true);
        emit worker->startFinished(true, QString());
    }, Qt::QueuedConnection);
}

#include "LevelMonitor.moc"
