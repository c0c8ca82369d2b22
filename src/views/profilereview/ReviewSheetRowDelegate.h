#pragma once

#include <QStyledItemDelegate>

class QListView;

// Paints the review sheet's rows: a person's header (name, last update) and
// each suggested line with its accept and reject symbols. A complete profile
// template is shown as rendered Markdown in a box that scrolls on its own (a
// read-only editor kept open on that row). Clicks on the symbols are reported
// as signals with the row.
class ReviewSheetRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ReviewSheetRowDelegate(QListView* view);

    struct Geometry {
        QRect text;
        QRect box;
        QRect accept;
        QRect reject;
        int height = 0;
    };
    // Where the parts of a row go, for a row of `width` starting at `origin`.
    static Geometry geometry(const QModelIndex& index, QPoint origin, int width);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Which of the current row's two symbols Space and Return press: ✓ unless
    // Right moved the keyboard to ✗.
    bool keyboardOnAccept() const { return keyboardOnAccept_; }
    void setKeyboardOnAccept(bool onAccept) { keyboardOnAccept_ = onAccept; }

    static constexpr int buttonSize = 18;
    static constexpr int buttonGap = 10;
    static constexpr int boxMaxHeight = 240;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void acceptClicked(int row);
    void rejectClicked(int row);

private:
    QListView* view_;
    bool keyboardOnAccept_ = true;
};
