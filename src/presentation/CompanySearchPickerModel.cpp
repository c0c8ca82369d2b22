/*
 * Ranks, filters and offers companies for the chooser. Search rows come from matches() through
 * computeRows(), so the actions that change the search text or the selection call refresh()
 * afterwards. The frequent row is cut from a ranking stored by takeFrequentSnapshot(), which keeps
 * its order steady while companies are picked. The create row is worked out anew at each request
 * and only leads to a signal.
 */
#include "presentation/CompanySearchPickerModel.h"

#include "core/TextRules.h"
#include "models/Customer.h"
#include "services/companies/CompanyQuickCreate.h"

#include <algorithm>

CompanySearchPickerModel::CompanySearchPickerModel(QObject* parent)
    : SearchPickerListModel(parent)
{
}

QList<Customer*> CompanySearchPickerModel::rankedByUse(const QList<Customer*>& customers)
{
    QList<std::pair<qsizetype, Customer*>> counted;
    counted.reserve(customers.size());
    for (Customer* c : customers)
        counted.append({c->transcriptions().size(), c});
    // The stable sort keeps ties in place: counts 3, 5, 3 for A, B, C give B, A, C.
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
        // Sorts the local copy; the caller's list keeps its order.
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

void CompanySearchPickerModel::setFrequentCount(int count)
{
    // A negative count becomes 0, which leaves the frequent row empty. The search rows do not
    // depend on it, so no refresh() is needed.
    frequentCount_ = std::max(0, count);
    emit changed();
}

void CompanySearchPickerModel::takeFrequentSnapshot()
{
    // A later setCustomers() does not rebuild this ranking. It holds plain pointers, so its
    // customers must stay alive until the next snapshot.
    frequentSnapshot_ = rankedByUse(customers_);
    emit changed();
}

std::optional<QString> CompanySearchPickerModel::createRow() const
{
    if (!resultsVisible())
        return std::nullopt;
    return createRowName(customers_, searchText());
}

void CompanySearchPickerModel::pickResult(const QUuid& id)
{
    // Selected before the refresh, so the picked company is already left out of the new rows.
    select(id);
    clearSearchText();
    refresh();
}

void CompanySearchPickerModel::pickFrequent(const QUuid& id)
{
    select(id);
    refresh();
}

void CompanySearchPickerModel::remove(const QUuid& id)
{
    if (deselect(id))
        refresh();
}

void CompanySearchPickerModel::pickCreateRow()
{
    // Asked again at the moment of the pick: if the row is no longer offered, nothing is created.
    // The name must be taken before the search text is cleared, since it derives from that text.
    const std::optional<QString> name = createRow();
    if (!name)
        return;
    emit createCompanyRequested(*name);
    clearSearchText();
    refresh();
}

void CompanySearchPickerModel::clearSearch()
{
    clearSearchText();
    // With neither text nor focus, resultsVisible() turns false and the create row goes as well.
    clearSearchFocus();
    refresh();
}

QString CompanySearchPickerModel::rowText(const Customer& c) const { return c.name(); }

