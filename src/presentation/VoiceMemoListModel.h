#pragma once

#include "services/voicememos/VoiceMemo.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QUuid>

// The recordings of the Voice Memos picker in the order of the listing (newest
// first) and which of them are ticked. The check state is the row's
// Qt::CheckStateRole; the delegate paints it and a click anywhere on a row
// toggles it.
class VoiceMemoListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        UrlRole = Qt::UserRole + 1,
        // "Heute · 14:05 · 1,2 MB"
        DetailRole,
        // "m:ss" or "h:mm:ss"; empty when the file cannot be read
        DurationTextRole,
        // Why the file cannot be read (the detail line then says it), or nothing.
        ProblemRole,
    };

    explicit VoiceMemoListModel(QObject* parent = nullptr);

    const QList<VoiceMemo>& memos() const { return memos_; }
    void setMemos(const QList<VoiceMemo>& memos);
    // Recordings a running scan found, after those already listed.
    void appendMemos(const QList<VoiceMemo>& memos);
    const QSet<QUuid>& selectedIDs() const { return selectedIDs_; }
    void setSelectedIDs(const QSet<QUuid>& ids);
    void toggle(int row);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void selectionChanged();

private:
    QList<VoiceMemo> memos_;
    QSet<QUuid> selectedIDs_;
};
