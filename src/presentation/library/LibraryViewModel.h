#pragma once

#include "platform/Clock.h"
#include "presentation/LibrarySortField.h"
#include "presentation/LibraryStatusFilter.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

class AppState;
class MainWindowViewModel;
class ModelContext;
class TranscriptSearch;
class Transcription;
class TranscriptionListModel;
class TranscriptionSortFilterProxy;

// The library's state: its rows narrowed by company, status and a debounced
// search, ordered by one of five fields; the sort and the status filter are
// settings that survive restarts, the company filter and the search are not.
// It deletes after a confirmation the screen asks for and restarts analyses;
// its selection is the main window's, which the detail column shows.
class LibraryViewModel : public QObject {
    Q_OBJECT
public:
    // reading: the meetings are still being read or gathered; the list
    // fills in when they are. searching: a search has found nothing yet
    // and has not answered.
    enum class Content { reading, emptyLibrary, searching, noMatch, list };

    // A deletion the screen asks the user to confirm.
    struct DeletePrompt {
        QString title;
        QString message;
        QList<QUuid> ids;
    };

    LibraryViewModel(ModelContext& context, AppState& appState, MainWindowViewModel& window, QObject* parent = nullptr);
    ~LibraryViewModel() override;

    TranscriptionListModel& model() const { return *model_; }
    TranscriptionSortFilterProxy& rows() const { return *rows_; }
    AppState& appState() const { return appState_; }
    MainWindowViewModel& window() const { return window_; }
    ModelContext& context() const { return context_; }

    LibrarySortField sortField() const { return LibrarySortFields::fromRawValue(sortFieldRaw_); }
    void setSortField(LibrarySortField field);
    bool sortAscending() const { return sortAscending_; }
    void setSortAscending(bool ascending);
    // The stored text as read: one that names no case reads as "all" and is
    // kept until the user chooses.
    QString statusFilterRaw() const { return statusFilterRaw_; }
    LibraryStatusFilter statusFilter() const { return LibraryStatusFilters::fromRawValue(statusFilterRaw_); }
    void setStatusFilter(LibraryStatusFilter filter);
    std::optional<QUuid> customerFilter() const { return customerFilter_; }
    void setCustomerFilter(const std::optional<QUuid>& customerId);
    // A company or a status other than "all"; the search does not count.
    bool hasActiveFilter() const { return hasActiveFilter(customerFilter_, statusFilterRaw_); }
    static bool hasActiveFilter(const std::optional<QUuid>& customerFilter, const QString& statusFilterRaw);
    // "Filter zurücksetzen": company and status back to all, the search stays.
    void resetFilters();
    // A new visit of the library: no search and no company chosen, at once,
    // as a screen made anew would start; the sort and the status filter are
    // settings and stay.
    void startAfresh();

    QString searchText() const { return searchText_; }
    // Takes effect 280 ms after the last change.
    void setSearchText(const QString& text);
    QString debouncedSearch() const { return debouncedSearch_; }
    // The search under way has not answered within searchProgressAfterMs:
    // the rows are what it found so far (the titles that hold the text, then
    // the transcripts as they are read), not its result.
    bool isSearching() const { return searching_; }
    static constexpr qint64 searchProgressAfterMs = 400;
    static constexpr qint64 searchDebounceMs = 280;

    Content content() const;
    static Content contentFor(int storedCount, int shownCount);

    std::shared_ptr<Transcription> selectedTranscription() const;
    void select(const std::shared_ptr<Transcription>& transcription);

    // The confirmation for deleting these meetings, in the order given; every
    // title stands in the one message.
    static DeletePrompt deletePrompt(const QList<Transcription*>& items);
    // Why these meetings may not be deleted now (see MeetingActionGate);
    // nothing when they may.
    static std::optional<QString> deleteRefusal(const QList<Transcription*>& items);
    // Stops whatever the pipeline does for each meeting, deletes them and
    // saves once; a deleted selection is cleared. Refused as a whole, with
    // the reason told, when the gate refuses any of them.
    void performDelete(const QList<QUuid>& ids);

    // Clears the analysis and asks for a new one. When the summary call fails,
    // the earlier summary, key topics and keywords return. Refused, with the
    // reason told and nothing cleared, when the gate refuses it.
    void triggerSummary(const QUuid& id);
    // The processed mark on or off; refused, with the reason told, while the
    // library saves nothing.
    void toggleProcessed(const QUuid& id);
    // After a meeting became a workshop: a summary for a signed-in user when
    // there is none and none is being made.
    void triggerSummaryIfNeeded(const QUuid& id);
    // The date popover's "Speichern".
    void changeMeetingDate(const QUuid& id, const QDate& date);
    // Why the meeting's values cannot be changed now (the gate's edit).
    std::optional<QString> editRefusal(const QUuid& id) const;

signals:
    void filtersChanged();
    void contentChanged();
    void searchTextChanged();
    void searchingChanged();
    void selectionChanged();

private:
    void applySearch();
    void recheckContent();
    void setSearching(bool searching);

    ModelContext& context_;
    AppState& appState_;
    MainWindowViewModel& window_;
    std::unique_ptr<TranscriptionListModel> model_;
    std::unique_ptr<TranscriptionSortFilterProxy> rows_;
    TranscriptSearch* search_ = nullptr;
    ClockTimer debounce_;
    QString sortFieldRaw_;
    bool sortAscending_ = false;
    QString statusFilterRaw_;
    std::optional<QUuid> customerFilter_;
    QString searchText_;
    QString debouncedSearch_;
    // A search was asked for and has not answered.
    bool awaiting_ = false;
    bool searching_ = false;
    QSet<QUuid> soFar_;
    ClockTimer showingProgress_;
    Content lastContent_ = Content::list;
};
