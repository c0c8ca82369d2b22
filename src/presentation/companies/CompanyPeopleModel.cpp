/*
 * Presents one company's people as a flat list that is rebuilt whole on each change. The
 * constructor ties the store's participant events and the company's own change signal to reload(),
 * which refills the rows and the marks that tell namesakes apart. data() only reads what the last
 * reload() left, so both must be replaced within the same model reset. Rows are weak pointers: a
 * person destroyed between two reloads gives an empty value.
 */
#include "presentation/companies/CompanyPeopleModel.h"

#include "core/TextRules.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "platform/persistence/ModelContext.h"
#include "presentation/PersonNames.h"
#include "presentation/companies/CustomerDirectoryRules.h"
#include "services/store/DemoModeService.h"

CompanyPeopleModel::CompanyPeopleModel(Customer* customer, ModelContext& context, bool isDemoMode, QObject* parent)
    : QAbstractListModel(parent)
    , customer_(customer)
    , demo_(isDemoMode)
{
    // These events concern the whole context, so a change to a person of another company rebuilds
    // this list too.
    EntityEvents& people = context.events<StoredParticipant>();
    for (auto signal : {&EntityEvents::inserted, &EntityEvents::removed, &EntityEvents::objectChanged})
        connect(&people, signal, this, &CompanyPeopleModel::reload);
    if (customer)
        connect(customer, &PersistentModel::changed, this, &CompanyPeopleModel::reload);
    reload();
}

int CompanyPeopleModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

StoredParticipant* CompanyPeopleModel::participantAt(int row) const
{
    return row >= 0 && row < rows_.size() ? rows_[row].data() : nullptr;
}

QVariant CompanyPeopleModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const StoredParticipant* p = participantAt(index.row());
    if (!p)
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        if (demo_)
            return DemoModeService::personName(p->id());
        // A namesake's role already shows beside the name.
        const QString mark = marks_.value(p->id());
        // With mark "Buyer" and role " Buyer " the trimmed role equals the mark, so the plain name
        // is returned. Without mark and role, empty equals empty, with the same result.
        return mark == TextRules::trimWhitespaceAndNewlines(p->role().value_or(QString())) ? p->name()
                                                                                        : PersonNames::withMark(p->name(), mark);
    }
    case RoleTextRole: return CustomerDirectoryRules::roleSuffix(p->role());
    default: return {};
    }
}

void CompanyPeopleModel::reload()
{
    // A few people per company: the sorted list is simply read again.
    beginResetModel();
    rows_.clear();
    if (customer_ && !customer_->isDeleted())
        for (StoredParticipant* p : CustomerDirectoryRules::sortedParticipants(*customer_))
            rows_.append(p);
    // marks() takes plain pointers.
    QList<StoredParticipant*> listed;
    for (const QPointer<StoredParticipant>& p : std::as_const(rows_))
        listed.append(p.data());
    marks_ = PersonNames::marks(listed);
    endResetModel();
}
