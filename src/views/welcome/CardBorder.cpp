/*
 * Keeps an outline widget at its card's size and above the card's other children by watching the
 * card's events, and asks the provider for the stroke's colour at each paint.
 */
#include "views/welcome/CardBorder.h"

#include <QEvent>
#include <QPainter>

CardBorder::CardBorder(QWidget* card, ColorProvider color)
    : QWidget(card)
    , color_(std::move(color))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    card->installEventFilter(this);
    setGeometry(card->rect());
    raise();
}

void CardBorder::setColorProvider(ColorProvider color)
{
    color_ = std::move(color);
    update();
}

bool CardBorder::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent()) {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        else if (event->type() == QEvent::ChildAdded || event->type() == QEvent::Show)
            // After the card's own corner overlay has raised itself for the same event.
            QMetaObject::invokeMethod(this, &QWidget::raise, Qt::QueuedConnection);
    }
    // The card still has to handle its own events, so none is consumed here.
    return false;
}

void CardBorder::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color_(palette()), lineWidth));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the rectangle shrinks by half the width, 0.5 for a line of
    // 1; otherwise the outer half would be clipped.
    const qreal half = lineWidth / 2;
    p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), radius, radius);
}
