#pragma once

#include <QStyledItemDelegate>

// Paints the sidebar's rows: group headers, section rows with their symbol
// (in the primary colour on the selected row) and the library count, and the
// recording commands.
class SidebarDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int rowHeight = 28;
    static constexpr int headerHeight = 30;
    static constexpr int groupGap = 12;
    static constexpr int inset = 8;
    static constexpr int symbolSize = 16;
    static constexpr int textSize = 13;
    static constexpr int headerTextSize = 11;
    static constexpr int badgeTextSize = 11;

    // The badge's size for a count text.
    static QSize badgeSize(const QString& text);
    // The width a row needs to show its whole title, with room for a count of
    // five digits where the row has one.
    static int fittingWidth(const QModelIndex& index);
};
