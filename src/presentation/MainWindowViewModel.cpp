/*
 * Turns requests and messages published on AppState into window state and signals. A change signal
 * leads to a take method, which reads the request, empties it on AppState and then updates the
 * section, the selection or the import queue. Toasts and delayed selections run on the shared
 * clock, and the store's progress and damage signals become one status line. The participant
 * choice at the end stands apart: it only reads the calendar and the selected meeting.
 */
#include "presentation/MainWindowViewModel.h"

#include "app/AppState.h"
#include "localization/LocalizationService.h"
#include "services/calendar/CalendarService.h"
#include "services/store/DatabaseService.h"
#include "services/store/MeetingActionGate.h"
#include "services/store/MeetingReadGate.h"

#include <QPointer>

MainWindowViewModel::MainWindowViewModel(AppState& state, QObject* parent)
    : QObject(parent)
    , state_(state)
{
    connect(&state_, &AppState::pendingSidebarSectionChanged, this, &MainWindowViewModel::takePendingSection);
    connect(&state_, &AppState::navigateToTranscriptionChanged, this, &MainWindowViewModel::takeNavigationRequest);
    connect(&state_, &AppState::selectedVoiceMemoURLsChanged, this, &MainWindowViewModel::takeVoiceMemoRequest);
    connect(&state_, &AppState::flashToastMessageChanged, this, &MainWindowViewModel::restartToastTimer);
    // A toast already up when the window opens still goes away on time.
    if (state_.flashToastMessage())
        restartToastTimer();
    if (DatabaseService::isStarted()) {
        DatabaseService& store = DatabaseService::shared();
        connect(&store, &DatabaseService::textIndexProgress, this, [this](qint64 indexed, qint64 rows) {
            // Once writing has stopped, the stop message stays: later index progress may neither
            // replace nor clear it.
            if (DatabaseService::shared().writesStopped())
                return;
            if (indexed >= rows) {
                setStoreStatus(QString());
                return;
            }
            // Integer division rounds down, so 1999 of 2000 rows shows 99 and 500 of 2000 shows
            // 25; the finished state never gets here, it clears the line above.
            const int percent = int(std::min<qint64>(99, indexed * 100 / std::max<qint64>(rows, 1)));
            setStoreStatus(localized("Suchindex wird aufgebaut: %@ %").replace(QStringLiteral("%@"), QString::number(percent)));
        });
        const auto showStop = [this] {
            const bool unread = MeetingReadGate::failure() == MeetingReadGate::Failure::failedRead;
            setStoreStatus(unread ? localized("Bibliothek nicht vollständig gelesen – nichts wird mehr gespeichert")
                                  : localized("Bibliothek beschädigt – nichts wird mehr gespeichert"));
        };
        connect(&store, &DatabaseService::storeDamaged, this, showStop);
        // A stop from before this connection was made would otherwise not show.
        if (store.writesStopped())
            showStop();
    }
}

void MainWindowViewModel::setStoreStatus(const QString& text)
{
    if (storeStatus_ == text)
        return;
    storeStatus_ = text;
    emit storeStatusChanged();
}

// The toast callback uses this object, so it is cancelled here. The message itself stays on
// AppState, where the constructor of the next view model picks it up.
MainWindowViewModel::~MainWindowViewModel()
{
    if (toastTimer_)
        Clock::shared().cancel(toastTimer_);
}

void MainWindowViewModel::setSelectedSection(const std::optional<SidebarSection>& section)
{
    if (selectedSection_ == section)
        return;
    // Taken before the change, because updateDetailColumn() can only tell a switch by comparing
    // the old visibility with the new one. Listeners hear of the section first and of the column
    // second.
    const bool before = showDetailColumn();
    selectedSection_ = section;
    emit selectedSectionChanged();
    updateDetailColumn(before);
}

void MainWindowViewModel::setSelectedTranscription(const std::shared_ptr<Transcription>& transcription)
{
    // Compares pointers, not contents: another object for the same transcription counts as a new
    // selection.
    if (selectedTranscription_ == transcription)
        return;
    const bool before = showDetailColumn();
    selectedTranscription_ = transcription;
    emit selectedTranscriptionChanged();
    updateDetailColumn(before);
}

bool MainWindowViewModel::showDetailColumn() const
{
    return showDetailColumn(selectedSection_, selectedTranscription_ != nullptr);
}

bool MainWindowViewModel::showDetailColumn(const std::optional<SidebarSection>& section, bool hasSelection)
{
    // An empty section never equals library, so no selected section also means no detail column.
    return section == SidebarSection::library && hasSelection;
}

void MainWindowViewModel::updateDetailColumn(bool before)
{
    if (before != showDetailColumn())
        emit showDetailColumnChanged();
}

void MainWindowViewModel::windowShown()
{
    takePendingSection();
}

// Runs on the change signal and again from windowShown(). The empty check makes the second call
// harmless, and also ends the call that emptying the request may trigger.
void MainWindowViewModel::takePendingSection()
{
    const std::optional<SidebarSection> section = state_.pendingSidebarSection();
    if (!section)
        return;
    setSelectedSection(section);
    state_.setPendingSidebarSection(std::nullopt);
}

void MainWindowViewModel::takeNavigationRequest()
{
    const std::shared_ptr<Transcription> target = state_.navigateToTranscription();
    if (!target)
        return;
    // The local pointer keeps the transcription alive after the request is emptied, and the
    // timer's copy does so until the selection is made.
    state_.setNavigateToTranscription(nullptr);
    setSelectedSection(SidebarSection::library);
    // The library list is built for the new section first; the selection
    // follows once it is there.
    Clock::shared().singleShot(navigationSelectDelayMs, this, [this, target] { setSelectedTranscription(target); });
}

void MainWindowViewModel::takeVoiceMemoRequest()
{
    const QStringList urls = state_.selectedVoiceMemoURLs();
    if (urls.isEmpty())
        return;
    // A new choice replaces whatever an earlier one left waiting.
    vmImportQueue_ = urls;
    // Emptied only after the queue holds the new choice; the empty check above keeps this reset
    // from wiping the queue.
    state_.setSelectedVoiceMemoURLs({});
    emit voiceMemoImportQueueChanged();
    emit voiceMemosQueued();
}

std::optional<QString> MainWindowViewModel::takeNextVoiceMemo()
{
    // takeFirst() needs a non-empty list, so the end of the queue is reported as no value.
    if (vmImportQueue_.isEmpty())
        return std::nullopt;
    const QString next = vmImportQueue_.takeFirst();
    emit voiceMemoImportQueueChanged();
    return next;
}

void MainWindowViewModel::restartToastTimer()
{
    // Every new text gets its own full time; the timer of a replaced text
    // must not clear its successor.
    if (toastTimer_) {
        Clock::shared().cancel(toastTimer_);
        toastTimer_ = 0;
    }
    // A message that was cleared needs no timer; the old one is already cancelled at this point.
    if (!state_.flashToastMessage())
        return;
    toastTimer_ = Clock::shared().singleShot(toastDurationMs, this, [this] {
        // The id is dropped before the message is cleared, since clearing can lead back into
        // restartToastTimer(), which would cancel a timer that has already fired.
        toastTimer_ = 0;
        state_.setFlashToastMessage(std::nullopt);
    });
}

void MainWindowViewModel::retryErrorNotice()
{
    // A copy, so the retry function and the meeting reference outlive the clearing of the notice
    // below.
    const std::optional<ErrorNotice> notice = state_.errorNotice();
    if (!notice)
        return;
    // Hidden before the retry runs, so a second click cannot run it again;
    // a notice the retry itself presents stays up.
    state_.setErrorNotice(std::nullopt);
    // When the gate has a question, the signal takes the place of the retry, which does not run
    // here. A meeting that no longer exists skips the gate and goes on to the plain retry.
    if (notice->retryTranscribes)
        if (const std::shared_ptr<Transcription> meeting = notice->transcription.lock())
            if (MeetingActionGate::now(MeetingAction::transcribe, *meeting).question)
                return emit keptJobQuestionRequested(meeting);
    if (notice->retry)
        notice->retry();
}

void MainWindowViewModel::closeErrorNotice()
{
    state_.setErrorNotice(std::nullopt);
}

std::optional<QList<Participant>> MainWindowViewModel::recordCalendarParticipants() const
{
    const CalendarService& calendar = state_.calendarService();
    return recordCalendarParticipants(state_.selectedMeeting(), calendar.currentMeeting(), calendar.upcomingMeetings(),
        Clock::shared().now());
}

// Takes the time as a parameter, so the result depends on the arguments alone. A selected meeting
// wins even with an empty participant list; no value means that no meeting fits at all.
std::optional<QList<Participant>> MainWindowViewModel::recordCalendarParticipants(const std::optional<Meeting>& selectedMeeting,
    const std::optional<Meeting>& currentMeeting, const QList<Meeting>& upcomingMeetings, const QDateTime& now)
{
    if (selectedMeeting)
        return selectedMeeting->participants();
    // The current meeting is checked against the time again, so one that is over by now falls
    // through to the search below.
    if (currentMeeting && currentMeeting->startDate() <= now && now <= currentMeeting->endDate())
        return currentMeeting->participants();
    const Meeting* best = nullptr;
    for (const Meeting& m : upcomingMeetings) {
        if (m.startDate() > now)
            continue;
        const bool running = m.endDate() >= now;
        // With now at 10:00, an end at 9:30 still counts and one at 9:29 does not. Of two that
        // ended at 9:40 and 9:50 the second wins, and a running meeting that ends later than now
        // beats both.
        const bool recentlyEnded = m.endDate().msecsTo(now) <= recentMeetingGraceSeconds * 1000;
        if (!running && !recentlyEnded)
            continue;
        // Ties keep the earlier meeting of the list.
        if (!best || m.endDate() > best->endDate())
            best = &m;
    }
    if (!best)
        return std::nullopt;
    return best->participants();
}
