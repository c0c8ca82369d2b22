#pragma once

#include <QFrame>

// A small window that opens under the control that asked for it and closes
// on its own when the user clicks elsewhere. Its content is laid out by the
// caller; it deletes itself once closed.
class DetailPopover : public QFrame {
    Q_OBJECT
public:
    DetailPopover(QWidget* anchor, int width);

    // Shown under the anchor, kept on the anchor's screen.
    void present();

signals:
    void dismissed();

protected:
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* anchor_;
};
