/*
 * Sorts and filters the companies of the list model underneath, and holds the section's state
 * beside them: search text, detail column, demo mode and selection. Row numbers taken and returned
 * here are positions in the filtered list and are mapped to the source before a company is read.
 * Sorting and searching use stored names, while demo mode changes only the name displayed. The
 * selection is kept as an id, so it survives filtering and sorting. Deleting takes two steps:
 * deleteRequest() fixes the companies and the texts, and the returned perform() carries it out.
 */
#include "presentation/companies/CustomerDirectoryModel.h"

#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "platform/persistence/ModelContext.h"
#include "presentation/CustomerListModel.h"
#include "presentation/companies/CustomerDirectoryRules.h"
#include "services/store/DemoModeService.h"

#include <QPointer>

#include <algorithm>

CustomerDirectoryModel::CustomerDirectoryModel(ModelContext& context, QObject* parent)
    : QSortFilterProxyModel(parent)
    , context_(context)
    , source_(new CustomerListModel(context, this))
{
    // This must precede the connections below: Qt calls slots in connection order, so the proxy
    // has taken in a source change before stateChanged makes listeners read its counts.
    setSourceModel(source_);
    setDynamicSortFilter(true);
    // Without this call the proxy would keep the source order, as dynamic sorting needs a sort
    // column first.
    sort(0);
    // Counts and the empty state follow inserts and deletions.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(source_, signal, this, &CustomerDirectoryModel::stateChanged);
}

QVariant CustomerDirectoryModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QModelIndex s = mapToSource(index);
    switch (role) {
    case Qt::DisplayRole: {
        if (!isDemoMode_)
            return s.data(CustomerListModel::NameRole);
        return DemoModeService::companyName(s.data(CustomerListModel::IdRole).toUuid());
    }
    case CountsRole: {
        // An invalid value means the count is not known. It is passed on as nullopt, since toInt()
        // alone would turn it into 0, a company without meetings.
        const QVariant transcriptions = s.data(CustomerListModel::TranscriptionCountRole);
        return CustomerDirectoryRules::countsLine(s.data(CustomerListModel::ParticipantCountRole).toInt(),
            transcriptions.isValid() ? std::optional<int>(transcriptions.toInt()) : std::nullopt,
            s.data(CustomerListModel::TermCountRole).toInt(), s.data(CustomerListModel::TranscriptionsReadingRole).toBool());
    }
    default: return QSortFilterProxyModel::data(index, role);
    }
}

bool CustomerDirectoryModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    // Always the stored name, also while the rows show pseudonyms.
    const Customer* c = source_->customerAt(sourceRow);
    return c && CustomerDirectoryRules::matchesSearch(c->name(), searchText_);
}

bool CustomerDirectoryModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // Both indexes belong to the source model, so NameRole gives the stored name and switching
    // demo mode does not reorder the rows.
    return CustomerDirectoryRules::nameLess(left.data(CustomerListModel::NameRole).toString(),
        right.data(CustomerListModel::NameRole).toString());
}

int CustomerDirectoryModel::totalCount() const { return source_->rowCount(); }

QList<Customer*> CustomerDirectoryModel::filteredCustomers() const
{
    QList<Customer*> out;
    out.reserve(rowCount());
    for (int r = 0; r < rowCount(); ++r)
        out.append(customerAt(r));
    return out;
}

Customer* CustomerDirectoryModel::customerAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    return source_->customerAt(mapToSource(index(row, 0)).row());
}

int CustomerDirectoryModel::rowOf(const QUuid& id) const
{
    // The result of customerAt() is used unchecked because filterAcceptsRow() turns away rows
    // without a company. A company hidden by the search gives -1, even though the store holds it.
    for (int r = 0; r < rowCount(); ++r)
        if (customerAt(r)->id() == id)
            return r;
    return -1;
}

void CustomerDirectoryModel::setSearchText(const QString& text)
{
    if (text == searchText_)
        return;
    searchText_ = text;
    // The new text must already be set, as the filter reads it while running. The signal follows
    // explicitly because a search changes the visible rows without the source inserting or
    // removing any.
    invalidateFilter();
    emit stateChanged();
}

void CustomerDirectoryModel::setShowDetail(bool shown)
{
    if (shown == showDetail_)
        return;
    showDetail_ = shown;
    emit stateChanged();
}

void CustomerDirectoryModel::setDemoMode(bool on)
{
    if (on == isDemoMode_)
        return;
    isDemoMode_ = on;
    // An empty list has no last row, so index(-1, 0) would be invalid. Only the display role is
    // announced, as no other role depends on demo mode.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DisplayRole});
}

Customer* CustomerDirectoryModel::selectedCustomer() const
{
    // The lookup is repeated on each call instead of keeping a pointer, so callers must expect
    // null when nothing is selected or the id is no longer found.
    return selectedId_.isNull() ? nullptr : context_.find<Customer>(selectedId_).get();
}

void CustomerDirectoryModel::setSelectedCustomer(const QUuid& id)
{
    if (id == selectedId_)
        return;
    selectedId_ = id;
    emit selectionChanged();
}

std::optional<CustomerDirectoryModel::PendingDelete> CustomerDirectoryModel::deleteRequest(const QList<int>& positions)
{
    // Sorted and freed of duplicates, so that no company is named or deleted twice. With three
    // companies shown, {3, 1, 3} becomes {1, 3}; 3 is out of range, which leaves only the second
    // company.
    QList<int> sorted = positions;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    const QList<Customer*> shown = filteredCustomers();
    QList<QUuid> ids;
    QStringList names;
    for (int i : sorted) {
        if (i < 0 || i >= shown.size())
            continue;
        ids.append(shown[i]->id());
        names.append(shown[i]->name());
    }
    if (ids.isEmpty())
        return std::nullopt;
    const CustomerDirectoryRules::DeleteTexts texts = CustomerDirectoryRules::deleteTexts(names);
    // The closure may run after this model is gone, hence the weak pointer. It holds the ids by
    // value, so a search or sort change in between cannot redirect the deletion to other rows.
    QPointer<CustomerDirectoryModel> self(this);
    return PendingDelete {texts.title, texts.message, [self, ids] {
                              if (!self)
                                  return;
                              for (const QUuid& id : ids) {
                                  // The selection is cleared before the company is removed, so
                                  // listeners to selectionChanged do not find it still selected
                                  // afterwards.
                                  if (self->selectedId_ == id)
                                      self->setSelectedCustomer({});
                                  // The deletion reaches the file with the context's autosave.
                                  if (auto c = self->context_.find<Customer>(id))
                                      self->context_.remove(c.get());
                                  // A further company is a plain id in each person: it goes with the
                                  // company, or the people list would still count it.
                                  for (const auto& p : self->context_.fetch<StoredParticipant>())
                                      if (p->additionalCustomerIDs().contains(id))
                                          p->removeFromCustomer(id);
                              }
                          }};
}

bool CustomerDirectoryModel::createCustomer(const QString& typedName)
{
    const QString name = CustomerDirectoryRules::trimmedName(typedName);
    if (name.isEmpty())
        return false;
    auto customer = Customer::create(name);
    // The company's vocabulary receives its own trimmed name before the context gets the object.
    // No lookup for an equal name takes place, so creating the same name twice makes two
    // companies.
    customer->addToVocabulary({name});
    context_.insert(customer);
    return true;
}
