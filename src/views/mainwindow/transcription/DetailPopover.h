#pragma once

#include <QFrame>

// A small window that opens under the control that asked for it and closes
// on its own when the user clicks elsewhere. Its content is laid out by the
// caller; it deletes itself once closed. It is `width` wide, or wider when its
// content's minimum asks for more (a title that must not be shortened).
class DetailPopover : public QFrame {
    Q_OBJECT
public:
    DetailPopover(QWidget* anchor, int width);

    // Shown under the anchor, kept on the anchor's screen.
    void present();
    // The width again after the content's minimum changed.
    void fitWidth();

signals:
    void dismissed();

protected:
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* anchor_;
    int width_;
};
