#pragma once

#include "presentation/StartupProgressModel.h"

#include <QPointer>
#include <QWidget>

class KitLabel;
class QMessageBox;
class QProgressBar;
class StopSignal;

// The small window of a start that has work on the whole library to do
// before the main window (a check before a one-time migration, the copies it
// is tried on, the wait for a file another program holds): what runs and
// how far it is. It appears once the work has taken a moment, so a small
// library starts without it, and it goes by itself when the start goes on.
// Closing it asks whether to stop the start; Ctrl+Q stops it.
class StartupProgressWindow : public QWidget {
    Q_OBJECT
public:
    // stop: raised when the user stops the start; null when nothing can.
    explicit StartupProgressWindow(StopSignal* stop = nullptr, QWidget* parent = nullptr);

    static constexpr int showAfterMs = StartupProgressModel::showAfterMs;

    // A report of DatabaseService::start's observer.
    void report(const StartupWorker::Progress& progress);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void askToStop();
    void stopNow();

    StartupProgressModel model_;
    KitLabel* step_ = nullptr;
    KitLabel* hint_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPointer<QMessageBox> question_;
};
