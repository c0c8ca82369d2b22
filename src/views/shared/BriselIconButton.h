/*
 * Declares a fixed-size symbol button whose icon can be changed after construction; clicks run the
 * action handed to the constructor.
 */
#pragma once

#include <QAbstractButton>

#include <functional>

// A 32 × 32 square button showing one symbol.
class BriselIconButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit BriselIconButton(const QString& icon, std::function<void()> action = {}, QWidget* parent = nullptr);

    QString iconName() const { return icon_; }
    void setIconName(const QString& icon);

    // Matches the fixed size set in the constructor, so layouts can neither stretch nor squeeze
    // the button.
    QSize sizeHint() const override { return QSize(side, side); }
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int side = 32;
    static constexpr int symbolSize = 16;
    static constexpr qreal cornerRadius = 8;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString icon_;
};
