#pragma once

#include <QColor>
#include <QWidget>

class OnScreenTicker;

// A filled circle that grows to 1.3 times its size and fades to 0.6 opacity
// over 0.8 s, shrinks back over the next 0.8 s, and repeats while on screen.
// It runs for the whole of a recording, so it repaints at a modest rate and
// only its own square, and stops while its window is hidden or minimized, or
// while it is told to stand still.
class PulsingDot : public QWidget {
    Q_OBJECT
public:
    explicit PulsingDot(int diameter, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return color_; }
    bool isPulsing() const;
    // Off: the dot stands still at rest size, and nothing repaints it.
    void setPulsing(bool pulsing);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr qreal maxScale = 1.3;
    static constexpr qreal minOpacity = 0.6;
    static constexpr int halfCycleMs = 800;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int diameter_;
    QColor color_;
    // 0 at rest, 1 at the fullest point of a pulse.
    qreal phase_ = 0;
    OnScreenTicker* ticker_;
};
