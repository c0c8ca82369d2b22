#pragma once

#include <QStyledItemDelegate>

#include <functional>

// One line of the preview: the play button (with audio only), the start time,
// the name its label has right now and the text on one line. Only the play
// button reacts to clicks.
class PreviewUtteranceRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit PreviewUtteranceRowDelegate(std::function<void(int)> onPlay, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override;

    static QRect playButtonRect(const QRect& row);

    static constexpr int playSize = 16;
    static constexpr int timeWidth = 62;
    static constexpr int nameWidth = 110;
    static constexpr int spacing = 8;

private:
    std::function<void(int)> onPlay_;
};
