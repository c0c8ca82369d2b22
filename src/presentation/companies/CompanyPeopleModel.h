#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QUuid>

class Customer;
class ModelContext;
class StoredParticipant;

// The people whose main company it is, in plain name order, for the company
// detail panel. Follows the company and its people.
class CompanyPeopleModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        RoleTextRole = Qt::UserRole + 1, // "· role" or ""
    };

    CompanyPeopleModel(Customer* customer, ModelContext& context, bool isDemoMode, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    StoredParticipant* participantAt(int row) const;

private:
    void reload();

    QPointer<Customer> customer_;
    bool demo_;
    QList<QPointer<StoredParticipant>> rows_;
    // What tells two people of one name apart, by person.
    QHash<QUuid, QString> marks_;
};
