#pragma once

#include "presentation/EntityListModel.h"

class Customer;

// Every stored company, one row each, in store order.
class CustomerListModel : public EntityListModel {
    Q_OBJECT
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        IdRole,
        ParticipantCountRole,
        TranscriptionCountRole,
        CustomerRole,
        TermCountRole,
        // Whether the company's meetings are still being read beside the
        // window (no count meanwhile).
        TranscriptionsReadingRole,
    };
    Q_ENUM(Role)

    explicit CustomerListModel(ModelContext& context, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    Customer* customerAt(int row) const;
};
