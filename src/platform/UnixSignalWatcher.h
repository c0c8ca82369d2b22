#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (a closed terminal, a session manager)
// into a Qt signal on the main thread (through a self-pipe), so the session
// ending or `kill` runs the normal quit path instead of the default action,
// which would end the process with no dump and the store's open marker left.
class UnixSignalWatcher : public QObject {
    Q_OBJECT
public:
    // Installs the handlers once per process. Install it before work that
    // a signal must be able to end.
    static UnixSignalWatcher& shared();

    // Emits terminationRequested for every signal that came and was not yet
    // told. The pipe is watched by the event loop; a loop that leaves out
    // socket notifiers (the store's start) asks here instead.
    void deliverPending();

signals:
    void terminationRequested(int signalNumber);

private:
    UnixSignalWatcher();
    QSocketNotifier* notifier_ = nullptr;
};
