#pragma once

#include <QAbstractButton>

#include <functional>

// The branded "sign in with Google" button in its light and dark variant:
// the four-colour G, the title, a thin outline. As wide as offered, at most
// 280 px; the variant follows the palette at every repaint.
class GoogleSignInButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit GoogleSignInButton(const QString& title, std::function<void()> action = {}, QWidget* parent = nullptr);

    QString title() const { return text(); }

    QColor fillColor() const;
    QColor titleColor() const;
    QColor borderColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int maximumButtonWidth = 280;
    static constexpr int logoSize = 18;
    static constexpr int gap = 12;
    static constexpr int leadingPadding = 12;
    static constexpr int trailingPadding = 16;
    static constexpr int verticalPadding = 10;
    static constexpr int fontSize = 14;
    static constexpr qreal cornerRadius = 8;

    // Our own drawing of the four-colour G, in a square.
    static void paintLogo(QPainter* painter, const QRectF& square);

protected:
    void paintEvent(QPaintEvent* event) override;
};
