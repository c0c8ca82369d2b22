#pragma once

#include "views/mainwindow/BottomOverlay.h"

#include <functional>

class BriselButton;
class KitLabel;

// An error at the bottom of the main window, white on the kit's error colour,
// with "Erneut" when the error can be retried and a close button. It has no
// timer: it stays until acted on or replaced.
class ErrorBannerView : public BottomOverlay {
    Q_OBJECT
public:
    ErrorBannerView(std::function<void()> retry, std::function<void()> close, QWidget* parent);

    // text: shown unchanged; canRetry shows "Erneut".
    void showNotice(const QString& text, bool canRetry);

protected:
    QColor fillColor() const override;
    QLabel* messageLabel() const override;

private:
    KitLabel* text_;
    BriselButton* retry_;
};
