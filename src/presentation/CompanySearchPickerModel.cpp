#include "presentation/CompanySearchPickerModel.h"

#include "core/TextRules.h"
#include "models/Customer.h"
#include "services/companies/CompanyQuickCreate.h"

#include <algorithm>

CompanySearchPickerModel::CompanySearchPickerModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

QList<Customer*> CompanySearchPickerModel::rankedByUse(const QList<Customer*>& customers)
{
    QList<std::pair<qsizetype, Customer*>> counted;
    counted.reserve(customers.size());
    for (Customer* c : customers)
        counted.append({c->transcriptions().size(), c});
    std::stable_sort(counted.begin(), counted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<Customer*> out;
    out.reserve(counted.size());
    for (const auto& [count, c] : counted)
        out.append(c);
    return out;
}

QList<Customer*> CompanySearchPickerModel::frequentRow(const QList<Customer*>& snapshot, const QSet<QUuid>& selected, int count)
{
    QList<Customer*> out;
    for (Customer* c : snapshot) {
        if (out.size() >= count)
            break;
        if (!selected.contains(c->id()))
            out.append(c);
    }
    return out;
}

QList<Customer*> CompanySearchPickerModel::matches(const QList<Customer*>& customers, const QString& searchText, const QSet<QUuid>& selected)
{
    QList<Customer*> list;
    if (searchText.isEmpty()) {
        list = customers;
        std::stable_sort(list.begin(), list.end(), [](Customer* a, Customer* b) {
            return TextRules::localizedCaseInsensitiveCompare(a->name(), b->name()) < 0;
        });
    } else {
        for (Customer* c : customers)
            if (TextRules::localizedCaseInsensitiveContains(c->name(), searchText))
                list.append(c);
    }
    QList<Customer*> out;
    for (Customer* c : std::as_const(list)) {
        if (out.size() >= maxResults)
            break;
        if (!selected.contains(c->id()))
            out.append(c);
    }
    return out;
}

std::optional<QString> CompanySearchPickerModel::createRowName(const QList<Customer*>& customers, const QString& searchText)
{
    QList<CompanyQuickCreate::Kandidat> kandidaten;
    kandidaten.reserve(customers.size());
    for (Customer* c : customers)
        kandidaten.append({c->id(), c->name()});
    // The same decision the resolver makes, so the row is offered exactly
    // when picking it would create a company.
    const auto e = CompanyQuickCreate::entscheide(searchText, kandidaten);
    if (const auto* fresh = std::get_if<CompanyQuickCreate::NeuAnlegen>(&e))
        return fresh->name;
    return std::nullopt;
}

void CompanySearchPickerModel::setCustomers(const QList<Customer*>& customers)
{
    customers_ = customers;
    refresh();
}

void CompanySearchPickerModel::setSelectedIDs(const QSet<QUuid>& ids)
{
    if (ids == selectedIDs_)
        return;
    selectedIDs_ = ids;
    refresh();
}

void CompanySearchPickerModel::setFrequentCount(int count)
{
    frequentCount_ = std::max(0, count);
    emit changed();
}

void CompanySearchPickerModel::setSearchText(const QString& text)
{
    if (text == searchText_)
        return;
    searchText_ = text;
    refresh();
}

void CompanySearchPickerModel::setSearchFocused(bool focused)
{
    if (focused == searchFocused_)
        return;
    searchFocused_ = focused;
    emit changed();
}

void CompanySearchPickerModel::takeFrequentSnapshot()
{
    frequentSnapshot_ = rankedByUse(customers_);
    emit changed();
}

QList<Customer*> CompanySearchPickerModel::selectedCustomers() const
{
    QList<Customer*> out;
    for (Customer* c : customers_)
        if (selectedIDs_.contains(c->id()))
            out.append(c);
    return out;
}

std::optional<QString> CompanySearchPickerModel::createRow() const
{
    if (!resultsVisible())
        return std::nullopt;
    return createRowName(customers_, searchText_);
}

void CompanySearchPickerModel::insertID(const QUuid& id)
{
    QSet<QUuid> next = selectedIDs_;
    next.insert(id);
    selectedIDs_ = next;
    emit selectedIDsEdited(next);
}

void CompanySearchPickerModel::pickResult(const QUuid& id)
{
    insertID(id);
    searchText_.clear();
    searchFocused_ = false;
    refresh();
}

void CompanySearchPickerModel::pickFrequent(const QUuid& id)
{
    insertID(id);
    refresh();
}

void CompanySearchPickerModel::remove(const QUuid& id)
{
    if (!selectedIDs_.contains(id))
        return;
    QSet<QUuid> next = selectedIDs_;
    next.remove(id);
    selectedIDs_ = next;
    emit selectedIDsEdited(next);
    refresh();
}

void CompanySearchPickerModel::pickCreateRow()
{
    const std::optional<QString> name = createRow();
    if (!name)
        return;
    emit createCompanyRequested(*name);
    searchText_.clear();
    searchFocused_ = false;
    refresh();
}

void CompanySearchPickerModel::clearSearch()
{
    searchText_.clear();
    searchFocused_ = false;
    refresh();
}

void CompanySearchPickerModel::refresh()
{
    const QList<Customer*> next = matches(customers_, searchText_, selectedIDs_);
    if (next != results_) {
        // A filter change replaces the whole short list.
        beginResetModel();
        results_ = next;
        endResetModel();
    }
    emit changed();
}

int CompanySearchPickerModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(results_.size());
}

QVariant CompanySearchPickerModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    Customer* c = results_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return c->name();
    case IdRole:
        return c->id();
    default:
        return {};
    }
}
