#include "presentation/TranscriptionSortFilterProxy.h"

#include "core/TextRules.h"
#include "localization/LocalizationService.h"
#include "presentation/TranscriptionListModel.h"

#include <algorithm>

namespace {
template <class T>
int threeWay(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The order of the upper-case text form of two ids, without building it.
int compareIds(const QUuid& a, const QUuid& b)
{
    if (int c = threeWay(a.data1, b.data1))
        return c;
    if (int c = threeWay(a.data2, b.data2))
        return c;
    if (int c = threeWay(a.data3, b.data3))
        return c;
    for (size_t i = 0; i < 8; ++i)
        if (int c = threeWay(a.data4[i], b.data4[i]))
            return c;
    return 0;
}
}

TranscriptionSortFilterProxy::TranscriptionSortFilterProxy(TranscriptionListModel& source, QObject* parent)
    : QSortFilterProxyModel(parent)
    , source_(source)
{
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    setSourceModel(&source);
    setDynamicSortFilter(true);
    rankStatusNames();
    // Status names follow the interface language, and so does their order.
    connect(&LocalizationService::shared(), &LocalizationService::currentLanguageChanged, this, [this] {
        if (sortField_ == LibrarySortField::status)
            resort();
    });
    sort(0, Qt::AscendingOrder);
}

void TranscriptionSortFilterProxy::setSortField(LibrarySortField field)
{
    if (field == sortField_)
        return;
    sortField_ = field;
    resort();
}

void TranscriptionSortFilterProxy::setSortAscending(bool ascending)
{
    if (ascending == ascending_)
        return;
    ascending_ = ascending;
    resort();
}

void TranscriptionSortFilterProxy::resort()
{
    companyRanks_.clear();
    rankStatusNames();
    invalidate();
}

void TranscriptionSortFilterProxy::setCompanyFilter(const std::optional<QUuid>& companyId)
{
    if (companyId == company_)
        return;
    company_ = companyId;
    invalidateRowsFilter();
}

void TranscriptionSortFilterProxy::setStatusFilter(LibraryStatusFilter filter)
{
    if (filter == status_)
        return;
    status_ = filter;
    invalidateRowsFilter();
}

void TranscriptionSortFilterProxy::setSearchText(const QString& text)
{
    if (text == search_)
        return;
    search_ = text;
    transcriptMatches_.clear();
    renarrow();
}

void TranscriptionSortFilterProxy::setSearch(const QString& text, const QSet<QUuid>& transcriptMatches)
{
    if (text == search_ && transcriptMatches == transcriptMatches_)
        return;
    search_ = text;
    transcriptMatches_ = transcriptMatches;
    renarrow();
}

void TranscriptionSortFilterProxy::setTranscriptMatches(const QSet<QUuid>& ids)
{
    transcriptMatches_ = ids;
    if (!search_.isEmpty())
        renarrow();
}

void TranscriptionSortFilterProxy::renarrow()
{
    // A search takes and gives back rows all over the list: row by row the
    // proxy moved its whole mapping once per run of rows, hundreds of
    // milliseconds over a large library; built anew it filters each row once
    // and sorts only those that stay.
    invalidate();
}

bool TranscriptionSortFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const TranscriptionListModel::Row& r = source_.rowAt(sourceRow);
    if (company_ && !r.companyIds.contains(*company_))
        return false;
    if (!LibraryStatusFilters::matches(status_, r.status, r.processedAt.has_value()))
        return false;
    // The store's answer holds the title matches too: a lookup before folding the title.
    if (!search_.isEmpty() && !transcriptMatches_.contains(r.id) && !TextRules::caseInsensitiveContains(r.title, search_))
        return false;
    return true;
}

void TranscriptionSortFilterProxy::rankStatusNames()
{
    std::array<QString, kStatusCount> names;
    for (size_t s = 0; s < kStatusCount; ++s)
        names[s] = TranscriptionStatuses::displayName(TranscriptionStatus(s));
    for (size_t s = 0; s < kStatusCount; ++s)
        statusRanks_[s] = int(std::count_if(names.begin(), names.end(), [&](const QString& n) { return collator_.compare(n, names[s]) < 0; }));
}

void TranscriptionSortFilterProxy::rankCompanyNames() const
{
    QStringList names;
    for (int row = 0; row < source_.rowCount(); ++row)
        names.append(source_.rowAt(row).companyName);
    std::sort(names.begin(), names.end(), [this](const QString& a, const QString& b) { return collator_.compare(a, b) < 0; });
    names.erase(std::unique(names.begin(), names.end()), names.end());
    companyRanks_.clear();
    int rank = 0;
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Names the collation holds equal share a rank.
        if (i > 0 && collator_.compare(names[i - 1], names[i]) != 0)
            ++rank;
        companyRanks_.insert(names[i], rank);
    }
}

int TranscriptionSortFilterProxy::companyRank(const QString& name) const
{
    auto it = companyRanks_.constFind(name);
    if (it == companyRanks_.constEnd()) {
        // A name that came in with a change: rank them all again.
        rankCompanyNames();
        it = companyRanks_.constFind(name);
    }
    return it.value();
}

bool TranscriptionSortFilterProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const TranscriptionListModel::Row& a = source_.rowAt(left.row());
    const TranscriptionListModel::Row& b = source_.rowAt(right.row());
    int order = 0;
    switch (sortField_) {
    case LibrarySortField::meetingDate:
        order = threeWay(a.meetingDate, b.meetingDate);
        break;
    case LibrarySortField::createdAt:
        order = threeWay(a.createdAt, b.createdAt);
        break;
    case LibrarySortField::duration:
        order = threeWay(a.duration, b.duration);
        break;
    case LibrarySortField::company:
        order = threeWay(companyRank(a.companyName), companyRank(b.companyName));
        break;
    case LibrarySortField::status:
        order = threeWay(statusRanks_[size_t(a.status)], statusRanks_[size_t(b.status)]);
        break;
    }
    if (order != 0)
        return ascending_ ? order < 0 : order > 0;
    if (a.createdAt != b.createdAt)
        return a.createdAt > b.createdAt;
    return compareIds(a.id, b.id) < 0;
}
