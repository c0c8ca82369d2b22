/*
 * Lists stored participants for a searchable directory, optionally grouped under company headers,
 * and prepares their deletion. Entity events lead to reload(), which fetches everyone in order and
 * computes the name marks; rebuildRows() then applies search and grouping to that list without
 * fetching. The selection is kept as an id and looked up when needed, so it does not depend on
 * rows. Deleting takes two steps: a request returns the question together with a function, and the
 * removal happens when that function is called.
 */
#include "presentation/ParticipantDirectoryModel.h"

#include "core/TextRules.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/persistence/EntityEvents.h"
#include "platform/persistence/ModelContext.h"
#include "presentation/PersonNames.h"
#include "services/store/DemoModeService.h"

#include <QPointer>

#include <algorithm>

ParticipantDirectoryModel::ParticipantDirectoryModel(ModelContext& context, QObject* parent)
    : QAbstractListModel(parent)
    , context_(context)
{
    // Companies are watched as well, since their names appear in the rows; a change to either kind
    // rebuilds the whole list.
    for (EntityEvents* events : {&context.events<StoredParticipant>(), &context.events<Customer>()}) {
        connect(events, &EntityEvents::inserted, this, &ParticipantDirectoryModel::reload);
        connect(events, &EntityEvents::removed, this, &ParticipantDirectoryModel::reload);
        connect(events, &EntityEvents::objectChanged, this, &ParticipantDirectoryModel::reload);
    }
    reload();
}

int ParticipantDirectoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ParticipantDirectoryModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = rows_[index.row()];
    switch (role) {
    // A row without a participant is a header; this is the only thing that tells the two kinds
    // apart.
    case IsHeaderRole: return row.participant == nullptr;
    case TitleRole: return row.header;
    case IdRole: return row.participant ? QVariant(row.participant->id()) : QVariant();
    default: break;
    }
    // Header rows end here, so the roles below can rely on a participant.
    StoredParticipant* p = row.participant;
    if (!p)
        return role == Qt::DisplayRole ? QVariant(row.header) : QVariant();
    switch (role) {
    case Qt::DisplayRole: {
        // Demo mode substitutes the name, initials and company by id; the counts stay real.
        if (isDemoMode_)
            return DemoModeService::personName(p->id());
        // A namesake's company already shows in the row's line below.
        const QString mark = marks_.value(p->id());
        const Customer* c = p->customer();
        return c && mark == TextRules::trimWhitespaceAndNewlines(c->name()) ? p->name() : PersonNames::withMark(p->name(), mark);
    }
    case InitialsRole: return isDemoMode_ ? DemoModeService::initials(p->id()) : p->initials();
    case CompanyRole: {
        const Customer* c = p->customer();
        return !c ? QString() : isDemoMode_ ? DemoModeService::companyName(c->id()) : c->name();
    }
    case AdditionalCountRole: {
        // Only companies that still exist: a library of an earlier version
        // kept the ids of deleted ones.
        const QList<QUuid> ids = p->additionalCustomerIDs();
        return int(std::count_if(ids.cbegin(), ids.cend(), [this](const QUuid& id) { return context_.find<Customer>(id) != nullptr; }));
    }
    case UsageCountRole: return p->usageCount();
    default: return {};
    }
}

Qt::ItemFlags ParticipantDirectoryModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Headers stay enabled but cannot be selected.
    if (!rows_[index.row()].participant)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// Filters anew on each call and contains no headers, so its positions match the rows only while
// grouping is off.
QList<StoredParticipant*> ParticipantDirectoryModel::filteredParticipants() const
{
    return ParticipantDirectoryRules::filtered(all_, searchText_);
}

StoredParticipant* ParticipantDirectoryModel::participantAt(int row) const
{
    // Null for a header as well as for a row outside the list.
    return row >= 0 && row < rows_.size() ? rows_[row].participant : nullptr;
}

int ParticipantDirectoryModel::rowOf(const QUuid& id) const
{
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].participant && rows_[i].participant->id() == id)
            return i;
    return -1;
}

void ParticipantDirectoryModel::setSearchText(const QString& text)
{
    if (text == searchText_)
        return;
    searchText_ = text;
    rebuildRows();
    emit stateChanged();
}

void ParticipantDirectoryModel::setGroupByCustomer(bool grouped)
{
    if (grouped == groupByCustomer_)
        return;
    groupByCustomer_ = grouped;
    rebuildRows();
    emit stateChanged();
}

void ParticipantDirectoryModel::setShowDetail(bool shown)
{
    if (shown == showDetail_)
        return;
    showDetail_ = shown;
    emit stateChanged();
}

void ParticipantDirectoryModel::setDemoMode(bool on)
{
    if (on == isDemoMode_)
        return;
    isDemoMode_ = on;
    // Demo mode changes texts but not which rows exist, so a repaint is enough and no reset is
    // needed. An empty list has no last index to report.
    if (!rows_.isEmpty())
        emit dataChanged(index(0), index(int(rows_.size()) - 1));
}

StoredParticipant* ParticipantDirectoryModel::selectedParticipant() const
{
    // Null when nothing is selected or when the selected person no longer exists.
    return selectedId_.isNull() ? nullptr : context_.find<StoredParticipant>(selectedId_).get();
}

void ParticipantDirectoryModel::setSelectedParticipant(const QUuid& id)
{
    if (id == selectedId_)
        return;
    selectedId_ = id;
    emit selectionChanged();
}

// Positions count in filteredParticipants(), not in the rows with headers. They are sorted so that
// the question names people in list order, and those out of range are skipped: {4, 1} with three
// people shown asks about position 1 only.
std::optional<ParticipantDirectoryModel::PendingDelete> ParticipantDirectoryModel::deleteRequest(
    const QList<int>& positions)
{
    QList<int> sorted = positions;
    std::sort(sorted.begin(), sorted.end());
    const QList<StoredParticipant*> shown = filteredParticipants();
    QList<QUuid> ids;
    QStringList names;
    QList<const StoredParticipant*> people;
    for (int i : sorted) {
        if (i < 0 || i >= shown.size())
            continue;
        ids.append(shown[i]->id());
        names.append(shown[i]->name());
        people.append(shown[i]);
    }
    if (ids.isEmpty())
        return std::nullopt;
    QPointer<ParticipantDirectoryModel> self(this);
    // The function holds ids instead of pointers, because people may vanish and the list may be
    // rebuilt before the answer comes. The guarded pointer makes it do nothing once the model is
    // gone.
    return PendingDelete {ParticipantDirectoryRules::deleteTitle(names), ParticipantDirectoryRules::deleteMessage(people),
        [self, ids] {
                              if (!self)
                                  return;
                              for (const QUuid& id : ids) {
                                  // The selection is released before the removal, so its listeners
                                  // can react while the person still exists.
                                  if (self->selectedId_ == id)
                                      self->setSelectedParticipant({});
                                  self->deletePerson(id);
                              }
                          }};
}

// Needs a participant that is not null; its id and name are read at once, so the returned function
// does not depend on the pointer.
ParticipantDirectoryModel::PendingDelete ParticipantDirectoryModel::deleteRequest(StoredParticipant* participant)
{
    const QUuid id = participant->id();
    QPointer<ParticipantDirectoryModel> self(this);
    return {ParticipantDirectoryRules::deleteTitle({participant->name()}), ParticipantDirectoryRules::deleteMessage({participant}),
        [self, id] {
                if (!self)
                    return;
                self->setSelectedParticipant({});
                self->deletePerson(id);
            }};
}

// Builds the question when the rows have been read, not when it is requested, so it reflects the
// data at that time; if `make` returns nothing, nobody is asked. True means that there was no need
// to wait.
bool ParticipantDirectoryModel::whenMeetingsRead(QObject* receiver, std::function<std::optional<PendingDelete>()> make,
    std::function<void(const PendingDelete&)> ask)
{
    const QPointer<ParticipantDirectoryModel> self(this);
    const bool now = context_.whenRowsRead(receiver, [self, make, ask] {
        if (!self)
            return;
        // Listeners hear only of the first wait and the last: two waiting requests take the count
        // 0, 1, 2, 1, 0 and signal at the first and last step. A callback run at once finds 0 and
        // leaves the count alone.
        if (self->waitingAsks_ > 0 && --self->waitingAsks_ == 0)
            emit self->stateChanged();
        if (const std::optional<PendingDelete> pending = make())
            ask(*pending);
    });
    if (!now && waitingAsks_++ == 0)
        emit stateChanged();
    return now;
}

void ParticipantDirectoryModel::deletePerson(const QUuid& id)
{
    auto p = context_.find<StoredParticipant>(id);
    // The person may have been removed between question and answer; that ends quietly.
    if (!p)
        return;
    // The meetings that named the person show the speaker's label from now
    // on, in the stored transcript as in the window, as the question said.
    const QList<Transcription*> named = p->namedInTranscriptions();
    // The meetings are collected and the key terms withdrawn while the person is still stored. The
    // transcripts are refreshed after the removal, as before it they could still find the name.
    p->leaveCompanyKeyTerms();
    context_.remove(p.get());
    for (Transcription* t : named)
        t->refreshFormattedTranscript();
}

void ParticipantDirectoryModel::reload()
{
    all_.clear();
    for (const auto& p : context_.fetch<StoredParticipant>({}, &ParticipantDirectoryRules::listLess))
        all_.append(p.get());
    // Computed from everyone, not from the search result, so a mark does not come and go while the
    // user types. It must precede rebuildRows(), because views read the names as soon as the reset
    // ends.
    marks_ = PersonNames::marks(all_);
    rebuildRows();
    emit stateChanged();
}

void ParticipantDirectoryModel::rebuildRows()
{
    // The reset covers clearing and refilling, as every row number can change when headers or
    // matches come and go.
    beginResetModel();
    rows_.clear();
    const QList<StoredParticipant*> shown = filteredParticipants();
    if (groupByCustomer_) {
        for (const auto& group : ParticipantDirectoryRules::grouped(shown, localized("Kein Unternehmen"))) {
            // Two groups with two people and one person give five rows, with headers at 0 and 3.
            rows_.append({group.first, nullptr});
            for (StoredParticipant* p : group.second)
                rows_.append({QString(), p});
        }
    } else {
        for (StoredParticipant* p : shown)
            rows_.append({QString(), p});
    }
    endResetModel();
}
