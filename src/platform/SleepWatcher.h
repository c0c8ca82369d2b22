#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

// Announces that the machine is about to sleep (logind's PrepareForSleep(true)
// on the system bus) and holds a "delay" sleep inhibitor on request, so a
// running recording can be finished before the machine actually sleeps.
//
// HALVORA_SYSTEM_BUS_ADDRESS points it at another bus (tests run a private
// one). Connected once the bus has answered, not at once.
class SleepWatcher : public QObject {
    Q_OBJECT
public:
    explicit SleepWatcher(QObject* parent = nullptr);
    ~SleepWatcher() override;

    bool isConnected() const;
    // Asks logind for a delay inhibitor; a second call while one is held or
    // pending does nothing. Failures are logged, never reported.
    void takeDelayInhibitor();
    void releaseInhibitor();
    bool holdsInhibitor() const { return inhibitor_.isValid(); }

signals:
    void willSleep();
    void inhibitorChanged(bool held);

private slots:
    void onPrepareForSleep(bool start);

private:
    void connectToBus(bool answers);

    QDBusConnection bus_ {QString()};
    QDBusUnixFileDescriptor inhibitor_;
    bool pending_ = false;
    bool wanted_ = false;
};
