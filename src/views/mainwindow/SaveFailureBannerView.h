#pragma once

#include <QWidget>

class KitLabel;
class SaveFailureNotice;

// A band at the top of the main window while the library's changes cannot
// be written: which changes wait, why, and "Erneut versuchen". It takes its
// own row above the columns, so it never hides the sidebar's status line or
// a screen's buttons; it goes once a save succeeds.
class SaveFailureBannerView : public QWidget {
    Q_OBJECT
public:
    SaveFailureBannerView(SaveFailureNotice* notice, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();

    SaveFailureNotice* notice_;
    KitLabel* headline_;
    KitLabel* reason_;
};
