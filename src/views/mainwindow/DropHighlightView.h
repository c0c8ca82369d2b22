#pragma once

#include <QWidget>

// The highlight over the window's columns while something is dragged over
// them: a light wash, a rounded frame and the invitation to drop. It covers
// its parent completely and lets every click through.
class DropHighlightView : public QWidget {
    Q_OBJECT
public:
    explicit DropHighlightView(QWidget* parent);

    static constexpr qreal washOpacity = 0.08;
    static constexpr qreal frameInset = 8;
    static constexpr qreal frameRadius = 12;
    static constexpr qreal frameWidth = 3;
    static constexpr int symbolSize = 32;
    static constexpr int textSize = 14;
    static constexpr int spacing = 8;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
