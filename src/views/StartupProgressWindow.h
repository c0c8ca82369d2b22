#pragma once

#include "services/store/DatabaseService.h"

#include <QWidget>

class KitLabel;
class QProgressBar;

// The small window of a start that has work on the whole library to do
// before the main window (a check before a one-time migration, the copies it
// is tried on): what runs and how far it is. It appears once the work has
// taken showAfterMs, so a small library starts without it, and it goes by
// itself when the start goes on.
class StartupProgressWindow : public QWidget {
    Q_OBJECT
public:
    explicit StartupProgressWindow(QWidget* parent = nullptr);

    static constexpr int showAfterMs = 300;

    // A report of DatabaseService::start's observer.
    void report(const DatabaseService::StartupProgress& progress);

private:
    void showStep(const DatabaseService::StartupProgress& progress);

    KitLabel* step_ = nullptr;
    QProgressBar* bar_ = nullptr;
    qint64 firstReportMs_ = -1;
};
