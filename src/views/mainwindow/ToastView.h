#pragma once

#include "views/mainwindow/BottomOverlay.h"

#include <optional>

class KitLabel;

// A short confirmation at the bottom of the main window: a check mark and the
// text as given, white on the kit's primary colour.
class ToastView : public BottomOverlay {
    Q_OBJECT
public:
    explicit ToastView(QWidget* parent);

    // Shows the text; nothing hides the toast.
    void setMessage(const std::optional<QString>& message);

protected:
    QColor fillColor() const override;
    QLabel* messageLabel() const override;

private:
    KitLabel* text_;
};
