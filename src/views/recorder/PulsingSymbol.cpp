/*
 * Draws a pixmap centred in the widget with an opacity that a ticker changes: each tick stores a
 * new value and asks for a repaint, which applies it.
 */
#include "views/recorder/PulsingSymbol.h"

#include "views/shared/OnScreenTicker.h"

#include <QPainter>

PulsingSymbol::PulsingSymbol(const QPixmap& pixmap, QWidget* parent)
    : QWidget(parent)
    , pixmap_(pixmap)
    , ticker_(new OnScreenTicker(this, OnScreenTicker::modestIntervalMs))
{
    connect(ticker_, &OnScreenTicker::tick, this, [this] {
        // A pulse of 0 gives full opacity, 0.5 gives 1 - 0.6 * 0.5 = 0.7, and 1 gives 0.4.
        opacity_ = 1.0 - (1.0 - minOpacity) * ticker_->pulse(cycleMs);
        update();
    });
    connect(ticker_, &OnScreenTicker::stopped, this, [this] { opacity_ = 1.0; });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool PulsingSymbol::isPulsing() const { return ticker_->isRunning(); }

// Logical size: a pixmap of 56 pixels at a device ratio of 2 asks for 28.
QSize PulsingSymbol::sizeHint() const { return pixmap_.deviceIndependentSize().toSize(); }

void PulsingSymbol::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setOpacity(opacity_);
    const QSize size = pixmap_.deviceIndependentSize().toSize();
    p.drawPixmap(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size), pixmap_);
}
