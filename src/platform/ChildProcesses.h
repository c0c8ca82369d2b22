#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <unordered_map>

// The one owner of the program's child processes (ffmpeg, ffprobe, ...).
// Every child it adopts dies with the program, also when the program crashes
// (the parent-death signal), and ends at quit (endAll: SIGTERM, then SIGKILL
// after a short grace: an ffmpeg still opening its input ignores SIGTERM).
// A child is signalled through a pidfd, so a signal never reaches another
// process that took over the number of one already gone. Thread-safe.
//
// An object of the application's life, as WorkPool is: main makes one, each
// test case its own (once ended, an owner ends every child it adopts). The
// one made last that still lives is shared(); going, it ends the children
// it still has and hands the place back.
class ChildProcesses {
public:
    ChildProcesses();
    ~ChildProcesses();
    ChildProcesses(const ChildProcesses&) = delete;
    ChildProcesses& operator=(const ChildProcesses&) = delete;

    // The living owner made last; where nobody made one (a tool), one made
    // on first use that lives as long as the process.
    static ChildProcesses& shared();

    // How long a child may take to end after SIGTERM before it is killed.
    static constexpr int graceMs = 500;

    // Makes `process` a child the program owns. Call before it starts; it
    // may start on any thread. `modifier` runs in the child before exec, as
    // QProcess::setChildProcessModifier's would (async-signal-safe calls only).
    void adopt(QProcess& process, std::function<void()> modifier = {});
    // Ends an adopted child that runs: SIGTERM now, SIGKILL after the grace on
    // the shared clock unless it ended by then.
    void end(const QProcess& process);

    // The answer of a child run to its end (run).
    struct Run {
        bool started = false;
        // It ended by itself, within the limit and without a stop.
        bool finished = false;
        // The work's stop ended it.
        bool stopped = false;
        QProcess::ExitStatus exitStatus = QProcess::NormalExit;
        int exitCode = -1;
        QByteArray standardOutput;
        QByteArray standardError;
        bool ok() const { return finished && exitStatus == QProcess::NormalExit && exitCode == 0; }
    };
    // Blocking, for work on the pool: runs `program` (stdin closed) until it
    // ends, `limitMs` passes (it is killed) or the stop of the work on this
    // thread (WorkStop::current()) is raised (it is ended as by end()).
    Run run(const QString& program, const QStringList& arguments, int limitMs);
    // The same, handing what the child writes to its standard output to
    // `onOutput` as it comes (ffmpeg's "-progress" lines), on this thread;
    // the answer holds all of it as well.
    using OutputSink = std::function<void(const QByteArray& standardOutputSoFar)>;
    Run run(const QString& program, const QStringList& arguments, int limitMs, const OutputSink& onOutput);

    // The quit: ends every adopted child that runs (SIGTERM, at most graceMs
    // for them to go, SIGKILL for the rest, a moment for those to go) and
    // ends any child adopted from now on as soon as it starts. Returns once
    // they are gone.
    void endAll(int graceMs = ChildProcesses::graceMs);

    // A program the user opens (the desktop's sound settings, the handler of
    // an address) is the user's, not background work of ours: it starts
    // detached and stays after the quit. A detached start waits until its
    // child has begun the program, seconds on a busy machine, so it runs
    // beside the main thread, at once on a thread of its own (never queued
    // behind the pool's work), and the quit does not wait for it. `failed`
    // runs there when the program did not start, and the start failure
    // notice (if set) says so on the main thread; a start still waiting after
    // slowStartMs is logged. `launch` is the start itself (a test slows it
    // down).
    // `said` tells who says the failure to the user: the start failure
    // notice, or the caller through `failed` (the sign-in says a browser
    // that did not start in its own sheet; a banner of the main window as
    // well would outlive the sheet and the attempt).
    using Launch = std::function<bool(const QString& program, const QStringList& arguments)>;
    enum class FailureSaid { byNotice, byCaller };
    static void launchDetached(const QString& program, const QStringList& arguments, std::function<void()> failed = {},
        Launch launch = &ChildProcesses::startDetachedNow, FailureSaid said = FailureSaid::byNotice);
    static constexpr int slowStartMs = 10000;
    // Where a start the user asked for and that failed is told, on the main
    // thread, with the program's path; empty: nowhere.
    using StartFailureNotice = std::function<void(const QString& program)>;
    static void setStartFailureNotice(StartFailureNotice notice);
    // The start itself, waiting for the child's exec.
    static bool startDetachedNow(const QString& program, const QStringList& arguments);
    // A start whose program hands the work on and ends (the desktop's
    // opener): false also when it ends with a failure within watchMs, as
    // xdg-open does where no browser or handler starts. A program still
    // running then counts as started; it is left running at the quit, and
    // reaped whenever it ends.
    static bool startWatchedNow(const QString& program, const QStringList& arguments);
    static constexpr int watchMs = 5000;

private:
    struct Child {
        int pidfd = -1;
        qint64 pid = 0;
        // Tells this child from a later one whose QProcess took its address.
        quint64 serial = 0;
    };
    void enlist(const QProcess* key, qint64 pid);
    void discharge(const QProcess* key);
    // Signals the child listed under key, when it is still the one with
    // `serial` (0: whichever); false when it is gone.
    bool signal(const QProcess* key, quint64 serial, int sig);

    std::mutex mutex_;
    std::unordered_map<const QProcess*, Child> children_;
    quint64 nextSerial_ = 0;
    bool ending_ = false;
    // Context of what a QProcess or the clock calls back later: with this
    // owner gone, they call nothing.
    QObject lifetime_;
    ChildProcesses* previous_ = nullptr;
};
