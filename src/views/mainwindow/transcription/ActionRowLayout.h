#pragma once

#include <QLayout>
#include <QList>

// A row of action buttons of the detail screen (the toolbar, the empty
// transcript's actions), right-aligned or centred, in one row while it fits.
// In a narrower column the row breaks rather than shortening any title: the
// rows are filled from the last item backwards, so in the toolbar the status
// action stays beside the more-menu on the bottom row and the export menu
// moves up. Hidden items take no room.
class ActionRowLayout : public QLayout {
    Q_OBJECT
public:
    // `alignment`: Qt::AlignRight or Qt::AlignHCenter.
    ActionRowLayout(int spacing, Qt::Alignment alignment, QWidget* parent = nullptr);
    ~ActionRowLayout() override;

    // The items of each row, top row first, as indexes into `widths`. An item
    // wider than `maxWidth` gets a row of its own.
    static QList<QList<int>> rows(const QList<int>& widths, int maxWidth, int spacing);

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QLayoutItem*> shownItems() const;
    // Each row's items and height for the given inner width.
    QList<QList<QLayoutItem*>> arrange(int width, QList<int>* heights) const;

    QList<QLayoutItem*> items_;
    Qt::Alignment alignment_;
};
