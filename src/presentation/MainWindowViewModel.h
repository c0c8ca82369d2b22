#pragma once

#include "app/SidebarSection.h"
#include "models/Meeting.h"
#include "models/Participant.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

class AppState;
class Transcription;

// The main window's own state: which section is shown, which transcription
// the library has selected, and the turning of the requests other parts of the
// program publish on AppState into navigation. Every request it acts on is set
// back to its empty value, so the same request can be made again.
class MainWindowViewModel : public QObject {
    Q_OBJECT
public:
    explicit MainWindowViewModel(AppState& state, QObject* parent = nullptr);
    ~MainWindowViewModel() override;

    AppState& appState() const { return state_; }

    // Nothing selected shows the "no selection" placeholder.
    const std::optional<SidebarSection>& selectedSection() const { return selectedSection_; }
    void setSelectedSection(const std::optional<SidebarSection>& section);
    // Kept when the section changes: back in the library the same transcription shows again.
    const std::shared_ptr<Transcription>& selectedTranscription() const { return selectedTranscription_; }
    void setSelectedTranscription(const std::shared_ptr<Transcription>& transcription);

    bool showDetailColumn() const;
    static bool showDetailColumn(const std::optional<SidebarSection>& section, bool hasSelection);

    // One-shot requests of the sidebar and the library; the window acts on
    // each signal once.
    void requestRecorder() { emit recorderRequested(); }
    void requestImportFilePicker() { emit importFilePickerRequested(); }
    void requestVoiceMemoPicker() { emit voiceMemoPickerRequested(); }

    // A section requested while the window was closed lands when it is shown.
    void windowShown();

    // A quiet line about the library's file: the search index being filled
    // (with its share done) or the file being damaged; empty otherwise.
    const QString& storeStatus() const { return storeStatus_; }

    // The error banner's two buttons.
    void retryErrorNotice();
    void closeErrorNotice();

    // Voice Memos chosen for import, still waiting, in the user's order.
    const QStringList& voiceMemoImportQueue() const { return vmImportQueue_; }
    // Takes the next waiting recording off the queue.
    std::optional<QString> takeNextVoiceMemo();

    // Calendar attendees offered to the save sheet: the chosen meeting's,
    // else the running meeting's, else those of the meeting that ended last
    // among the ones that started and ended at most half an hour ago.
    std::optional<QList<Participant>> recordCalendarParticipants() const;
    static std::optional<QList<Participant>> recordCalendarParticipants(const std::optional<Meeting>& selectedMeeting,
        const std::optional<Meeting>& currentMeeting, const QList<Meeting>& upcomingMeetings, const QDateTime& now);

    static constexpr qint64 toastDurationMs = 2000;
    static constexpr qint64 navigationSelectDelayMs = 100;
    static constexpr qint64 recentMeetingGraceSeconds = 1800;

signals:
    void selectedSectionChanged();
    void selectedTranscriptionChanged();
    void showDetailColumnChanged();
    void recorderRequested();
    void importFilePickerRequested();
    void voiceMemoPickerRequested();
    void voiceMemoImportQueueChanged();
    // A new choice of Voice Memos replaced the queue.
    void voiceMemosQueued();
    void storeStatusChanged();
    // The error banner's retry of a meeting's transcription waits for the
    // answer to the gate's question about the job that may still run.
    void keptJobQuestionRequested(const std::shared_ptr<Transcription>& meeting);

private:
    void takePendingSection();
    void takeNavigationRequest();
    void takeVoiceMemoRequest();
    void restartToastTimer();
    void updateDetailColumn(bool before);
    void setStoreStatus(const QString& text);

    AppState& state_;
    QString storeStatus_;
    std::optional<SidebarSection> selectedSection_ = SidebarSection::welcome;
    std::shared_ptr<Transcription> selectedTranscription_;
    QStringList vmImportQueue_;
    Clock::TimerId toastTimer_ = 0;
};
