#pragma once

#include <QList>
#include <QProcessEnvironment>
#include <QString>

#include <functional>

// Starts of a real program, several at a time, each watched on the wall clock:
// it has to print `shownMarker` on its standard output (its window is up) or
// end by itself, not by a signal, with a code other than 0 and its reason as
// the last line on standard error, within `showMs`; once shown
// it is left `settleMs` for what runs once the window is up, then sent
// SIGTERM, and has to end within `endMs`. A start past a bound is
// ended (SIGTERM, then SIGKILL) and the next one begins, so one hang costs
// its bound and never the whole run. Each child may take at most 1 GB of
// private memory, so a read without end fails in the child instead of
// filling the machine. A start that fails is told on standard error the
// moment its verdict is in.
class WatchedStarts {
public:
    struct Start {
        QString label;
        QString program;
        QProcessEnvironment environment;
        // Runs just before the start (a fresh copy of a home): a start whose
        // preparation fails is not made and fails with `error`.
        std::function<bool(QString* error)> prepare;
        // Runs once the start's outcome is in, passed or not (removing the copy).
        std::function<void(bool passed)> cleanup;
        // Runs once the window is up, before the settling time: drives the
        // program along a road (it blocks, so starts with one run one at a
        // time). What went wrong on the road, empty when nothing did.
        std::function<QString()> road;
    };
    struct Bounds {
        QByteArray shownMarker;
        int showMs = 15000;
        int settleMs = 1000;
        int endMs = 2000;
        // Shown with this on its output the start fails all the same, its
        // verdict saying `unwantedMeans` ("with the first-run wizard").
        QByteArray unwantedMarker = {};
        QString unwantedMeans = {};
    };
    struct Outcome {
        QString label;
        bool passed = false;
        // What happened, in a line: "shown after 1.2 s, ended 0.3 s after SIGTERM",
        // "refused after 0.4 s: <its words>", "no window and no word after 15 s (main thread in fifo_open)".
        QString verdict;
    };

    static QList<Outcome> run(const QList<Start>& starts, const Bounds& bounds, int atATime);
};
