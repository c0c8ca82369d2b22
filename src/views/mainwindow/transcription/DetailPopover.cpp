#include "views/mainwindow/transcription/DetailPopover.h"

#include "views/shared/Theme.h"

#include <QPainter>
#include <QScreen>

DetailPopover::DetailPopover(QWidget* anchor, int width)
    : QFrame(anchor, Qt::Popup)
    , anchor_(anchor)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(width);
}

void DetailPopover::present()
{
    adjustSize();
    QPoint at = anchor_->mapToGlobal(QPoint(0, anchor_->height() + 4));
    if (const QScreen* screen = anchor_->screen()) {
        const QRect area = screen->availableGeometry();
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
    }
    move(at);
    show();
}

void DetailPopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    emit dismissed();
    close();
}

void DetailPopover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::color(Theme::Role::windowBackground, palette()));
    p.setPen(Theme::color(Theme::Role::separator, palette()));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
