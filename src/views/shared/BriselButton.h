#pragma once

#include <QAbstractButton>

#include <functional>
#include <optional>

// The kit's text button in four looks. Clicking emits clicked() and runs the
// action given at construction. A title that does not fit is shortened on one
// line; fullWidth stretches the button over the width its layout offers.
// The second click of a double-click whose first click went to another
// widget is ignored: the button took that one's place under the pointer in
// between, and the click was not meant for it.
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
    void updatePolicy();
    int iconWidth() const;
    QString icon_;
    ButtonStyle style_;
    bool fullWidth_;
    // The time stamp of the last press this button received.
    std::optional<quint64> lastPressAt_;
};
