/*
 * Runs programs side by side from a single loop and judges each by its output, its exit and the
 * time it took. A start moves through phases kept in its Running entry: waiting for the marker,
 * shown and settling, sent SIGTERM, ended. Each turn of the loop fills free slots, lets Qt deliver
 * process events for a moment, then moves each entry on by at most one phase. Trouble noted on the
 * way does not drop a start at once: it still gets its SIGTERM, and the verdict is written when it
 * has ended or been killed.
 */
#include "support/WatchedStarts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <iostream>
#include <memory>

#include <sys/resource.h>

namespace {
// One start being watched. Its times are milliseconds on its own clock; -1 in shownMs or termAt
// means not shown yet or no SIGTERM sent yet, and the branches in run() tell the phase from these
// two.
struct Running {
    int index = 0;
    std::unique_ptr<QProcess> process;
    QElapsedTimer clock;
    QByteArray output;
    qint64 shownMs = -1;
    qint64 termAt = -1;
    QString trouble;
};

QString seconds(qint64 ms) { return QString::number(double(ms) / 1000.0, 'f', 1) + QStringLiteral(" s"); }

// Where the main thread of a process sleeps in the kernel ("fifo_open",
// "pipe_read", "futex_wait_queue"): what tells a FIFO from a lock. Then the
// other threads that run or wait for the disk, by name: what the main
// thread may be waiting for.
QString mainThreadWait(qint64 pid)
{
    const auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed() : QString();
    };
    // Without the file, as for a process that is gone, nothing is said; an empty file further down
    // counts as running instead.
    if (!QFile::exists(QStringLiteral("/proc/%1/wchan").arg(pid)))
        return QString();
    const QString where = read(QStringLiteral("/proc/%1/wchan").arg(pid));
    QString said = where.isEmpty() || where == QLatin1String("0") ? QStringLiteral("main thread running") : QStringLiteral("main thread in ") + where;
    QStringList busy;
    for (const QString& tid : QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (tid == QString::number(pid))
            continue;
        // "R" runs or waits for a core, "D" waits for the disk.
        const QString stat = read(QStringLiteral("/proc/%1/task/%2/stat").arg(pid).arg(tid));
        // The thread's name stands in parentheses and may hold spaces or parentheses itself, so
        // the state is taken behind the last one: "42 (a) b) D 1" gives "D". A thread that ended
        // meanwhile reads as empty and matches neither state.
        const QString state = stat.mid(stat.lastIndexOf(QLatin1Char(')')) + 2, 1);
        if (state == QLatin1String("R") || state == QLatin1String("D"))
            busy << read(QStringLiteral("/proc/%1/task/%2/comm").arg(pid).arg(tid)) + (state == QLatin1String("D") ? QStringLiteral(" (disk)") : QString());
    }
    if (!busy.isEmpty())
        said += QStringLiteral("; running: ") + busy.join(QStringLiteral(", "));
    return said;
}

QString lastLine(const QByteArray& text)
{
    // Trimmed before the split, or a closing newline would make the last line empty: "a\nb\n"
    // gives "b".
    const QList<QByteArray> lines = text.trimmed().split('\n');
    return lines.isEmpty() ? QString() : QString::fromUtf8(lines.last()).trimmed();
}

// Runs in the child between fork and exec, so only async-signal-safe calls belong here. The limit
// survives the exec and so holds for the program started.
void limitMemory()
{
#if !defined(__SANITIZE_ADDRESS__)
    // A sanitizer's shadow memory is private mappings of terabytes; its own
    // limit (hard_rss_limit_mb) stands in there.
    const rlimit limit {rlim_t(1) << 30, rlim_t(1) << 30};
    ::setrlimit(RLIMIT_DATA, &limit);
#endif
}

// How a start ended that was not asked to, "" when it refused in words.
QString endedAlone(const QProcess& p, const QString& said)
{
    // Asked first, because after a crash exitCode() holds the signal's number and would be misread
    // as an exit code below.
    if (p.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("died of signal %1 before any window").arg(p.exitCode());
    if (p.exitCode() == 0)
        return QStringLiteral("ended (0) without a window");
    if (said.isEmpty())
        return QStringLiteral("ended (%1) without a window or a word").arg(p.exitCode());
    return QString();
}
}

// Returns the outcomes in the order of `starts`, whatever order they end in. `atATime` has to be
// at least 1, or nothing is started and the loop does not end.
QList<WatchedStarts::Outcome> WatchedStarts::run(const QList<Start>& starts, const Bounds& bounds, int atATime)
{
    QList<Outcome> outcomes(starts.size());
    std::vector<std::unique_ptr<Running>> running;
    qsizetype next = 0;

    // A failed start is told the moment it is known: a run that its test's
    // own time bound ends still shows it.
    const auto record = [&](int index, bool passed, const QString& verdict) {
        outcomes[index] = {starts.at(index).label, passed, verdict};
        if (!passed)
            std::cerr << "FAIL  " << starts.at(index).label.toStdString() << ": " << verdict.toStdString() << std::endl;
        if (starts.at(index).cleanup)
            starts.at(index).cleanup(passed);
    };
    const auto finish = [&](Running& r, bool passed, const QString& verdict) { record(r.index, passed, verdict); };
    // Judges a process that is no longer running; taking its entry out of `running` is left to the
    // caller.
    const auto end = [&](Running& r, const QByteArray& marker) {
        QProcess& p = *r.process;
        const qint64 now = r.clock.elapsed();
        r.output += p.readAllStandardOutput();
        const QString said = lastLine(p.readAllStandardError());
        if (r.termAt < 0) {
            // The marker is looked for again because a program can print it and end between two
            // polls, with shownMs still -1.
            if (r.shownMs >= 0 || r.output.contains(marker)) {
                finish(r, false, QStringLiteral("shown, then ended by itself (%1 %2)")
                                     .arg(p.exitStatus() == QProcess::CrashExit ? QStringLiteral("signal") : QStringLiteral("exit"))
                                     .arg(p.exitCode()));
                return;
            }
            // It ended by itself: a refusal that names its cause passes.
            const QString fault = endedAlone(p, said);
            if (fault.isEmpty())
                finish(r, true, QStringLiteral("refused after %1: %2").arg(seconds(now), said));
            else
                finish(r, false, fault + (said.isEmpty() ? QString() : QStringLiteral(": ") + said));
            return;
        }
        const QString after = QStringLiteral("ended %1 after SIGTERM").arg(seconds(now - r.termAt))
            + (p.exitStatus() == QProcess::CrashExit ? QStringLiteral(" by signal %1").arg(p.exitCode())
                        + (said.isEmpty() ? QString() : QStringLiteral(" (\"%1\")").arg(said)) : QString());
        // Earlier trouble fails the start however orderly it ends. Without any, it passes with
        // whatever exit code, but not when the signal itself killed it.
        if (!r.trouble.isEmpty())
            finish(r, false, r.trouble + QStringLiteral("; ") + after);
        else
            finish(r, p.exitStatus() == QProcess::NormalExit, QStringLiteral("shown after %1, ").arg(seconds(r.shownMs)) + after);
    };

    while (next < starts.size() || !running.empty()) {
        while (next < starts.size() && qsizetype(running.size()) < atATime) {
            const Start& s = starts.at(next);
            auto r = std::make_unique<Running>();
            r->index = int(next++);
            QString error;
            if (s.prepare && !s.prepare(&error)) {
                // Recorded like any other outcome, so cleanup runs here too, and the slot stays
                // free for the next start.
                record(r->index, false, QStringLiteral("not started: ") + error);
                continue;
            }
            r->process = std::make_unique<QProcess>();
            r->process->setProcessEnvironment(s.environment);
            r->process->setChildProcessModifier(limitMemory);
            r->clock.start();
            r->process->start(s.program, {});
            running.push_back(std::move(r));
        }
        // A short poll that lets the processes' output and ends come in.
        QEventLoop loop;
        // QProcess learns of output and exits through the event loop, so the times measured are
        // only as fine as this pause.
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();

        for (auto it = running.begin(); it != running.end();) {
            Running& r = **it;
            QProcess& p = *r.process;
            // Collected over all polls, since a marker may arrive split between two reads.
            r.output += p.readAllStandardOutput();
            const qint64 now = r.clock.elapsed();
            bool done = false;
            if (p.state() == QProcess::NotRunning) {
                end(r, bounds.shownMarker);
                done = true;
            } else if (r.shownMs < 0 && r.output.contains(bounds.shownMarker)) {
                r.shownMs = now;
                // Looked for just this once: the unwanted marker has to be in the output by the
                // poll that finds the shown one. The road is then skipped.
                if (!bounds.unwantedMarker.isEmpty() && r.output.contains(bounds.unwantedMarker))
                    r.trouble = QStringLiteral("shown after %1 %2").arg(seconds(now), bounds.unwantedMeans);
                else if (const auto& road = starts.at(r.index).road) {
                    const QString trouble = road();
                    if (!trouble.isEmpty())
                        r.trouble = QStringLiteral("shown after %1, then %2").arg(seconds(now), trouble);
                    // The settling time begins after the road.
                    r.shownMs = r.clock.elapsed();
                }
            } else if (r.shownMs >= 0 && r.termAt < 0 && now - r.shownMs >= bounds.settleMs) {
                // With settleMs 1000 and endMs 2000, a window seen at 1200 gets SIGTERM at the
                // first poll from 2200 on; if that is 2210, it is killed at the first poll past
                // 4210.
                r.termAt = now;
                p.terminate();
            } else if (r.shownMs < 0 && r.termAt < 0 && now > bounds.showMs) {
                // The wait is read before SIGTERM, which could change what the main thread is
                // doing. With termAt set, words the program says while ending no longer count as a
                // refusal.
                r.trouble = QStringLiteral("no window and no word after %1 (%2)").arg(seconds(now), mainThreadWait(p.processId()));
                r.termAt = now;
                p.terminate();
            } else if (r.termAt >= 0 && now - r.termAt > bounds.endMs) {
                const QString where = mainThreadWait(p.processId());
                // No trouble here means the window was shown, as running out of showMs would have
                // noted some; shownMs is therefore a real time.
                if (r.trouble.isEmpty())
                    r.trouble = QStringLiteral("shown after %1, still running %2 after SIGTERM (%3)").arg(seconds(r.shownMs), seconds(now - r.termAt), where);
                else
                    r.trouble += QStringLiteral("; still running %1 after SIGTERM (%2)").arg(seconds(now - r.termAt), where);
                p.kill();
                // Waits for the killed process to be gone before finish() runs the cleanup, which
                // may remove files it was using.
                p.waitForFinished(5000);
                finish(r, false, r.trouble);
                done = true;
            }
            // After the erase `r` and `p` refer to destroyed objects, so nothing may use them past
            // this point.
            it = done ? running.erase(it) : it + 1;
        }
    }
    return outcomes;
}
