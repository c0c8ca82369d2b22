#pragma once

#include "presentation/LibrarySortField.h"
#include "presentation/LibraryStatusFilter.h"

#include <QAbstractProxyModel>
#include <QCollator>
#include <QHash>
#include <QSet>
#include <QUuid>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class TranscriptionListModel;

// The library as shown: narrowed by company, status and search text, ordered
// by one field in either direction. Equal keys keep the newer meeting record
// first and then the smaller id, in both directions, so the order is total.
// Names (companies, status names) compare case-insensitively in the user's
// locale. One change of a row moves, adds or removes that row alone.
// A large list (EntityListModel::stepsFromRows) is narrowed and ordered anew
// in steps of a few milliseconds of the program's clock, between which the
// window answers: the rows shown meanwhile stay as they were (none after the
// rows came anew), and the new order replaces them at once, as one change of
// the layout.
class TranscriptionSortFilterProxy : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit TranscriptionSortFilterProxy(TranscriptionListModel& source, QObject* parent = nullptr);
    ~TranscriptionSortFilterProxy() override;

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

    // Whether a new order is being worked out in steps.
    bool isOrdering() const { return bool(build_); }
    // Whether the rows came anew and none shows until their order is known.
    bool isGathering() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

signals:
    void orderingChanged();

private:
    // What a row is ordered by, copied out of the row once per order.
    struct Key {
        double primary = 0;
        qint64 createdAt = 0;
        QUuid id;
        int row = 0;
    };
    struct Build;

    bool accepts(int sourceRow) const;
    Key keyOf(int sourceRow) const;
    bool before(const Key& a, const Key& b) const;
    void rankStatusNames();
    void rankCompanyNames() const;
    int companyRank(const QString& name) const;

    // Narrows and orders every row anew: at once for a small list, in steps
    // for a large one.
    void reorder();
    void newBuild(bool fromReset);
    void startBuild(bool fromReset);
    void continueInSteps();
    void scheduleStep();
    // Works on the build until the step's time is up (false) or it is done.
    bool step(bool inSteps);
    // The order worked out replaces the rows shown, as one change of the layout.
    void install();

    // One row placed again after it came or changed, against the rows shown.
    void place(int sourceRow);
    void removeShown(int proxyRow);
    void renumberFrom(int proxyRow);

    void sourceAboutToBeReset();
    void sourceReset();
    void sourceRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void sourceRowsRemoved(const QModelIndex& parent, int first, int last);
    void sourceRowsInserted(const QModelIndex& parent, int first, int last);
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);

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

    // Shown row -> source row, and source row -> shown row (-1: not shown).
    std::vector<int> shown_;
    std::vector<int> at_;
    std::unique_ptr<Build> build_;
    bool stepQueued_ = false;
    // Whether orderingChanged said that an order is being worked out.
    bool announced_ = false;
};
