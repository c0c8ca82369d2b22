#pragma once

#include "presentation/merge/AudioFileItem.h"

#include <QAbstractListModel>
#include <QList>

// The audio merge tool's inputs in merge order, one row per file, with what a
// row shows: its position, the file's name and extension, its length and which
// of its move buttons work.
class AudioFileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        PositionRole = Qt::UserRole + 1, // "1." for the first row
        BaseNameRole,
        ExtensionRole, // upper case, "" without one
        DurationTextRole, // "..." until the length is known
        CanMoveUpRole,
        CanMoveDownRole,
        UrlRole,
    };

    using QAbstractListModel::QAbstractListModel;

    const QList<AudioFileItem>& items() const { return items_; }
    bool containsUrl(const QString& url) const;
    void append(const AudioFileItem& item);
    // `to` is a position in the list after the item was taken out.
    void move(int from, int to);
    void remove(int at);
    // The first item with this file gets the length, and what the merge
    // reads of it (AudioFileItem::source); false when none is left.
    bool setDuration(const QString& url, double seconds, const QString& source = {});
    // Takes every row of this file out.
    void removeUrl(const QString& url);
    // Every file's length is known (a file that cannot be joined leaves the list).
    bool allMeasured() const;
    double totalDuration() const;

    static QString baseName(const QString& url);
    static QString extension(const QString& url);
    static QString durationText(double seconds);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void refreshAll();

    QList<AudioFileItem> items_;
};
