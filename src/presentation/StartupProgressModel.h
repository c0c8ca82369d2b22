#pragma once

#include "services/store/StartupWorker.h"

#include <QObject>
#include <QString>

class StopSignal;

// What the start window shows: the step, one bar over all the work before
// the main window, whether it is time to show itself, and the user's wish
// to stop the start. The start reads the stop itself and ends its work
// where it is.
class StartupProgressModel : public QObject {
    Q_OBJECT
public:
    // stop may be null: then the start cannot be stopped from here.
    explicit StartupProgressModel(StopSignal* stop, QObject* parent = nullptr);

    // The window appears once the work has taken this long, so a small
    // library starts without it; at once for the building of an index.
    static constexpr int showAfterMs = 300;

    // A report of the start's observer.
    void report(const StartupWorker::Progress& progress);

    QString stepText() const;
    // What comes after the step: a long preparation ends in the main window
    // by itself; a wait for another program ends only when that program lets
    // the file go, so it never promises the start.
    QString hintText() const;
    // Thousandths of the whole work; -1 while that cannot be told.
    int permille() const { return permille_; }
    bool shouldShow() const { return shouldShow_; }
    bool finished() const { return finished_; }

    bool canStop() const { return stop_ != nullptr && !finished_; }
    bool stopping() const;
    // Ends the start: its work stops where it is, nothing half-done is
    // kept, and the program quits.
    void stopStart();

signals:
    void changed();

private:
    StopSignal* stop_;
    StartupWorker::Step step_ = StartupWorker::Step::checking;
    int permille_ = -1;
    qint64 firstReportMs_ = -1;
    bool shouldShow_ = false;
    bool finished_ = false;
};
