/*
 * Keeps a timer running just while a widget can be seen and its owner wants the animation. Events
 * of the widget and its window queue follow(), which reads the state afresh and starts or stops
 * timer and phase together, so elapsedMs() and pulse() read 0 whenever nothing runs.
 */
#include "views/shared/OnScreenTicker.h"

#include <QEasingCurve>
#include <QEvent>
#include <QWidget>

OnScreenTicker::OnScreenTicker(QWidget* widget, int intervalMs)
    : QObject(widget)
    , widget_(widget)
    , intervalMs_(intervalMs)
{
    timer_.setOnFrames(true);
    connect(&timer_, &ClockTimer::timeout, this, &OnScreenTicker::tick);
    widget_->installEventFilter(this);
    follow();
}

bool OnScreenTicker::onScreen() const
{
    return widget_->isVisible() && window_ && !window_->isMinimized();
}

void OnScreenTicker::follow()
{
    // The widget may move into another window when it is re-parented.
    QWidget* window = widget_->window();
    if (window != window_) {
        // When the widget is its own window, its filter from the constructor already serves;
        // removing it here would end all tracking after a later re-parenting.
        if (window_ && window_ != widget_)
            window_->removeEventFilter(this);
        window_ = window;
        if (window_ && window_ != widget_)
            window_->installEventFilter(this);
    }
    const bool run = wanted_ && onScreen();
    // An unchanged state leaves the phase alone and sends no second stopped(), so several queued
    // calls do no harm.
    if (run == timer_.isActive())
        return;
    if (run) {
        elapsed_.start();
        timer_.start(intervalMs_);
    } else {
        timer_.stop();
        // Invalidated before stopped() goes out, so that a listener asking for pulse() gets the
        // rest value.
        elapsed_.invalidate();
        emit stopped();
    }
}

void OnScreenTicker::setWanted(bool wanted)
{
    wanted_ = wanted;
    follow();
}

bool OnScreenTicker::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::WindowStateChange:
    case QEvent::ParentChange:
        // Hide arrives before the widget counts as hidden; look once it has.
        QMetaObject::invokeMethod(this, &OnScreenTicker::follow, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

qreal OnScreenTicker::pulse(int cycleMs) const
{
    // cycleMs must not be 0. With a cycle of 1000, 250 ms gives t = 0.25 and 750 ms gives 0.75;
    // both make half 0.5, once on the way out and once on the way back.
    const qreal t = qreal(elapsedMs() % cycleMs) / cycleMs;
    const qreal half = t < 0.5 ? t * 2 : 2 - t * 2;
    return QEasingCurve(QEasingCurve::InOutSine).valueForProgress(half);
}
