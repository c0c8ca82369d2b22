#pragma once

#include <QPixmap>
#include <QWidget>

class OnScreenTicker;

// A symbol whose opacity breathes from full to 0.4 and back once a second.
// The alpha is painted, not applied through a graphics effect, which would
// render the symbol into an offscreen pixmap on every frame.
class PulsingSymbol : public QWidget {
    Q_OBJECT
public:
    PulsingSymbol(const QPixmap& pixmap, QWidget* parent = nullptr);

    bool isPulsing() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr qreal minOpacity = 0.4;
    static constexpr int cycleMs = 1000;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap pixmap_;
    qreal opacity_ = 1.0;
    OnScreenTicker* ticker_;
};
