/*
 * Sorts the rows of an owned CustomerListModel by name and marks those linked to one meeting.
 * Toggling or creating a company rewrites the meeting's company list and saves the context. The
 * mark is not stored here: it is read back from the meeting, whose change signal makes the rows be
 * asked again. The row numbers taken here are the sorted ones and are mapped to the source before
 * use.
 */
#include "presentation/CustomerPickerModel.h"

#include "core/TextRules.h"
#include "localization/L10n.h"
#include "models/Customer.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContext.h"
#include "presentation/CustomerListModel.h"

#include <QCollator>

namespace {
int compareNames(const QString& a, const QString& b)
{
    // Built once, on the first comparison, and reused after that. With case ignored, "acme"
    // against "Acme" gives 0, so neither sorts before the other.
    static const QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a, b);
}
}

CustomerPickerModel::CustomerPickerModel(std::shared_ptr<Transcription> transcription, ModelContext& context, QObject* parent)
    : QSortFilterProxyModel(parent)
    , transcription_(std::move(transcription))
    , context_(context)
    , source_(new CustomerListModel(context, this))
{
    setSourceModel(source_);
    setDynamicSortFilter(true);
    sort(0);
    connect(transcription_.get(), &PersistentModel::changed, this, &CustomerPickerModel::announceSelection);
    // Rows that come or go can change showsEmptyState(), so they are reported like an edit of the
    // field.
    connect(this, &QAbstractItemModel::rowsInserted, this, &CustomerPickerModel::fieldChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &CustomerPickerModel::fieldChanged);
}

bool CustomerPickerModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // Both indexes belong to the source model, hence its NameRole: the role of the same name in
    // this class has another number.
    const int c = compareNames(left.data(CustomerListModel::NameRole).toString(), right.data(CustomerListModel::NameRole).toString());
    // Equal names keep their order: the proxy's sort is stable.
    return c < 0;
}

QVariant CustomerPickerModel::data(const QModelIndex& index, int role) const
{
    Customer* c = customerAt(index.row());
    if (!index.isValid() || !c)
        return QSortFilterProxyModel::data(index, role);
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return c->name();
    case SelectedRole:
        return isCustomerSelected(*c);
    case KeyTermsRole: {
        const qsizetype n = c->customVocabulary().size();
        return n == 0 ? QString() : L10n::keyTermCount(int(n));
    }
    default:
        // Other roles reach the source unchanged. Its own start at UserRole + 1 and those here at
        // UserRole + 100, so the two sets do not collide.
        return QSortFilterProxyModel::data(index, role);
    }
}

Customer* CustomerPickerModel::customerAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    return source_->customerAt(mapToSource(index(row, 0)).row());
}

bool CustomerPickerModel::isCustomerSelected(const Customer& customer) const
{
    for (Customer* c : transcription_->customers())
        if (c->id() == customer.id())
            return true;
    return false;
}

void CustomerPickerModel::toggleCustomer(int row)
{
    if (Customer* c = customerAt(row))
        toggleCustomer(*c);
}

void CustomerPickerModel::toggleCustomer(Customer& customer)
{
    QList<Customer*> list = transcription_->customers();
    // Matched by id, as in isCustomerSelected(), so the mark and the toggle agree on what counts
    // as linked.
    const auto it = std::find_if(list.begin(), list.end(), [&](Customer* c) { return c->id() == customer.id(); });
    if (it != list.end())
        list.erase(it);
    else
        list.append(&customer);
    transcription_->setCustomers(list);
    context_.save();
}

void CustomerPickerModel::setShowNewField(bool show)
{
    if (show == showNewField_)
        return;
    showNewField_ = show;
    emit fieldChanged();
}

void CustomerPickerModel::setNewName(const QString& name)
{
    if (name == newName_)
        return;
    newName_ = name;
    emit fieldChanged();
}

bool CustomerPickerModel::createEnabled() const { return !TextRules::trimSpacesAndTabs(newName_).isEmpty(); }

void CustomerPickerModel::createAndSelect()
{
    const QString name = TextRules::trimSpacesAndTabs(newName_);
    if (name.isEmpty())
        return;
    std::shared_ptr<Customer> created = Customer::create(name);
    // The company enters the context before the meeting refers to it, and one save then covers
    // both the record and the link.
    context_.insert(created);
    QList<Customer*> list = transcription_->customers();
    list.append(created.get());
    transcription_->setCustomers(list);
    context_.save();
    newName_.clear();
    showNewField_ = false;
    emit fieldChanged();
}

void CustomerPickerModel::cancelNewField()
{
    newName_.clear();
    showNewField_ = false;
    emit fieldChanged();
}

bool CustomerPickerModel::showsEmptyState() const { return rowCount() == 0 && !showNewField_; }

void CustomerPickerModel::announceSelection()
{
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {SelectedRole});
}
