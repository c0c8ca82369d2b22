#include "views/mainwindow/PulsingDot.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPen>
#include <QVariantAnimation>

#include <cmath>

PulsingDot::PulsingDot(int diameter, QWidget* parent)
    : QWidget(parent)
    , diameter_(diameter)
    , animation_(new QVariantAnimation(this))
{
    // One run is a pulse out and back; easing each half on its own keeps both
    // ends of the movement soft.
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(2 * halfCycleMs);
    animation_->setLoopCount(-1);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const qreal t = v.toReal();
        const qreal half = t < 0.5 ? t * 2 : 2 - t * 2;
        phase_ = QEasingCurve(QEasingCurve::InOutSine).valueForProgress(half);
        update();
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PulsingDot::setColor(const QColor& color)
{
    color_ = color;
    update();
}

bool PulsingDot::isPulsing() const
{
    return animation_->state() == QAbstractAnimation::Running;
}

QSize PulsingDot::sizeHint() const
{
    // Room for the grown dot, so the pulse never pushes its neighbours.
    const int side = int(std::ceil(diameter_ * maxScale));
    return QSize(side, side);
}

void PulsingDot::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    animation_->start();
}

void PulsingDot::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    animation_->stop();
    phase_ = 0;
}

void PulsingDot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal scale = 1.0 + (maxScale - 1.0) * phase_;
    const qreal d = diameter_ * scale;
    p.setOpacity(1.0 - (1.0 - minOpacity) * phase_);
    // The bar behind has the same colour; a light rim keeps the dot visible.
    p.setPen(QPen(QColor(255, 255, 255, 220), 1.5));
    p.setBrush(color_);
    const QPointF c = QRectF(rect()).center();
    p.drawEllipse(c, d / 2, d / 2);
}
