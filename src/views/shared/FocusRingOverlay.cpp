/*
 * Keeps a ring widget placed around part of another widget by filtering that widget's events.
 * Focus, size, position, hide and layout events lead to follow(), which works out geometry and
 * visibility afresh, and painting then draws along the overlay's own edge. The filter consumes
 * nothing, so the target still handles its events.
 */
#include "views/shared/FocusRingOverlay.h"

#include "views/shared/KitPaint.h"

#include <QEvent>
#include <QPainter>

FocusRingOverlay::FocusRingOverlay(QWidget& target, QWidget& host, std::function<QRect()> bounds, int outset, qreal cornerRadius)
    : QWidget(&host)
    , target_(target)
    , bounds_(std::move(bounds))
    , outset_(outset)
    , cornerRadius_(cornerRadius)
{
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    target.installEventFilter(this);
}

bool FocusRingOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &target_) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Hide:
        case QEvent::LayoutRequest:
            follow();
            break;
        default:
            break;
        }
    }
    return false;
}

void FocusRingOverlay::follow()
{
    const bool shows = target_.hasFocus() && target_.isVisible();
    if (shows) {
        const QRect part = bounds_ ? bounds_() : target_.rect();
        // mapTo() needs the host to be an ancestor of the target. With an outset of 3, a 100 by 30
        // part at (10, 10) gives 106 by 36 at (7, 7).
        setGeometry(QRect(target_.mapTo(parentWidget(), part.topLeft()), part.size()).adjusted(-outset_, -outset_, outset_, outset_));
        raise();
    }
    setVisible(shows);
    update();
}

void FocusRingOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    KitPaint::keyboardFocusRing(painter, target_, QRectF(rect()), cornerRadius_);
}
