/*
 * Places a popup under its anchor and turns hiding it into a close. present() sizes the content
 * first, because the placement depends on the final width, so the caller's layout must be filled
 * by then.
 */
#include "views/mainwindow/transcription/DetailPopover.h"

#include "views/shared/Theme.h"

#include <QLayout>
#include <QPainter>
#include <QScreen>

#include <algorithm>

DetailPopover::DetailPopover(QWidget* anchor, int width)
    : QFrame(anchor, Qt::Popup)
    , anchor_(anchor)
    , width_(width)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(width);
}

void DetailPopover::fitWidth()
{
    setFixedWidth(std::max(width_, layout() ? layout()->minimumSize().width() : 0));
}

void DetailPopover::present()
{
    fitWidth();
    adjustSize();
    QPoint at = anchor_->mapToGlobal(QPoint(0, anchor_->height() + 4));
    if (const QScreen* screen = anchor_->screen()) {
        const QRect area = screen->availableGeometry();
        // The upper bound is kept at or above the left edge, as std::clamp requires when the
        // popover is wider than the screen. With left 0, right 1919 and width 300, x 1800 becomes
        // 1619.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
    }
    move(at);
    show();
}

void DetailPopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    emit dismissed();
    // Hiding alone does not trigger WA_DeleteOnClose; this close does, after dismissed() has gone
    // out.
    close();
}

void DetailPopover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::color(Theme::Role::windowBackground, palette()));
    p.setPen(Theme::color(Theme::Role::separator, palette()));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
