#include "views/shared/FloatingResults.h"

#include "views/shared/Theme.h"

#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

FloatingResults::FloatingResults(QWidget* anchor)
    : QWidget(anchor->parentWidget())
    , anchor_(anchor)
{
    hide();
    // The field may go first when its picker is destroyed; the box, by then a
    // child of the window, must not outlive it there.
    connect(anchor, &QObject::destroyed, this, [this] { delete this; });
    watchAncestors();
}

void FloatingResults::setWanted(bool wanted)
{
    wanted_ = wanted;
    place();
}

int FloatingResults::reachBelow(const QWidget* w) const
{
    QWidget* host = parentWidget();
    if (isHidden() || !host || !host->isAncestorOf(w))
        return 0;
    const int bottom = w->mapTo(host, QPoint(0, w->height())).y();
    return std::max(0, geometry().bottom() + 1 - bottom);
}

void FloatingResults::watchAncestors()
{
    for (const QPointer<QWidget>& w : std::as_const(watched_))
        if (w)
            w->removeEventFilter(this);
    watched_.clear();
    // Scrolling moves the form's content widget, a resize of the window moves
    // the columns: every widget between the field and its window can move it.
    for (QWidget* w = anchor_; w; w = w->parentWidget()) {
        w->installEventFilter(this);
        watched_.append(w);
        if (w->isWindow())
            break;
    }
}

bool FloatingResults::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        watchAncestors();
        place();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange: // a part of the form raised over its siblings must not cover the box
        place();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool FloatingResults::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The picker showed or hid a part of the box, or its rows changed height.
    if (event->type() == QEvent::LayoutRequest)
        place();
    return handled;
}

void FloatingResults::place()
{
    if (placing_ || !anchor_)
        return;
    bool appeared = false;
    bool grew = false;
    {
        placing_ = true;
        QWidget* host = anchor_->window();
        if (parentWidget() != host)
            setParent(host); // hidden by the move; shown below when wanted
        // Out of sight when the form has scrolled the field away.
        const bool shown = wanted_ && anchor_->isVisible() && !anchor_->visibleRegion().isEmpty();
        if (!shown) {
            const bool was = !isHidden();
            hide();
            placing_ = false;
            if (was)
                emit placed();
            return;
        }
        const int width = anchor_->width();
        const int height = layout() && layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
        const QRect target(anchor_->mapTo(host, QPoint(0, anchor_->height() + gap)), QSize(width, height));
        appeared = isHidden();
        grew = height > this->height();
        const bool moved = geometry() != target;
        setGeometry(target);
        raise();
        if (appeared)
            show();
        placing_ = false;
        if (!appeared && !moved)
            return;
    }
    emit placed();
    if (appeared || grew)
        makeRoom();
}

void FloatingResults::makeRoom()
{
    // A box that runs past the window's bottom is cut off: the form scrolls
    // up by what is missing, never so far that the field itself leaves the
    // view. Only when the box appears or grows, so that scrolling by hand
    // afterwards is not undone.
    QWidget* host = parentWidget();
    const int missing = geometry().bottom() + 1 + gap * 2 - host->height();
    if (missing <= 0)
        return;
    for (QWidget* p = anchor_->parentWidget(); p && p != host; p = p->parentWidget()) {
        auto* scroll = qobject_cast<QScrollArea*>(p);
        if (!scroll || !scroll->widget() || !scroll->widget()->isAncestorOf(anchor_))
            continue;
        const int fieldTop = anchor_->mapTo(scroll->viewport(), QPoint(0, 0)).y();
        QScrollBar* bar = scroll->verticalScrollBar();
        bar->setValue(bar->value() + std::min(missing, std::max(0, fieldTop)));
        return;
    }
}

void FloatingResults::paintEvent(QPaintEvent*)
{
    // A card over the form: the window's background up to the very edge, then
    // the hairline on it. The separator colour is translucent; drawn across
    // the edge it would let the field under the box show through.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(card, Theme::color(Theme::Role::windowBackground, palette()));
    p.setPen(Theme::color(Theme::Role::separator, palette()));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
}
