#pragma once

#include <QObject>

class QAbstractButton;

// Return and the keypad's Enter press a focused kit button as Space does. Qt
// gives those keys to QPushButton alone; the kit's buttons would otherwise let
// them through to the dialog, which presses its default button instead, or
// take only Space, which a keyboard user does not expect of a button.
class ReturnKeyClick : public QObject {
    Q_OBJECT
public:
    // Lives as long as the button.
    static void install(QAbstractButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ReturnKeyClick(QAbstractButton* button);
};
