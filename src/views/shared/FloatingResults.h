#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

// A search picker's results box that floats over the form right under the
// picker's field, as wide as the field, instead of taking room in the layout:
// a box that pushed the next field down would move it under the user's
// pointer while they type. It lives in the field's window, above its other
// children, follows the field when the form scrolls, resizes or moves, and
// hides whenever the field does. It never takes the keyboard itself; the
// picker's own keys move the focus between the field and the rows.
//
// The picker fills it through a layout of its own, as any widget, and says
// with setWanted() whether there is something to show.
class FloatingResults : public QWidget {
    Q_OBJECT
public:
    explicit FloatingResults(QWidget* anchor);

    void setWanted(bool wanted);
    bool wanted() const { return wanted_; }
    // How far the box reaches below the bottom edge of `w` (a widget of the
    // same window), 0 while hidden: a window that fits its height to its
    // content grows by it, so that the box is not cut off at its edge.
    int reachBelow(const QWidget* w) const;

    static constexpr int gap = 4;

signals:
    // The box moved, changed its size, showed or hid.
    void placed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void watchAncestors();
    void place();
    void makeRoom();

    QPointer<QWidget> anchor_;
    QList<QPointer<QWidget>> watched_;
    bool wanted_ = false;
    bool placing_ = false;
};
