#pragma once

#include <QAbstractButton>

#include <functional>

class QShortcut;

// The small round close button of sheets. It also answers the Escape key
// while its window is active, exactly like a click.
class BriselCloseButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit BriselCloseButton(std::function<void()> action = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(side, side); }
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int side = 24;
    static constexpr int symbolSize = 11;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateToolTip();
};

// Lays a close button over the top-right corner of `view` (12 px from both
// edges, kept there when the view resizes) for a sheet without a header; the
// button runs `close`, the sheet's way of closing itself.
BriselCloseButton* briselSheetCloseButton(QWidget* view, std::function<void()> close);
