#pragma once

#include <QLayout>
#include <QList>
#include <QPointF>
#include <QSizeF>

#include <optional>

// Lays small items (chips, names) out left to right and wraps to a new row
// when the next item would pass the width. Every item keeps its size hint; an
// item wider than the width gets a row of its own, narrowed to the width as far
// as its minimum allows. The gap between items
// and between rows is `spacing`.
class FlowLayout : public QLayout {
    Q_OBJECT
public:
    // One layout pass over item sizes.
    struct FlowResult {
        FlowResult(qreal maxWidth, const QList<QSizeF>& subviewSizes, qreal spacing);
        QList<QPointF> positions; // top-left corner of each item
        QSizeF size; // (maxWidth, height of all rows)
    };

    explicit FlowLayout(qreal spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    qreal flowSpacing() const { return spacing_; }
    int spacing() const override { return qRound(spacing_); }
    void setSpacing(int spacing) override
    {
        spacing_ = spacing;
        invalidate();
    }
    // The size the items need for a proposed width; no width means 0: one
    // item per row.
    QSizeF sizeThatFits(std::optional<qreal> proposedWidth) const;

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
    QList<QSizeF> itemSizes() const;
    QList<QLayoutItem*> items_;
    qreal spacing_;
};
