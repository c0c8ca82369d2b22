#pragma once

#include <QHash>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

#include <optional>
#include <utility>

// Paints one utterance row: the play symbol and start time, the speaker's
// name when it changes, and the text; tinted while playing or the current
// search match. The time plays from the row's start; a double-click on the
// text opens an edit field whose trimmed, changed text is handed on.
class UtteranceRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit UtteranceRowDelegate(QObject* parent = nullptr);

    // Without it rows cannot be edited.
    void setEditable(bool editable) { editable_ = editable; }

    struct Layout {
        QRect time;
        QRect name;
        QRect text;
    };
    static Layout layoutFor(const QRect& rowRect, bool showSpeakerName, int textHeight);
    static int textHeight(const QString& text, bool italic, int width);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index) override;

    // The width rows are laid out for; heights are cached per width.
    void setRowWidth(int width);
    void forgetHeights() { heights_.clear(); }

    static constexpr int timeWidth = 68;
    static constexpr int gap = 10;
    static constexpr int horizontalPadding = 8;
    static constexpr int verticalPadding = 3;
    static constexpr int textSize = 14;
    static constexpr int nameSize = 11;
    static constexpr int timeSize = 10;
    static constexpr int symbolSize = 11;

    // The row edit still open, as leaving the field would commit it: the
    // utterance's position and its text; nothing without an open edit or
    // with its text unchanged.
    std::optional<std::pair<int, QString>> pendingEdit() const;

signals:
    // The utterance's position in the whole list, and the text to store.
    void commitRequested(int utteranceIndex, const QString& text) const;
    void playRequested(int utteranceIndex) const;
    void editRequested(const QModelIndex& index) const;
    void editingChanged(bool editing) const;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override;

private:
    int rowHeight(const QModelIndex& index) const;

    bool editable_ = true;
    int rowWidth_ = 600;
    mutable QHash<int, int> heights_;
    mutable int editingIndex_ = -1;
    mutable QPointer<QLineEdit> editor_;
    mutable QPersistentModelIndex editedRow_;
};
