#pragma once

#include <QWidget>

#include <functional>

// A thin rounded outline laid over a card, in a colour that follows the
// appearance; clicks pass through to the card.
class CardBorder : public QWidget {
    Q_OBJECT
public:
    using ColorProvider = std::function<QColor(const QPalette&)>;

    CardBorder(QWidget* card, ColorProvider color);
    void setColorProvider(ColorProvider color);

    static constexpr qreal radius = 12;
    static constexpr qreal lineWidth = 1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ColorProvider color_;
};
