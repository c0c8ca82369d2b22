#pragma once

#include "platform/Clock.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class QWidget;

// The frame clock of a decorative animation. It ticks only while its widget
// is on screen (shown, in a window that is neither hidden nor minimized), so
// a window in the background or a hidden panel costs no wake-ups, and at a
// modest rate: a pulse that takes a second or more looks smooth enough at 10
// frames a second, for a sixth of the repaints of 60. Its ticks are the
// clock's frames, shared with every other animation and the level meter.
class OnScreenTicker : public QObject {
    Q_OBJECT
public:
    OnScreenTicker(QWidget* widget, int intervalMs);

    bool isRunning() const { return timer_.isActive(); }
    // Whether the animation runs at all, on screen or not: one that would
    // show nothing new is not wanted.
    void setWanted(bool wanted);
    // Milliseconds since the animation last started: the phase of a cycle.
    qint64 elapsedMs() const { return elapsed_.isValid() ? elapsed_.elapsed() : 0; }
    // Where a pulse out and back of cycleMs stands now: 0 at rest, 1 at its
    // fullest, each half eased on its own so both ends of the movement are soft.
    qreal pulse(int cycleMs) const;

    static constexpr int modestIntervalMs = Clock::frameMs;

signals:
    void tick();
    // The widget left the screen: an animation returns to its rest state.
    void stopped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    bool onScreen() const;

    QWidget* widget_;
    const int intervalMs_;
    bool wanted_ = true;
    QPointer<QWidget> window_;
    ClockTimer timer_;
    QElapsedTimer elapsed_;
};
