#pragma once

#include <QWidget>

class QAbstractButton;
class KitLabel;

// A settings toggle: a check box (or, as a switch, the kit's switch at the
// trailing edge) with its title above a hint. Clicking the texts toggles too.
class SettingsToggle : public QWidget {
    Q_OBJECT
public:
    enum class Style { checkBox, switchButton };
    // The button's objectName is `name`.
    SettingsToggle(const QString& name, const QString& title, const QString& hint, Style style = Style::checkBox,
        QWidget* parent = nullptr);

    QAbstractButton* button() const { return button_; }
    KitLabel* titleLabel() const { return title_; }
    // Shows the stored value without emitting toggledByUser().
    void setOn(bool on);

signals:
    void toggledByUser(bool on);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QAbstractButton* button_ = nullptr;
    KitLabel* title_ = nullptr;
};
