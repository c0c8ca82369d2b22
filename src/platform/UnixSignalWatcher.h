#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a Qt signal on the main thread (through a
// self-pipe), so the session ending or `kill` runs the normal quit path.
class UnixSignalWatcher : public QObject {
    Q_OBJECT
public:
    // Installs the handlers once per process.
    static UnixSignalWatcher& shared();

signals:
    void terminationRequested(int signalNumber);

private:
    UnixSignalWatcher();
    void readPipe();
    QSocketNotifier* notifier_ = nullptr;
};
