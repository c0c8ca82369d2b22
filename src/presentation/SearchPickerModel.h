#pragma once

#include <QAbstractListModel>
#include <QSet>
#include <QString>
#include <QUuid>

// What the search pickers share: a selection of ids that belongs to the
// embedding screen, the search text and whether its field has the focus.
// A change the user makes to the selection goes out whole through
// selectedIDsEdited; one the screen makes through setSelectedIDs emits
// nothing. The rows are the subclass's; refresh() recomputes them after any
// input changed, and changed() tells the view that anything shown changed.
class SearchPickerModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { IdRole = Qt::UserRole + 1 };

    const QSet<QUuid>& selectedIDs() const { return selectedIDs_; }
    void setSelectedIDs(const QSet<QUuid>& ids);
    const QString& searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    bool searchFocused() const { return searchFocused_; }
    void setSearchFocused(bool focused);

signals:
    // The whole new selection after a change the user made here.
    void selectedIDsEdited(const QSet<QUuid>& ids);
    // Anything shown changed.
    void changed();

protected:
    explicit SearchPickerModel(QObject* parent = nullptr);

    // The user chose an id; the caller refreshes.
    void select(const QUuid& id);
    // The user dropped a chosen id; false (and nothing emitted) when it was
    // not chosen. The caller refreshes.
    bool deselect(const QUuid& id);
    // Without a refresh or a signal: the actions that end a search do both
    // once, after all their changes.
    void clearSearchText() { searchText_.clear(); }
    void clearSearchFocus() { searchFocused_ = false; }

    virtual void refresh() = 0;

private:
    QSet<QUuid> selectedIDs_;
    QString searchText_;
    bool searchFocused_ = false;
};
