#pragma once

#include <QAbstractButton>

// An on/off switch with its label at the left; on is drawn in the primary colour.
class SwitchToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchToggle(const QString& title, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int fontSize = 13;
    static constexpr int trackWidth = 32;
    static constexpr int trackHeight = 18;
    static constexpr int gap = 10;

protected:
    void paintEvent(QPaintEvent* event) override;
};
