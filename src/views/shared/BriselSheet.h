#pragma once

#include <QDialog>

#include <functional>

// A sheet: a window-modal dialog over its parent window. Every way of closing
// it that the window system offers (Escape, the window's close button,
// reject()) goes through the close button it shows, so a sheet header's close
// rule decides; a sheet without a close button simply closes.
class BriselSheet : public QDialog {
    Q_OBJECT
public:
    explicit BriselSheet(QWidget* parent = nullptr);

    // Closes the sheet for real (the "dismiss" a header is given).
    void dismiss();
    std::function<void()> dismissAction();

    void reject() override;

private:
    bool rejecting_ = false;
};
