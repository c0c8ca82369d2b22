/*
 * Gives views a person's fields as roles, readable by number or by the name that roleNames()
 * assigns. Rows come from EntityListModel; this class adds the meaning of each role.
 */
#pragma once

#include "presentation/EntityListModel.h"

class StoredParticipant;

// Every stored person, one row each, in store order.
class ParticipantListModel : public EntityListModel {
    Q_OBJECT
public:
    enum Role {
        // Qt reserves the numbers below Qt::UserRole; the roles count up from here.
        NameRole = Qt::UserRole + 1,
        IdRole,
        FirstNameRole,
        LastNameRole,
        EmailRole,
        RoleRole,
        InitialsRole,
        UsageCountRole,
        IsSuperuserRole,
        // The primary company's name, "" without one.
        CompanyNameRole,
        CompanyIdRole,
        ParticipantRole,
    };
    Q_ENUM(Role)

    explicit ParticipantListModel(ModelContext& context, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    StoredParticipant* participantAt(int row) const;
};
