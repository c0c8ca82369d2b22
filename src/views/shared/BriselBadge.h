/*
 * Declares a painted tag whose size follows from its text, its font and the padding constants, and
 * whose text and colour can be changed in place.
 */
#pragma once

#include <QWidget>

// A small tinted tag: the text in `color` on the same colour at 10 % opacity.
class BriselBadge : public QWidget {
    Q_OBJECT
public:
    BriselBadge(const QString& text, const QColor& color, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    QColor color() const { return color_; }
    void setColor(const QColor& color);

    QSize sizeHint() const override;
    // The minimum equals the hint, so a layout does not squeeze the badge below its text.
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int horizontalPadding = 8;
    static constexpr int verticalPadding = 4;
    static constexpr int fontSize = 11;
    static constexpr qreal cornerRadius = 8;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor color_;
};
