#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

// Listens to the default input on a thread of its own and keeps the newest
// level. The sound server may take seconds to start a stream (another
// program recording from the same input, a server restarting); neither
// starting, reading nor ending the monitor ever waits for it.
class LevelMonitor : public QObject {
    Q_OBJECT
public:
    explicit LevelMonitor(QObject* parent = nullptr);
    // Ends the capture once its start has returned; does not wait for that,
    // except while the application ends.
    ~LevelMonitor() override;

    // Starts once; started() tells how it went.
    void start();
    // The newest average power in dBFS; silence until the capture runs.
    float averagePowerDb() const { return state_->level.load(std::memory_order_relaxed); }
    bool isRunning() const { return state_->running.load(std::memory_order_relaxed); }

    static constexpr int readIntervalMs = 50;

signals:
    // ok false: germanError says why, as the capture layer words it.
    void started(bool ok, const QString& germanError);

private:
    // Whether the application has begun to end.
    static bool quitting();
    static constexpr int kQuitWaitMs = 3000;

    struct State {
        std::atomic<float> level;
        std::atomic<bool> running {false};
    };
    std::shared_ptr<State> state_;
    QThread* thread_ = nullptr;
    QObject* worker_ = nullptr;
};
