#pragma once

#include <QWidget>

// A 1 px separator line in the appearance's separator colour.
class RecorderDivider : public QWidget {
    Q_OBJECT
public:
    explicit RecorderDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
