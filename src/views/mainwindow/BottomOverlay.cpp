/*
 * Slides and fades a message in and out at the bottom of its parent. progress_, from 0 to 1, is
 * the shared state: the animation writes it, and both opacity and position follow from it.
 * presented_ holds the intended state, so the widget is hidden only once a fade-out has ended.
 */
#include "views/mainwindow/BottomOverlay.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

BottomOverlay::BottomOverlay(QWidget* parent)
    : QWidget(parent)
    , opacity_(new QGraphicsOpacityEffect(this))
    , animation_(new QVariantAnimation(this))
{
    opacity_->setOpacity(0);
    setGraphicsEffect(opacity_);
    animation_->setDuration(animationMs);
    animation_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        progress_ = v.toReal();
        opacity_->setOpacity(progress_);
        place();
    });
    // Fade-in ends here too; only a dismissed overlay is hidden.
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        if (!presented_)
            hide();
    });
    // The parent must not be null. Watching it lets eventFilter follow its resizes.
    parent->installEventFilter(this);
    hide();
}

void BottomOverlay::present()
{
    presented_ = true;
    // A message that is already there when the window opens is simply shown.
    if (!parentWidget()->isVisible()) {
        animation_->stop();
        progress_ = 1;
        opacity_->setOpacity(1);
        show();
        place();
        return;
    }
    // An overlay still fading out keeps its progress, so it turns back from where it is instead of
    // jumping.
    if (!isVisible()) {
        progress_ = 0;
        opacity_->setOpacity(0);
    }
    show();
    // No raise(): the error banner, made after the toast, stays drawn over it.
    place();
    animateTo(1);
}

void BottomOverlay::dismiss()
{
    if (!presented_)
        return;
    presented_ = false;
    if (!parentWidget()->isVisible()) {
        animation_->stop();
        progress_ = 0;
        opacity_->setOpacity(0);
        hide();
        return;
    }
    animateTo(0);
}

// Starts from the current progress: a dismissal at 0.4 runs from 0.4 to 0.
void BottomOverlay::animateTo(qreal target)
{
    animation_->stop();
    animation_->setStartValue(progress_);
    animation_->setEndValue(target);
    animation_->start();
}

void BottomOverlay::place()
{
    QWidget* host = parentWidget();
    if (!host)
        return;
    // A parent 400 px wide leaves 360.
    const int available = std::max(0, host->width() - 2 * margin);
    setMaximumWidth(available);
    // One line when it fits; a wrapping label would guess a narrower shape.
    QLabel* message = messageLabel();
    message->setWordWrap(false);
    int w = sizeHint().width();
    int h = sizeHint().height();
    if (w > available) {
        message->setWordWrap(true);
        w = available;
        h = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(w) : sizeHint().height();
    }
    // With a parent 600 high and h of 40, rest is 540; y then runs from 600 at progress 0 over 570
    // at 0.5 to 540 at 1.
    const int rest = host->height() - margin - h;
    // Hidden below the bottom edge at 0, resting 20 px above it at 1.
    const int y = int(rest + (1.0 - progress_) * (host->height() - rest));
    setGeometry((host->width() - w) / 2, y, w, h);
}

bool BottomOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && !isHidden())
        place();
    return QWidget::eventFilter(watched, event);
}

void BottomOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    QColor fill = fillColor();
    fill.setAlphaF(backgroundOpacity);
    p.fillPath(shape, fill);
}
