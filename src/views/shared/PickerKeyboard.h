#pragma once

#include <QModelIndex>
#include <QObject>

#include <functional>

class QAbstractButton;
class QKeyEvent;
class QListView;
class SearchField;

// The keyboard road through a search picker: its field, its rows and its
// create row. Down in the field moves into the rows (or onto the create row
// when there are none), Up and Down move through them, Up from the first row
// returns to the field; Return, Enter and Space take the highlighted row.
// Return in the field takes the one row a search lists, highlighted while the
// field has the keyboard, or the create row when no row is listed;
// Escape ends the search, and typing on a row goes on in the field. These keys
// never reach the window around the picker, so a Return meant for a row cannot
// press a form's default button. The picker is "in use" while any of the three
// has the keyboard focus; moving between them does not end the use.
class PickerKeyboard : public QObject {
    Q_OBJECT
public:
    // `createRow` may be null.
    PickerKeyboard(SearchField* field, QListView* rows, QAbstractButton* createRow, QObject* parent);

    // Whether `w` is the field, the rows or the create row.
    bool contains(const QWidget* w) const;
    // The field takes the keyboard; after a pick the next typing goes there.
    void focusField();
    // Takes the focus away from whichever part of the picker holds it, on to
    // the control after the picker.
    void dropFocus();
    // Which listed row Return in the field takes, instead of the only one
    // listed: the one row `takes` accepts for the text typed, among any
    // number of rows; none when no row or several rows are accepted.
    void setReturnTakes(std::function<bool(const QModelIndex&)> takes);

signals:
    // A row was taken: Return, Enter or Space on it, or a click.
    void rowChosen(const QModelIndex& index);
    // Escape on a row or on the create row (the field reports its own).
    void escaped();
    // The focus came into the picker's parts (true) or left them (false).
    void inUseChanged(bool inUse);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool rowsShown() const;
    bool createShown() const;
    // The row Return in the field takes: the only one a typed search lists.
    QModelIndex rowOnReturn() const;
    void enterRows();
    void focusRow(int row);
    void showCurrentRow();
    bool rowKey(QKeyEvent* event);
    bool createKey(QKeyEvent* event);

    SearchField* field_;
    QListView* rows_;
    QAbstractButton* create_;
    QWidget* rowsViewport_;
    std::function<bool(const QModelIndex&)> returnTakes_;
};
