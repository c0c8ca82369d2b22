#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QUuid>

class Customer;

// Companies as toggle rows: name, key-term count and whether each is chosen.
// The owner hands in the list and the chosen ids whenever either changes; a
// list of the same companies only repaints.
class CustomerToggleListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, IdRole, KeyTermCountRole, SelectedRole };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    void setRows(const QList<Customer*>& customers, const QSet<QUuid>& selected);
    QUuid idAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Row {
        QUuid id;
        QString name;
        int keyTermCount = 0;
    };
    QList<Row> rows_;
    QSet<QUuid> selected_;
};
