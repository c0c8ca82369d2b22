#include "presentation/library/LibraryViewModel.h"

#include "app/AppState.h"
#include "app/analysis/MeetingSummaryService.h"
#include "core/SettingsKeys.h"
#include "core/LocalTimes.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Transcription.h"
#include "platform/AppLogger.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/ModelContext.h"
#include "presentation/TranscriptionListModel.h"
#include "presentation/TranscriptionSortFilterProxy.h"
#include "presentation/MainWindowViewModel.h"
#include "services/analysis/AnalysisCalls.h"
#include "services/cloud/CloudAuthService.h"
#include "services/store/DatabaseService.h"
#include "services/store/MeetingActionGate.h"
#include "services/store/ProcessedMarker.h"
#include "services/store/TranscriptSearch.h"

static constexpr auto kLogSource = "Halvora/LibraryViewModel";

LibraryViewModel::LibraryViewModel(ModelContext& context, AppState& appState, MainWindowViewModel& window, QObject* parent)
    : QObject(parent)
    , context_(context)
    , appState_(appState)
    , window_(window)
    , model_(std::make_unique<TranscriptionListModel>(context))
    , rows_(std::make_unique<TranscriptionSortFilterProxy>(*model_))
    , search_(new TranscriptSearch(context, this))
{
    const UserDefaults& defaults = UserDefaults::standard();
    sortFieldRaw_ = defaults.stringOr(SettingsKeys::librarySortField, QStringLiteral("meetingDate"));
    sortAscending_ = defaults.boolOr(SettingsKeys::librarySortAscending, false);
    statusFilterRaw_ = defaults.stringOr(SettingsKeys::libraryStatusFilter, QStringLiteral("all"));
    rows_->setSortField(sortField());
    rows_->setSortAscending(sortAscending_);
    rows_->setStatusFilter(statusFilter());

    connect(&debounce_, &ClockTimer::timeout, this, &LibraryViewModel::applySearch);
    // An answer belongs to its request: one for a text the search has left
    // behind shows nothing.
    connect(search_, &TranscriptSearch::found, this, [this](const QString& text, const QSet<QUuid>& ids) {
        if (text != debouncedSearch_)
            return;
        awaiting_ = false;
        showingProgress_.stop();
        soFar_.clear();
        rows_->setSearch(text, ids);
        setSearching(false);
    });
    connect(search_, &TranscriptSearch::foundSoFar, this, [this](const QString& text, const QSet<QUuid>& ids) {
        if (!awaiting_ || text != debouncedSearch_)
            return;
        soFar_ = ids;
        if (searching_)
            rows_->setSearch(text, ids);
    });
    connect(&showingProgress_, &ClockTimer::timeout, this, [this] {
        if (!awaiting_)
            return;
        rows_->setSearch(debouncedSearch_, soFar_);
        setSearching(true);
    });

    auto recheck = [this] { recheckContent(); };
    for (QAbstractItemModel* m : {static_cast<QAbstractItemModel*>(model_.get()), static_cast<QAbstractItemModel*>(rows_.get())}) {
        connect(m, &QAbstractItemModel::rowsInserted, this, recheck);
        connect(m, &QAbstractItemModel::rowsRemoved, this, recheck);
        connect(m, &QAbstractItemModel::modelReset, this, recheck);
        connect(m, &QAbstractItemModel::layoutChanged, this, recheck);
    }
    connect(model_.get(), &TranscriptionListModel::fillingChanged, this, recheck);
    connect(rows_.get(), &TranscriptionSortFilterProxy::orderingChanged, this, recheck);
    lastContent_ = content();

    // Whoever deletes the selected meeting, the detail column must not keep it.
    connect(&context.events<Transcription>(), &EntityEvents::removed, this, [this](PersistentModel* o) {
        if (window_.selectedTranscription().get() == o)
            window_.setSelectedTranscription(nullptr);
    });
    connect(&window_, &MainWindowViewModel::selectedTranscriptionChanged, this, &LibraryViewModel::selectionChanged);

    // The library shows, and its search may come any moment: the forms a
    // short search reads are fetched from the disk beside the user now,
    // not page by page when the first one is typed.
    if (DatabaseService::isStarted() && &DatabaseService::shared().modelContext() == &context)
        DatabaseService::shared().readSearchFormsAhead();
}

LibraryViewModel::~LibraryViewModel()
{
    // The proxy goes before the rows it sorts.
    rows_.reset();
}

void LibraryViewModel::setSortField(LibrarySortField field)
{
    sortFieldRaw_ = LibrarySortFields::rawValue(field);
    UserDefaults::standard().setString(SettingsKeys::librarySortField, sortFieldRaw_);
    rows_->setSortField(field);
    emit filtersChanged();
}

void LibraryViewModel::setSortAscending(bool ascending)
{
    sortAscending_ = ascending;
    UserDefaults::standard().setBool(SettingsKeys::librarySortAscending, ascending);
    rows_->setSortAscending(ascending);
    emit filtersChanged();
}

void LibraryViewModel::setStatusFilter(LibraryStatusFilter filter)
{
    statusFilterRaw_ = LibraryStatusFilters::rawValue(filter);
    UserDefaults::standard().setString(SettingsKeys::libraryStatusFilter, statusFilterRaw_);
    rows_->setStatusFilter(filter);
    emit filtersChanged();
}

void LibraryViewModel::setCustomerFilter(const std::optional<QUuid>& customerId)
{
    customerFilter_ = customerId;
    rows_->setCompanyFilter(customerId);
    emit filtersChanged();
}

bool LibraryViewModel::hasActiveFilter(const std::optional<QUuid>& customerFilter, const QString& statusFilterRaw)
{
    return customerFilter.has_value() || LibraryStatusFilters::fromRawValue(statusFilterRaw) != LibraryStatusFilter::all;
}

void LibraryViewModel::resetFilters()
{
    setCustomerFilter(std::nullopt);
    setStatusFilter(LibraryStatusFilter::all);
}

void LibraryViewModel::startAfresh()
{
    debounce_.stop();
    if (!searchText_.isEmpty()) {
        searchText_.clear();
        emit searchTextChanged();
    }
    // Without the wait of a typed change: the visit starts with every row.
    applySearch();
    if (customerFilter_)
        setCustomerFilter(std::nullopt);
}

void LibraryViewModel::setSearchText(const QString& text)
{
    if (text == searchText_)
        return;
    searchText_ = text;
    emit searchTextChanged();
    debounce_.start(searchDebounceMs, true);
}

void LibraryViewModel::applySearch()
{
    if (debouncedSearch_ == searchText_)
        return;
    debouncedSearch_ = searchText_;
    soFar_.clear();
    awaiting_ = !debouncedSearch_.isEmpty();
    // A search that has not answered shows what it found so far (the titles
    // that hold the text at once, then the transcripts' finds) and says that
    // it still searches: the earlier list would pass for its answer. Most
    // answer sooner, and the list narrows once; one already saying so
    // narrows to the new text at once. An empty search answers at once.
    if (awaiting_ && searching_)
        rows_->setSearch(debouncedSearch_, {});
    else if (awaiting_)
        showingProgress_.start(searchProgressAfterMs, true);
    else
        showingProgress_.stop();
    search_->search(debouncedSearch_);
    recheckContent();
}

void LibraryViewModel::setSearching(bool searching)
{
    if (searching != searching_) {
        searching_ = searching;
        emit searchingChanged();
    }
    recheckContent();
}

void LibraryViewModel::recheckContent()
{
    const Content now = content();
    if (now != lastContent_) {
        lastContent_ = now;
        emit contentChanged();
    }
}

LibraryViewModel::Content LibraryViewModel::contentFor(int storedCount, int shownCount)
{
    if (storedCount == 0)
        return Content::emptyLibrary;
    return shownCount == 0 ? Content::noMatch : Content::list;
}

LibraryViewModel::Content LibraryViewModel::content() const
{
    // Until the rows' first order is known, none shows: they are still being read.
    if (model_->isFilling() || rows_->isGathering())
        return Content::reading;
    const Content shown = contentFor(model_->rowCount(), rows_->rowCount());
    return shown == Content::noMatch && searching_ ? Content::searching : shown;
}

std::shared_ptr<Transcription> LibraryViewModel::selectedTranscription() const { return window_.selectedTranscription(); }

void LibraryViewModel::select(const std::shared_ptr<Transcription>& transcription) { window_.setSelectedTranscription(transcription); }

LibraryViewModel::DeletePrompt LibraryViewModel::deletePrompt(const QList<Transcription*>& items)
{
    DeletePrompt prompt;
    prompt.title = localized("Transkript löschen?");
    QStringList titles;
    std::optional<QString> atStake;
    for (const Transcription* t : items) {
        titles << t->title();
        prompt.ids << t->id();
        if (!atStake)
            atStake = MeetingActionGate::paidJobAtStake(*t);
    }
    prompt.message = L10n::deleteConfirm(titles.join(QStringLiteral(", ")));
    // A paid job that still runs goes with the meeting: the question says so.
    if (atStake)
        prompt.message += QStringLiteral("\n\n") + *atStake;
    return prompt;
}

std::optional<QString> LibraryViewModel::deleteRefusal(const QList<Transcription*>& items)
{
    for (const Transcription* t : items)
        if (const auto refusal = MeetingActionGate::refusalToRun(MeetingAction::remove, *t))
            return refusal;
    return std::nullopt;
}

void LibraryViewModel::performDelete(const QList<QUuid>& ids)
{
    QList<std::shared_ptr<Transcription>> items;
    for (const QUuid& id : ids)
        if (auto t = context_.find<Transcription>(id))
            items << std::move(t);
    appState_.deleteMeetings(context_, items);
}

void LibraryViewModel::triggerSummary(const QUuid& id)
{
    const auto t = context_.find<Transcription>(id);
    if (!t)
        return;
    // Before the meeting is marked: a refused call changes nothing.
    if (const auto refusal = MeetingActionGate::refusalToRun(MeetingAction::summary, *t))
        return appState_.tellRefusal(*refusal);
    // The one that runs would be charged twice.
    if (MeetingSummaryService::laufendeJobs().contains(id))
        return appState_.tellRefusal(localized("Die Zusammenfassung dieses Meetings wird gerade erstellt."));
    // The analysis it has stays until the new one is stored: a quit, a
    // failure or a lost answer leaves it standing beside the call's note.
    t->setIsSummaryInProgress(false);
    // Asked for by hand: an earlier answer that held nothing, or one that
    // never arrived, does not hold it back.
    t->setSummaryAnsweredEmpty(false);
    AnalysisCalls::forget(*t, AnalysisCalls::Kind::summary);
    t->setStatus(TranscriptionStatus::analyzing);
    QString error;
    if (!context_.save(&error))
        AppLogger::shared().error(QStringLiteral("Database save failed: %1").arg(error), kLogSource);
    MeetingSummaryService::regenerateSummary(id, context_, &appState_);
}

void LibraryViewModel::toggleProcessed(const QUuid& id)
{
    if (const auto t = context_.find<Transcription>(id))
        if (const auto refusal = ProcessedMarker::umschalten(*t, context_))
            appState_.tellRefusal(*refusal);
}

void LibraryViewModel::triggerSummaryIfNeeded(const QUuid& id)
{
    const auto t = context_.find<Transcription>(id);
    if (!t || !CloudAuthService::shared().isLoggedIn() || !t->summary().value_or(QString()).isEmpty() || t->isSummaryInProgress())
        return;
    MeetingSummaryService::performAutoSummary(id, context_, &appState_);
}

std::optional<QString> LibraryViewModel::editRefusal(const QUuid& id) const
{
    const auto t = context_.find<Transcription>(id);
    return t ? MeetingActionGate::now(MeetingAction::edit, *t).refusal : std::nullopt;
}

void LibraryViewModel::changeMeetingDate(const QUuid& id, const QDate& date)
{
    const auto t = context_.find<Transcription>(id);
    if (!t || !date.isValid())
        return;
    if (const auto refusal = MeetingActionGate::refusalToRun(MeetingAction::edit, *t))
        return appState_.tellRefusal(*refusal);
    // Only the day changes; the time of day stays.
    t->setMeetingDate(LocalTimes::onDay(t->meetingDate(), date));
    context_.save();
}
