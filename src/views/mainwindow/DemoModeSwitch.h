#pragma once

#include <QAbstractButton>

// A small on/off switch: a capsule track with a round knob, in the accent
// colour when on.
class DemoModeSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit DemoModeSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
