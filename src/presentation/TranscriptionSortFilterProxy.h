#pragma once

#include "presentation/LibrarySortField.h"
#include "presentation/LibraryStatusFilter.h"

#include <QCollator>
#include <QHash>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QUuid>

#include <array>
#include <optional>

class TranscriptionListModel;

// The library as shown: narrowed by company, status and search text, ordered
// by one field in either direction. Equal keys keep the newer meeting record
// first and then the smaller id, in both directions, so the order is total.
// Names (companies, status names) compare case-insensitively in the user's
// locale.
class TranscriptionSortFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TranscriptionSortFilterProxy(TranscriptionListModel& source, QObject* parent = nullptr);

    LibrarySortField sortField() const { return sortField_; }
    void setSortField(LibrarySortField field);
    bool sortAscending() const { return ascending_; }
    void setSortAscending(bool ascending);

    // Nothing: every company. Otherwise only meetings linked to that company.
    void setCompanyFilter(const std::optional<QUuid>& companyId);
    void setStatusFilter(LibraryStatusFilter filter);
    // Empty: no search. Otherwise a meeting stays when its title contains the
    // text (case-insensitively, unchanged, a blank is a search) or when its id
    // is among the transcript matches.
    void setSearchText(const QString& text);
    QString searchText() const { return search_; }
    // Meetings whose transcript text contains the current search text; found
    // by whoever can read transcripts without loading them all.
    void setTranscriptMatches(const QSet<QUuid>& ids);
    // The search text and its transcript matches at once, so the list is
    // narrowed a single time.
    void setSearch(const QString& text, const QSet<QUuid>& transcriptMatches);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    void rankStatusNames();
    void rankCompanyNames() const;
    int companyRank(const QString& name) const;
    void resort();
    // The rows narrowed again after the search changed.
    void renarrow();

    TranscriptionListModel& source_;
    LibrarySortField sortField_ = LibrarySortField::meetingDate;
    bool ascending_ = false;
    std::optional<QUuid> company_;
    LibraryStatusFilter status_ = LibraryStatusFilter::all;
    QString search_;
    QSet<QUuid> transcriptMatches_;
    QCollator collator_;
    // Company and status names ranked once in collation order, so a
    // comparison is a look-up instead of a collation.
    static constexpr size_t kStatusCount = size_t(TranscriptionStatus::failed) + 1;
    std::array<int, kStatusCount> statusRanks_{};
    mutable QHash<QString, int> companyRanks_;
};
