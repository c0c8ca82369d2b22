#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

#include <functional>

// A 1 px rounded line drawn over another widget (a card, a tinted box),
// following its size; it takes no clicks and no focus.
class OnboardingOutline : public QWidget {
    Q_OBJECT
public:
    using ColorProvider = std::function<QColor(const QPalette&)>;

    OnboardingOutline(QWidget* target, ColorProvider color, qreal cornerRadius = 12);
    // The separator colour of the appearance.
    static ColorProvider separator();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ColorProvider color_;
    qreal radius_;
};
