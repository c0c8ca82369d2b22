#pragma once

#include <QWidget>

#include <functional>

// The kit's keyboard ring, drawn over `host` around a part of `target`, for a
// control that cannot draw its own where it would be seen: a page whose
// content covers it, a title whose text reaches its edges. It shows while the
// keyboard is on `target` and follows its place; the mouse passes through.
class FocusRingOverlay : public QWidget {
public:
    // `bounds` gives the part to ring in `target`'s coordinates (the whole
    // target when empty); the ring stands `outset` pixels outside it.
    FocusRingOverlay(QWidget& target, QWidget& host, std::function<QRect()> bounds, int outset, qreal cornerRadius);

    // Places the ring anew: for a change of the part to ring that `target`
    // itself does not see (a scroll bar coming or going inside it).
    void follow();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& target_;
    std::function<QRect()> bounds_;
    int outset_;
    qreal cornerRadius_;
};
