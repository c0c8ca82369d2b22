/*
 * Filters and sorts the rows of a TranscriptionListModel through two inverse maps: shown_ from
 * shown row to source row, at_ back again with -1 for hidden rows. A changed filter, search or
 * sort setting goes through reorder to a Build, which step fills and sorts, in timed slices for a
 * large list, and install swaps in as one layout change. Single source rows that come or change go
 * through place, a binary search in the rows shown. Both maps must be updated together, between
 * the matching begin and end signals. Rows that change while a Build runs are remembered and
 * placed again after it is installed.
 */
#include "presentation/TranscriptionSortFilterProxy.h"

#include "core/TextRules.h"
#include "localization/LocalizationService.h"
#include "platform/Clock.h"
#include "presentation/TranscriptionListModel.h"

#include <QTimer>

#include <algorithm>

namespace {
template <class T>
int threeWay(const T& a, const T& b)
{
    // Needs nothing but "<". Values of which neither is less count as equal, so threeWay(2, 5) is
    // -1 and threeWay(5, 5) is 0.
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The order of the upper-case text form of two ids, without building it.
int compareIds(const QUuid& a, const QUuid& b)
{
    // The text form is fixed-width hexadecimal and the digits sort before the letters, so
    // comparing the unsigned fields from left to right gives the same order as the text.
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

// A step of the ordering keeps this thread no longer than about this.
constexpr qint64 kStepMs = 6;
// Rows looked at, or keys merged, between two looks at the clock.
constexpr int kRowsBetweenLooks = 64;
constexpr int kMergesBetweenLooks = 512;
// Runs this long are sorted by insertion before they are merged.
constexpr size_t kRun = 16;
}

// A new order in the making: the rows that stay, gathered with their keys,
// then sorted by merging runs of growing width, each piece resumable where
// the step's time ran out. A merge sort needs no more of the order than
// "before", and keeps equal keys as they came.
struct TranscriptionSortFilterProxy::Build {
    // Runs forward only; ranking is skipped unless the order is by company.
    enum class Phase { gathering, ranking, runs, merging } phase = Phase::gathering;
    bool fromReset = false;
    // The order it works out.
    LibrarySortField field = LibrarySortField::meetingDate;
    // Field and direction are noted at the start so reorder can tell whether the running build
    // still serves the current settings.
    bool ascending = false;
    // The filters or the search changed meanwhile: once it is installed,
    // another one follows. A search that reports what it found so far every
    // few hundred milliseconds would otherwise start it afresh each time,
    // and nothing would ever show.
    bool again = false;
    // The source rows it gathers, [0, rows); rows that came or changed
    // since are placed again once it is installed.
    int rows = 0;
    // May name a row more than once; placing it again just finds the same position.
    std::vector<int> changed;
    // The cursor of the gathering, ranking and runs phases in turn, set back to 0 between them.
    size_t next = 0;
    std::vector<Key> keys;
    // The output buffer of a merge pass, swapped with keys once the pass is complete.
    std::vector<Key> merged;
    // The source rows in their new order, once worked out.
    std::vector<int> order;
    // Ordering by company: each gathered row's name by its place here, until ranked.
    QHash<QString, int> nameIds;
    // A name's position here is its id in nameIds.
    QStringList names;
    size_t width = kRun;
    // The merge cursors: lo starts the current pair of runs, i and j read its left and right run,
    // k is the next place written. They live here so that a merge can stop halfway.
    size_t lo = 0, i = 0, j = 0, k = 0;
};

TranscriptionSortFilterProxy::TranscriptionSortFilterProxy(TranscriptionListModel& source, QObject* parent)
    : QAbstractProxyModel(parent)
    , source_(source)
{
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    // The collator must be set up first, as the ranks are worked out with it.
    rankStatusNames();
    QAbstractProxyModel::setSourceModel(&source);
    connect(&source, &QAbstractItemModel::modelAboutToBeReset, this, &TranscriptionSortFilterProxy::sourceAboutToBeReset);
    connect(&source, &QAbstractItemModel::modelReset, this, &TranscriptionSortFilterProxy::sourceReset);
    connect(&source, &QAbstractItemModel::rowsAboutToBeRemoved, this, &TranscriptionSortFilterProxy::sourceRowsAboutToBeRemoved);
    connect(&source, &QAbstractItemModel::rowsRemoved, this, &TranscriptionSortFilterProxy::sourceRowsRemoved);
    connect(&source, &QAbstractItemModel::rowsInserted, this, &TranscriptionSortFilterProxy::sourceRowsInserted);
    connect(&source, &QAbstractItemModel::dataChanged, this, &TranscriptionSortFilterProxy::sourceDataChanged);
    // Status names follow the interface language, and so does their order.
    connect(&LocalizationService::shared(), &LocalizationService::currentLanguageChanged, this, [this] {
        rankStatusNames();
        if (sortField_ == LibrarySortField::status)
            reorder();
    });
    // sourceReset ends a model reset, so one is opened here; the direct call takes in rows the
    // source already holds.
    beginResetModel();
    sourceReset();
}

TranscriptionSortFilterProxy::~TranscriptionSortFilterProxy() = default;

bool TranscriptionSortFilterProxy::isGathering() const { return build_ && build_->fromReset; }

void TranscriptionSortFilterProxy::setSortField(LibrarySortField field)
{
    if (field == sortField_)
        return;
    sortField_ = field;
    reorder();
}

void TranscriptionSortFilterProxy::setSortAscending(bool ascending)
{
    if (ascending == ascending_)
        return;
    ascending_ = ascending;
    reorder();
}

void TranscriptionSortFilterProxy::setCompanyFilter(const std::optional<QUuid>& companyId)
{
    if (companyId == company_)
        return;
    company_ = companyId;
    reorder();
}

void TranscriptionSortFilterProxy::setStatusFilter(LibraryStatusFilter filter)
{
    if (filter == status_)
        return;
    status_ = filter;
    reorder();
}

void TranscriptionSortFilterProxy::setSearchText(const QString& text)
{
    if (text == search_)
        return;
    search_ = text;
    // The matches belonged to the old text and would keep the wrong meetings in the list.
    transcriptMatches_.clear();
    reorder();
}

void TranscriptionSortFilterProxy::setSearch(const QString& text, const QSet<QUuid>& transcriptMatches)
{
    if (text == search_ && transcriptMatches == transcriptMatches_)
        return;
    search_ = text;
    transcriptMatches_ = transcriptMatches;
    reorder();
}

void TranscriptionSortFilterProxy::setTranscriptMatches(const QSet<QUuid>& ids)
{
    transcriptMatches_ = ids;
    // Without a search text accepts never looks at the matches, so storing them is enough.
    if (!search_.isEmpty())
        reorder();
}

QModelIndex TranscriptionSortFilterProxy::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || column != 0 || size_t(row) >= shown_.size())
        return {};
    return createIndex(row, column);
}

QModelIndex TranscriptionSortFilterProxy::parent(const QModelIndex&) const { return {}; }

int TranscriptionSortFilterProxy::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(shown_.size()); }

int TranscriptionSortFilterProxy::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

bool TranscriptionSortFilterProxy::hasChildren(const QModelIndex& parent) const { return !parent.isValid() && !shown_.empty(); }

QModelIndex TranscriptionSortFilterProxy::mapToSource(const QModelIndex& proxyIndex) const
{
    // An index of another model could carry a row number that fits here, so the model is checked
    // as well as the range.
    if (!proxyIndex.isValid() || proxyIndex.model() != this || size_t(proxyIndex.row()) >= shown_.size())
        return {};
    return source_.index(shown_[size_t(proxyIndex.row())], proxyIndex.column());
}

QModelIndex TranscriptionSortFilterProxy::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.model() != &source_ || size_t(sourceIndex.row()) >= at_.size())
        return {};
    const int row = at_[size_t(sourceIndex.row())];
    // A source row that is filtered out has no place here and maps to an invalid index.
    return row < 0 ? QModelIndex() : createIndex(row, sourceIndex.column());
}

bool TranscriptionSortFilterProxy::accepts(int sourceRow) const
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

TranscriptionSortFilterProxy::Key TranscriptionSortFilterProxy::keyOf(int sourceRow) const
{
    const TranscriptionListModel::Row& r = source_.rowAt(sourceRow);
    Key k;
    k.createdAt = r.createdAt;
    k.id = r.id;
    k.row = sourceRow;
    switch (sortField_) {
    case LibrarySortField::meetingDate:
        // A double holds whole numbers exactly up to 2^53, far beyond any realistic count of
        // milliseconds, so no two dates fall together here.
        k.primary = double(r.meetingDate);
        break;
    case LibrarySortField::createdAt:
        k.primary = double(r.createdAt);
        break;
    case LibrarySortField::duration:
        k.primary = r.duration;
        break;
    case LibrarySortField::company:
        k.primary = companyRank(r.companyName);
        break;
    case LibrarySortField::status:
        // The array ends at TranscriptionStatus::failed, so that must stay the highest value of
        // the enum.
        k.primary = statusRanks_[size_t(r.status)];
        break;
    }
    return k;
}

bool TranscriptionSortFilterProxy::before(const Key& a, const Key& b) const
{
    // The direction turns only the primary key around. With equal dates, a record created at 200
    // comes before one created at 100 whether ascending or descending.
    if (const int order = threeWay(a.primary, b.primary))
        return ascending_ ? order < 0 : order > 0;
    if (a.createdAt != b.createdAt)
        return a.createdAt > b.createdAt;
    return compareIds(a.id, b.id) < 0;
}

void TranscriptionSortFilterProxy::rankStatusNames()
{
    std::array<QString, kStatusCount> names;
    for (size_t s = 0; s < kStatusCount; ++s)
        names[s] = TranscriptionStatuses::displayName(TranscriptionStatus(s));
    // A name's rank is the number of names that sort strictly before it: "b", "a", "c" get 1, 0,
    // 2. Names the collator holds equal get the same rank and fall through to the tie-breakers.
    for (size_t s = 0; s < kStatusCount; ++s)
        statusRanks_[s] = int(std::count_if(names.begin(), names.end(), [&](const QString& n) { return collator_.compare(n, names[s]) < 0; }));
}

namespace {
// Distinct names in collation order, names the collation holds equal sharing a rank.
QHash<QString, int> ranked(QStringList names, const QCollator& collator)
{
    // Sorting brings names of equal collation next to each other, so comparing neighbours is
    // enough below: "Acme", "acme", "Beta" get 0, 0, 1.
    std::sort(names.begin(), names.end(), [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    QHash<QString, int> ranks;
    int rank = 0;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0 && collator.compare(names[i - 1], names[i]) != 0)
            ++rank;
        ranks.insert(names[i], rank);
    }
    return ranks;
}
}

void TranscriptionSortFilterProxy::rankCompanyNames() const
{
    // Takes the names of all source rows, filtered out or not, so that a row that becomes visible
    // later finds its rank too.
    QSet<QString> names;
    for (int row = 0; row < source_.rowCount(); ++row)
        names.insert(source_.rowAt(row).companyName);
    companyRanks_ = ranked(QStringList(names.begin(), names.end()), collator_);
}

int TranscriptionSortFilterProxy::companyRank(const QString& name) const
{
    auto it = companyRanks_.constFind(name);
    if (it == companyRanks_.constEnd()) {
        // A name that came in with a change: rank them all again; the
        // others keep their order among themselves.
        rankCompanyNames();
        it = companyRanks_.constFind(name);
    }
    // A name that no source row carries ranks as 0.
    return it == companyRanks_.constEnd() ? 0 : it.value();
}

void TranscriptionSortFilterProxy::reorder()
{
    // With the same field and direction the running build is still worth showing, so it finishes
    // first. Otherwise its keys are of no use, because step and before read the current settings,
    // and it is replaced at once.
    if (build_ && build_->field == sortField_ && build_->ascending == ascending_) {
        build_->again = true;
        return;
    }
    // The reset flag is carried over, so isGathering stays true while nothing has been shown yet.
    startBuild(build_ && build_->fromReset);
}

void TranscriptionSortFilterProxy::newBuild(bool fromReset)
{
    build_ = std::make_unique<Build>();
    build_->fromReset = fromReset;
    build_->field = sortField_;
    build_->ascending = ascending_;
    // The row count is fixed here; rows appended later lie beyond it and are placed by install.
    build_->rows = source_.rowCount();
    build_->keys.reserve(size_t(build_->rows));
}

void TranscriptionSortFilterProxy::startBuild(bool fromReset)
{
    newBuild(fromReset);
    if (build_->rows < EntityListModel::stepsFromRows()) {
        // Without a time limit step runs through to the end, so its answer needs no look.
        step(false);
        install();
        return;
    }
    continueInSteps();
}

void TranscriptionSortFilterProxy::continueInSteps()
{
    // Announced once for a whole stretch of work: a build that replaces another, or follows it,
    // stays silent until the last one is installed.
    if (!std::exchange(announced_, true))
        emit orderingChanged();
    scheduleStep();
}

void TranscriptionSortFilterProxy::scheduleStep()
{
    // At most one timer is pending. If the build is replaced meanwhile, the waiting timer simply
    // carries on with the new one.
    if (std::exchange(stepQueued_, true))
        return;
    QTimer::singleShot(0, this, [this] {
        stepQueued_ = false;
        // The build may have been finished or dropped since the timer was set, as when the source
        // is reset to a small list.
        if (!build_)
            return;
        if (step(true))
            install();
        else
            scheduleStep();
    });
}

bool TranscriptionSortFilterProxy::step(bool inSteps)
{
    // Every cursor lives in the build, so a step that returns false can be called again and goes
    // on at the same item.
    Build& b = *build_;
    const Clock& clock = Clock::shared();
    const qint64 until = clock.monotonicMs() + kStepMs;
    int sinceLook = 0;
    const auto timeUp = [&](int every) {
        // Reading the clock is spread over many items. The count starts at 0 in each step, so some
        // items are handled before the first look and every step makes progress.
        if (!inSteps || ++sinceLook < every)
            return false;
        sinceLook = 0;
        return clock.monotonicMs() >= until;
    };
    const bool byCompany = sortField_ == LibrarySortField::company;
    if (b.phase == Build::Phase::gathering) {
        for (; b.next < size_t(b.rows); ++b.next) {
            // Left before the row is touched, so the next step begins with this very row.
            if (timeUp(kRowsBetweenLooks))
                return false;
            const int row = int(b.next);
            if (!accepts(row))
                continue;
            if (!byCompany) {
                b.keys.push_back(keyOf(row));
                continue;
            }
            // Ranked once all names are known: a look-up now, no collation.
            Key k;
            const TranscriptionListModel::Row& r = source_.rowAt(row);
            k.createdAt = r.createdAt;
            k.id = r.id;
            k.row = row;
            auto id = b.nameIds.constFind(r.companyName);
            if (id == b.nameIds.constEnd()) {
                id = b.nameIds.insert(r.companyName, int(b.names.size()));
                b.names.append(r.companyName);
            }
            // Holds the name's id for now, not its rank. Names coming as Beta, Acme, Beta get 0,
            // 1, 0, and the ranking phase turns these into 1, 0, 1.
            k.primary = id.value();
            b.keys.push_back(k);
        }
        b.phase = byCompany ? Build::Phase::ranking : Build::Phase::runs;
        b.next = 0;
        // Done in one go, outside the time limit; the work grows with the number of distinct
        // names, not of rows.
        if (byCompany)
            companyRanks_ = ranked(b.names, collator_);
    }
    if (b.phase == Build::Phase::ranking) {
        for (; b.next < b.keys.size(); ++b.next) {
            if (timeUp(kRowsBetweenLooks))
                return false;
            Key& k = b.keys[b.next];
            k.primary = companyRanks_.value(b.names[qsizetype(k.primary)]);
        }
        b.phase = Build::Phase::runs;
        b.next = 0;
    }
    const size_t n = b.keys.size();
    const auto less = [this](const Key& x, const Key& y) { return before(x, y); };
    if (b.phase == Build::Phase::runs) {
        for (; b.next < n; b.next += kRun) {
            // One turn handles a run of 16 keys, so the clock is read every 512 / 16 = 32 runs.
            if (timeUp(kMergesBetweenLooks / int(kRun)))
                return false;
            // Insertion: stable, and safe with any answer of "before".
            const size_t end = std::min(n, b.next + kRun);
            for (size_t x = b.next + 1; x < end; ++x)
                for (size_t y = x; y > b.next && less(b.keys[y], b.keys[y - 1]); --y)
                    std::swap(b.keys[y], b.keys[y - 1]);
        }
        b.phase = Build::Phase::merging;
        // The merge writes by index, so the buffer needs its full size beforehand.
        b.merged.resize(n);
        b.width = kRun;
        b.lo = b.i = b.k = 0;
        b.j = std::min(n, kRun);
    }
    // Each pass doubles the sorted width. For 40 keys, width 16 merges [0,16) with [16,32) and
    // copies [32,40); width 32 merges [0,32) with [32,40); at 64 the loop ends. Up to 16 keys need
    // no merge at all.
    while (b.width < n) {
        for (; b.lo < n;) {
            // Both bounds are cut at n, so the last pair may have a short right run or none; then
            // j is already at hi and the left run is copied through.
            const size_t mid = std::min(n, b.lo + b.width);
            const size_t hi = std::min(n, b.lo + 2 * b.width);
            for (; b.k < hi; ++b.k) {
                if (timeUp(kMergesBetweenLooks))
                    return false;
                // The left run's key first when the right one's is not before it.
                if (b.i < mid && (b.j >= hi || !less(b.keys[b.j], b.keys[b.i])))
                    b.merged[b.k] = b.keys[b.i++];
                else
                    b.merged[b.k] = b.keys[b.j++];
            }
            b.lo = hi;
            b.i = b.k = b.lo;
            b.j = std::min(n, b.lo + b.width);
        }
        // Only a complete pass is swapped in, so keys is a full list at every point where a step
        // may stop.
        std::swap(b.keys, b.merged);
        b.width *= 2;
        b.lo = b.i = b.k = 0;
        b.j = std::min(n, b.width);
    }
    b.order.reserve(n);
    for (const Key& k : b.keys)
        b.order.push_back(k.row);
    return true;
}

void TranscriptionSortFilterProxy::install()
{
    // The results are taken out and the build dropped before any signal goes out, so listeners
    // already see isOrdering as false and may start a new build.
    std::vector<int> order = std::move(build_->order);
    const std::vector<int> changed = std::move(build_->changed);
    const int gathered = build_->rows;
    const bool again = build_->again;
    build_.reset();
    emit layoutAboutToBeChanged();
    // Read after layoutAboutToBeChanged, because views may create persistent indexes in answer to
    // that signal.
    const QModelIndexList from = persistentIndexList();
    std::vector<int> sourceRows;
    sourceRows.reserve(size_t(from.size()));
    // Noted as source rows while the old shown_ still exists; they are the only link between the
    // old and the new order.
    for (const QModelIndex& i : from)
        sourceRows.push_back(i.row() >= 0 && size_t(i.row()) < shown_.size() ? shown_[size_t(i.row())] : -1);
    shown_ = std::move(order);
    // Sized to the source as it is now, which may have grown since the gathering; rows beyond it
    // stay at -1 until placed below.
    at_.assign(size_t(source_.rowCount()), -1);
    for (size_t p = 0; p < shown_.size(); ++p)
        at_[size_t(shown_[p])] = int(p);
    QModelIndexList to;
    to.reserve(from.size());
    for (qsizetype i = 0; i < from.size(); ++i) {
        const int source = sourceRows[size_t(i)];
        const int row = source >= 0 ? at_[size_t(source)] : -1;
        // Selections follow their meeting. If shown_ goes from {2, 0, 1} to {1, 2}, an index on
        // row 0 meant source row 2 and moves to row 1, while one on row 1 meant source row 0 and
        // becomes invalid.
        to.append(row >= 0 ? createIndex(row, from[i].column()) : QModelIndex());
    }
    changePersistentIndexList(from, to);
    emit layoutChanged();
    // What came or changed while the order was worked out.
    for (int row : changed)
        if (row < source_.rowCount())
            place(row);
    for (int row = gathered; row < source_.rowCount(); ++row)
        place(row);
    if (again)
        return startBuild(false);
    if (std::exchange(announced_, false))
        emit orderingChanged();
}

void TranscriptionSortFilterProxy::place(int sourceRow)
{
    // Must be taken before any change: it decides between inserting, moving and removing.
    const int current = at_[size_t(sourceRow)];
    if (!accepts(sourceRow)) {
        if (current >= 0)
            removeShown(current);
        return;
    }
    const Key key = keyOf(sourceRow);
    const int n = int(shown_.size());
    // Among the other rows shown: after every row that is not after it.
    const auto rowAt = [&](int q) { return shown_[size_t(current >= 0 && q >= current ? q + 1 : q)]; };
    int lo = 0, hi = current >= 0 ? n - 1 : n;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (before(key, keyOf(rowAt(mid))))
            hi = mid;
        else
            lo = mid + 1;
    }
    const int pos = lo;
    if (current < 0) {
        beginInsertRows({}, pos, pos);
        shown_.insert(shown_.begin() + pos, sourceRow);
        renumberFrom(pos);
        endInsertRows();
        return;
    }
    if (pos != current) {
        // Qt counts the target as it was before the move: from row 1 to final row 3 the target is
        // 4, from 3 to 1 it is 1. An unchanged position is kept out above, since Qt refuses such a
        // move.
        beginMoveRows({}, current, current, {}, pos > current ? pos + 1 : pos);
        // pos was found without this row, so after the erase it is the right place to insert.
        shown_.erase(shown_.begin() + current);
        shown_.insert(shown_.begin() + pos, sourceRow);
        // Rows before the smaller of the two positions kept their numbers.
        renumberFrom(std::min(pos, current));
        endMoveRows();
    }
    // Sent even when the row stays put, because its content may have changed without affecting the
    // order.
    const QModelIndex i = index(pos, 0);
    emit dataChanged(i, i);
}

void TranscriptionSortFilterProxy::removeShown(int proxyRow)
{
    beginRemoveRows({}, proxyRow, proxyRow);
    // Has to come before the erase, which takes away the link to the source row.
    at_[size_t(shown_[size_t(proxyRow)])] = -1;
    shown_.erase(shown_.begin() + proxyRow);
    renumberFrom(proxyRow);
    endRemoveRows();
}

void TranscriptionSortFilterProxy::renumberFrom(int proxyRow)
{
    // Shown rows before proxyRow did not shift, so their entries in at_ still hold.
    for (size_t p = size_t(proxyRow); p < shown_.size(); ++p)
        at_[size_t(shown_[p])] = int(p);
}

// Left open until sourceReset ends it, so the proxy counts as resetting for as long as its source
// does.
void TranscriptionSortFilterProxy::sourceAboutToBeReset() { beginResetModel(); }

void TranscriptionSortFilterProxy::sourceReset()
{
    // A build from before the reset refers to source rows that no longer mean the same.
    build_.reset();
    shown_.clear();
    at_.assign(size_t(source_.rowCount()), -1);
    companyRanks_.clear();
    // Gathering before anyone hears of the reset: the rows are not "none".
    newBuild(true);
    if (build_->rows < EntityListModel::stepsFromRows()) {
        // Small: ordered before anyone sees the rows.
        step(false);
        // Put in directly instead of through install, whose layout signals have no place inside a
        // model reset.
        shown_ = std::move(build_->order);
        build_.reset();
        for (size_t p = 0; p < shown_.size(); ++p)
            at_[size_t(shown_[p])] = int(p);
        endResetModel();
        // A large order announced before the reset ends here, so its listeners are told.
        if (std::exchange(announced_, false))
            emit orderingChanged();
        return;
    }
    endResetModel();
    continueInSteps();
}

void TranscriptionSortFilterProxy::sourceRowsAboutToBeRemoved(const QModelIndex&, int first, int last)
{
    std::vector<int> rows;
    // Runs while the source still holds the rows, so at_ still goes by the old numbers.
    for (int r = first; r <= last; ++r)
        if (at_[size_t(r)] >= 0)
            rows.push_back(at_[size_t(r)]);
    // Highest first: taking out shown row 7 leaves rows 3 and 2 where they were, so the remaining
    // numbers stay right.
    std::sort(rows.rbegin(), rows.rend());
    for (int p : rows)
        removeShown(p);
}

void TranscriptionSortFilterProxy::sourceRowsRemoved(const QModelIndex&, int first, int last)
{
    const int count = last - first + 1;
    at_.erase(at_.begin() + first, at_.begin() + last + 1);
    // The removed rows have already left shown_, so just those behind the gap move up: with source
    // rows 2 and 3 gone, 5 becomes 3.
    for (int& s : shown_)
        if (s > last)
            s -= count;
    // The rows it gathered are numbered otherwise now: it starts again.
    if (build_)
        startBuild(build_->fromReset);
}

void TranscriptionSortFilterProxy::sourceRowsInserted(const QModelIndex&, int first, int last)
{
    const int count = last - first + 1;
    // Renumbered before place runs, which reads source rows through shown_. With two rows inserted
    // at 1, the old source row 1 becomes 3.
    for (int& s : shown_)
        if (s >= first)
            s += count;
    at_.insert(at_.begin() + first, size_t(count), -1);
    // Rows put in among the gathered ones shift their numbers, so the build starts again. Rows
    // appended behind them disturb nothing and are picked up by install.
    if (build_ && first < build_->rows)
        startBuild(build_->fromReset);
    // Shown at once, and placed again once a new order is installed.
    for (int r = first; r <= last; ++r)
        place(r);
}

void TranscriptionSortFilterProxy::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
        // Its key may already be gathered with the old values, so the row is noted for install.
        // Later rows need no note, as install places them anyway.
        if (build_ && r < build_->rows)
            build_->changed.push_back(r);
        place(r);
    }
}
