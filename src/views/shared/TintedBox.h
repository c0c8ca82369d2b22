#pragma once

#include <QWidget>

#include <functional>

// A rounded box on a tint: the control background, or a semantic colour at a
// low opacity (success, warning, error). Holds its content in a layout of its own.
class TintedBox : public QWidget {
    Q_OBJECT
public:
    using TintProvider = std::function<QColor(const QPalette&)>;

    explicit TintedBox(TintProvider tint, qreal cornerRadius = 8, QWidget* parent = nullptr);
    // The control background of the appearance.
    static TintProvider controlBackground();
    // A fixed colour at the given opacity.
    static TintProvider tinted(const QColor& color, qreal opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TintProvider tint_;
    qreal radius_;
};
