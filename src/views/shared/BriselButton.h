#pragma once

#include <QAbstractButton>

#include <functional>
#include <optional>

// The kit's text button in four looks. Clicking emits clicked() and runs the
// action given at construction. A title that does not fit is shortened on one
// line; fullWidth stretches the button over the width its layout offers.
// A button that comes into view in a window already shown (it takes the
// place of another, as "Abbrechen" takes that of "Erneut versuchen") ignores
// clicks for one double-click interval: the second half of a double-click
// meant for the button before it must not press it.
class BriselButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class ButtonStyle { primary, secondary, accent, destructive };
    Q_ENUM(ButtonStyle)

    BriselButton(const QString& title, const QString& icon, ButtonStyle style, bool fullWidth,
        std::function<void()> action = {}, QWidget* parent = nullptr);

    QString title() const { return text(); }
    void setTitle(const QString& title);
    QString iconName() const { return icon_; }
    void setIconName(const QString& icon);
    ButtonStyle buttonStyle() const { return style_; }
    void setButtonStyle(ButtonStyle style);
    bool fullWidth() const { return fullWidth_; }
    void setFullWidth(bool fullWidth);

    // The fill of a style in the given appearance.
    static QColor backgroundColor(ButtonStyle style, const QPalette& palette);
    QColor foregroundColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void setVisible(bool visible) override;

    static constexpr int horizontalPadding = 16;
    static constexpr int verticalPadding = 10;
    static constexpr int iconGap = 8;
    static constexpr int fontSize = 14;
    static constexpr qreal cornerRadius = 12;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool justAppeared() const;
    void updatePolicy();
    int iconWidth() const;
    QString icon_;
    ButtonStyle style_;
    bool fullWidth_;
    // When the button last came into view in a shown window, on the
    // application's clock; nothing while it never did.
    std::optional<qint64> appearedAtMs_;
};
