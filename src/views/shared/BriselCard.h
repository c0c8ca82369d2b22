#pragma once

#include <QWidget>

// Raises its content onto a rounded, lightly shadowed panel of the control
// background colour. The card adds no padding: content that touches the edges
// is clipped by the rounded corners.
class BriselCard : public QWidget {
    Q_OBJECT
public:
    explicit BriselCard(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    QWidget* surface() const { return surface_; }

    static constexpr qreal cornerRadius = 12;

private:
    QWidget* surface_;
    QWidget* content_;
};
