#pragma once

#include <QWidget>

// A rounded panel tinted with the primary colour and outlined in it: the
// workshop screen's mode cards, hint boxes and company chips.
class WorkshopPanel : public QWidget {
    Q_OBJECT
public:
    WorkshopPanel(qreal fillOpacity, qreal borderOpacity, qreal borderWidth, qreal cornerRadius, QWidget* parent = nullptr);
    void setLook(qreal fillOpacity, qreal borderOpacity, qreal borderWidth);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal fill_;
    qreal border_;
    qreal borderWidth_;
    qreal radius_;
};
