/*
 * Answers a view's questions about stored people by reading the person behind the row at the
 * moment of asking. EntityListModel supplies the rows, which the constructor fills through
 * populate(); data() finds the person for a row and picks the value for a role. Changes to a
 * company are passed on to the rows of its people, because the company name is read through the
 * person and not stored here.
 */
#include "presentation/ParticipantListModel.h"

#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "platform/persistence/ModelContext.h"

ParticipantListModel::ParticipantListModel(ModelContext& context, QObject* parent)
    : EntityListModel(context, StoredParticipant::entityDescription().index, parent)
{
    populate();
    // A renamed company shows in the rows of its people.
    connect(&context.events<Customer>(), &EntityEvents::objectChanged, this, [this](PersistentModel* o) {
        for (StoredParticipant* p : static_cast<Customer*>(o)->participants())
            refresh(p);
    });
}

// The cast holds because the constructor gives the base the entity index of StoredParticipant.
StoredParticipant* ParticipantListModel::participantAt(int row) const { return static_cast<StoredParticipant*>(objectAt(row)); }

QVariant ParticipantListModel::data(const QModelIndex& index, int role) const
{
    // Rejects invalid or foreign indexes and those with a parent, so the person below can be used
    // without a null test.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    StoredParticipant* p = participantAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return p->name();
    case IdRole:
        return p->id();
    case FirstNameRole:
        return p->firstName();
    case LastNameRole:
        return p->lastName();
    case EmailRole:
        // A missing e-mail gives an invalid QVariant, as do a missing role and company id, while a
        // missing company name gives an empty string.
        return p->email() ? QVariant(*p->email()) : QVariant();
    case RoleRole:
        return p->role() ? QVariant(*p->role()) : QVariant();
    case InitialsRole:
        return p->initials();
    case UsageCountRole:
        return p->usageCount();
    case IsSuperuserRole:
        return p->isSuperuser();
    case CompanyNameRole:
        return p->customer() ? p->customer()->name() : QString(QLatin1String(""));
    case CompanyIdRole:
        return p->customer() ? QVariant(p->customer()->id()) : QVariant();
    case ParticipantRole:
        return QVariant::fromValue(p);
    default:
        return {};
    }
}

QHash<int, QByteArray> ParticipantListModel::roleNames() const
{
    // Starts from Qt's own names so that the standard roles stay reachable by name beside the
    // added ones.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(QHash<int, QByteArray>{{NameRole, "name"}, {IdRole, "id"}, {FirstNameRole, "firstName"}, {LastNameRole, "lastName"},
        {EmailRole, "email"}, {RoleRole, "role"}, {InitialsRole, "initials"}, {UsageCountRole, "usageCount"},
        {IsSuperuserRole, "isSuperuser"}, {CompanyNameRole, "companyName"}, {CompanyIdRole, "companyId"}, {ParticipantRole, "participant"}});
    return names;
}
