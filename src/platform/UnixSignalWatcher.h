#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (a closed terminal, a session manager)
// into a Qt signal on the main thread (through a self-pipe), so the session
// ending or `kill` runs the normal quit path instead of the default action,
// which would end the process with no dump and the store's open marker left.
//
// A quit asked that way is never lost: the request stays (endRequested) for
// whatever part of the start had nobody listening when it came, and a
// watchdog thread of its own bounds it. When the process still runs
// watchdogMs after the first such signal (its main thread held in a
// library's call that never returns, in a loop, anywhere), the watchdog
// ends the process by that signal's default action; the children that
// ChildProcesses adopted go with it (their parent-death signal).
// The store's open marker stays then, so the next start checks the library.
class UnixSignalWatcher : public QObject {
    Q_OBJECT
public:
    // Installs the handlers and starts the watchdog once per process.
    // Install it before work that a signal must be able to end.
    static UnixSignalWatcher& shared();

    // Longer than the quit's own bounds (the pool's 5 s, the store's upkeep,
    // the children's grace), so a quit that can end ends by its own road.
    static constexpr int watchdogMs = 10000;
    // A test's shorter bound; takes effect for a signal that comes later.
    static void setWatchdogMsForTesting(int ms);

    // Emits terminationRequested for every signal that came and was not yet
    // told. The pipe is watched by the event loop; a loop that leaves out
    // socket notifiers (the store's start) asks here instead.
    void deliverPending();

    // A signal asked the program to end, whether or not anyone has heard
    // terminationRequested yet (a box or a wait before the main window).
    static bool endRequested();

    // A file of the program's own that a FIFO may take the place of while it
    // runs (the settings, which their library reads again at a save): a quit
    // signal lets a reader held there go after releaseMs, so the quit goes
    // on within its bound. Main thread, before a signal can come; at most a
    // few, kept for the process's life.
    static void releaseReadersAt(const QString& path);
    static constexpr int releaseMs = 800;

signals:
    void terminationRequested(int signalNumber);

private:
    UnixSignalWatcher();
    QSocketNotifier* notifier_ = nullptr;
};
