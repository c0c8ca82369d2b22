#pragma once

#include "presentation/DetailTab.h"

#include <QAbstractButton>

// One tab of the detail screen's tab row: its label only; the row draws the
// underline of the selected tab.
class DetailTabButton : public QAbstractButton {
    Q_OBJECT
public:
    DetailTabButton(DetailTab tab, QWidget* parent = nullptr);

    DetailTab tab() const { return tab_; }
    void setSelected(bool selected);
    void setHovered(bool hovered);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int fontSize = 13;
    static constexpr int horizontalPadding = 18;
    static constexpr int verticalPadding = 10;

signals:
    void hoverChanged(bool entered);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QFont labelFont() const;
    DetailTab tab_;
    bool selected_ = false;
    bool hovered_ = false;
};
