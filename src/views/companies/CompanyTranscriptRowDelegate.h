#pragma once

#include <QStyledItemDelegate>

// One meeting of the company as a compact row: symbol, title, date, and at
// the right the duration (or "Öffnen" under the pointer) and a status dot.
class CompanyTranscriptRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // What the right edge shows: "Öffnen" under the pointer, else the
    // duration when above zero, else nothing.
    static QString trailingText(double duration, bool hovered);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
