/*
 * Draws a circle whose size and opacity both follow phase_, which the ticker's ticks renew.
 * setPulsing() only tells the ticker what is wanted, and isPulsing() reports whether it really
 * runs.
 */
#include "views/mainwindow/PulsingDot.h"

#include "views/shared/OnScreenTicker.h"

#include <QPainter>
#include <QPen>

#include <cmath>

PulsingDot::PulsingDot(int diameter, QWidget* parent)
    : QWidget(parent)
    , diameter_(diameter)
    , ticker_(new OnScreenTicker(this, OnScreenTicker::modestIntervalMs))
{
    connect(ticker_, &OnScreenTicker::tick, this, [this] {
        // One whole pulse is two half cycles, 1600 ms.
        phase_ = ticker_->pulse(2 * halfCycleMs);
        update();
    });
    // Back to phase 0, so the next paint shows rest size and not a dot caught mid-pulse.
    connect(ticker_, &OnScreenTicker::stopped, this, [this] { phase_ = 0; });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PulsingDot::setColor(const QColor& color)
{
    color_ = color;
    update();
}

void PulsingDot::setPulsing(bool pulsing)
{
    ticker_->setWanted(pulsing);
    update();
}

bool PulsingDot::isPulsing() const
{
    return ticker_->isRunning();
}

QSize PulsingDot::sizeHint() const
{
    // Room for the grown dot, so the pulse never pushes its neighbours.
    const int side = int(std::ceil(diameter_ * maxScale));
    return QSize(side, side);
}

void PulsingDot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Halfway, at phase 0.5, the scale is 1.15 and the opacity 0.8.
    const qreal scale = 1.0 + (maxScale - 1.0) * phase_;
    const qreal d = diameter_ * scale;
    p.setOpacity(1.0 - (1.0 - minOpacity) * phase_);
    // The bar behind has the same colour; a light rim keeps the dot visible.
    p.setPen(QPen(QColor(255, 255, 255, 220), 1.5));
    p.setBrush(color_);
    const QPointF c = QRectF(rect()).center();
    p.drawEllipse(c, d / 2, d / 2);
}
