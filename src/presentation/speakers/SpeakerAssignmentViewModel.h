#pragma once

#include "models/Utterance.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

class AppState;
class SpeakerMapping;
class StoredParticipant;
class Transcription;

// The whole state of the speaker-assignment window for one meeting: the
// working assignment of speaker labels to people, the people offered, context
// mode and presence, the keynote's main speaker and audience, the undo of the
// last clear, and saving through the speaker confirmation. Every change stays
// here until the user confirms. Main thread only.
class SpeakerAssignmentViewModel : public QObject {
    Q_OBJECT
public:
    using PersonRef = std::shared_ptr<StoredParticipant>;
    // Label -> person. A key holding null is a label kept without a person,
    // which only the dirty check tells apart from a missing key.
    using Mappings = QMap<QString, PersonRef>;
    using People = QList<StoredParticipant*>;

    struct SpeakerGroup {
        QString id;
        QStringList labels;
        PersonRef participant;
        int speakingPercentage = 0;
    };

    static constexpr qint64 undoNoticeMs = 5000;
    static constexpr int promptMatchLimit = 8;
    static constexpr int shortcutCount = 9;

    // ---- rules ------------------------------------------------------------
    // Whole percent of speaking time per label (truncated); empty when the
    // total time is not positive. Malformed times never give more than 100 or
    // less than 0.
    static QHash<QString, int> speakingPercentages(const QList<Utterance>& utterances, const QStringList& labels);
    // The label with the largest share, the first in label order on a tie.
    static std::optional<QString> largestShareLabel(const QStringList& labels, const QHash<QString, int>& percentages);
    static QList<SpeakerGroup> groupSpeakers(const QStringList& labels, const Mappings& mappings,
        const QSet<QString>& ungroupedLabels, const QHash<QString, int>& percentages);
    // Label -> person id, keys included; a missing key differs from a key without a person.
    static bool sameAssignment(const Mappings& a, const Mappings& b);
    // The people of the meeting's companies, superusers and the meeting's own
    // people (those it was set up with, whatever their company); everybody when
    // there is no company or showAll is on. The meeting's people first when there are any.
    static People filteredParticipants(const People& all, const QSet<QUuid>& customerIDs, bool showAll,
        const QSet<QUuid>& meetingPeople);
    static People searchFiltered(const People& list, const QString& searchText);
    // Position 0..8 of the person in the list, else none.
    static std::optional<int> shortcutIndex(const People& list, const StoredParticipant& person);
    static People promptSearchMatches(const People& all, const QString& typed);
    // The person id a drop carries: the first item in the UUID text form, else none.
    static std::optional<QUuid> droppedParticipantID(const QStringList& items);
    // The stored person a drop names, or null.
    static StoredParticipant* droppedParticipant(const QStringList& items);
    static QString headerTitle(int initialAutoMappedCount);
    static QString customerNamesText(const QStringList& names);

    SpeakerAssignmentViewModel(AppState& appState, std::shared_ptr<Transcription> transcription, QObject* parent = nullptr);
    ~SpeakerAssignmentViewModel() override;

    // The opening sequence; run each time the window shows the meeting.
    void open();

    // ---- state --------------------------------------------------------------
    Transcription& transcription() const { return *transcription_; }
    const std::shared_ptr<Transcription>& transcriptionRef() const { return transcription_; }
    const Mappings& mappings() const { return mappings_; }
    const Mappings& initialMappings() const { return initialMappings_; }
    StoredParticipant* personFor(const QString& label) const;
    const QList<SpeakerMapping*>& cachedSpeakerMappings() const { return cachedSpeakerMappings_; }
    QStringList labels() const;
    const QHash<QString, int>& percentages() const { return speakingPercentages_; }
    int initialAutoMappedCount() const { return initialAutoMappedCount_; }
    int initialAutoMappedPersonCount() const { return initialAutoMappedPersonCount_; }
    int initialPersonCount() const { return initialPersonCount_; }
    const QSet<QString>& ungroupedLabels() const { return ungroupedLabels_; }
    const People& allParticipants() const { return allParticipants_; }
    const People& cachedFilteredParticipants() const { return cachedFilteredParticipants_; }
    const People& cachedSearchFilteredParticipants() const { return cachedSearchFilteredParticipants_; }
    const std::optional<QString>& selectedSpeakerLabel() const { return selectedSpeakerLabel_; }
    const std::optional<QString>& undoSpeakerLabel() const { return undoSpeakerLabel_; }
    StoredParticipant* undoParticipant() const { return undoParticipant_.get(); }
    StoredParticipant* workshopCreatedAudience() const { return workshopCreatedAudience_.get(); }
    bool contextMode() const { return contextMode_; }
    const QSet<QUuid>& presentIDs() const { return presentIDs_; }
    bool showAllParticipants() const { return showAllParticipants_; }
    const QString& participantSearchText() const { return participantSearchText_; }
    bool showAddParticipant() const { return showAddParticipant_; }
    const QString& newParticipantName() const { return newParticipantName_; }
    bool showMainSpeakerPrompt() const { return showMainSpeakerPrompt_; }
    const QString& promptSelectedMainName() const { return promptSelectedMainName_; }
    bool showUnsavedChangesAlert() const { return showUnsavedChangesAlert_; }
    // People deleted while the window was open, with the labels they held
    // here: their labels stand without a person now, and the window says so.
    const QStringList& deletedPeopleNotes() const { return deletedPeopleNotes_; }

    // ---- derived --------------------------------------------------------------
    bool contextModeChanged() const;
    QSet<QUuid> assignedCustomerIDs() const;
    QSet<QUuid> assignedParticipantIDs() const;
    QString assignedCustomerNames() const;
    bool isDirty() const;
    StoredParticipant* workshopMainSpeaker() const;
    SpeakerMapping* nextUnassignedSpeaker() const;
    QList<SpeakerGroup> groupedSpeakerCards() const;
    bool isWorkshopMainSpeaker(const QString& label) const;
    QStringList otherLabelsForAssignedParticipant(const QString& label) const;
    std::optional<int> pickShortcutIndex(const StoredParticipant& person) const;
    // Named as one of the meeting's people when it was saved (picked from the
    // calendar's suggestions or typed in the form alike).
    bool isMeetingParticipant(const StoredParticipant& person) const;
    // The person's name, with the company or e-mail beside it where another
    // stored person carries the same name.
    QString shownName(const StoredParticipant& person) const;
    // What tells the person apart from another listed person of that name
    // (their company, else their e-mail); empty when nobody shares it.
    QString nameMark(const StoredParticipant& person) const;
    // Why the people list shows nobody ("" while it shows someone), and
    // whether showing everybody would fill it.
    QString emptyListText() const;
    bool offersShowAll() const;
    // A chip's taken mark: holds a label, or in context mode is marked present.
    bool isChipMarked(const StoredParticipant& person) const;
    People promptSearchMatches() const;
    bool canConfirmMainSpeakerPrompt() const;
    bool canAddParticipant() const;
    // The header's second line and the optional merged-labels line under it.
    QString summaryText() const;
    std::optional<QString> mergedSpeakersText() const;
    bool showsSummaryWarning() const;
    bool showsSwapButton() const;
    int assignedLabelCount() const;
    // Why the assignment cannot be confirmed now, else nothing. The
    // confirmation writes the names into the transcript, marks the meeting
    // and starts its summary: the gate's summary verdict is its own.
    std::optional<QString> confirmRefusal() const;
    // Why a label cannot be merged into the main speaker now: the merge
    // writes the transcript at once, an edit of the meeting.
    std::optional<QString> mergeRefusal() const;
    // Why the main speaker of the prompt cannot be taken now: it replaces the
    // meeting's attendees at once, an edit of the meeting.
    std::optional<QString> mainSpeakerPromptRefusal() const;

    // ---- operations -------------------------------------------------------
    void assignToActiveOrNext(StoredParticipant* participant);
    // A chip was clicked: assigns in assignment mode, marks presence in context mode.
    void tapParticipant(StoredParticipant* participant);
    // Digit 1..9: true when handled.
    bool handleDigit(int digit);
    void selectTarget(const QString& label);
    void selectGroupTarget(const QStringList& labels);
    void assign(const QString& label, StoredParticipant* participant);
    void assignGroup(const QStringList& labels, StoredParticipant* participant);
    void clearMapping(const QString& label);
    void clearGroup(const QStringList& labels);
    void splitGroup(const QStringList& labels);
    void swapSpeakerAssignments();
    void mergeLabelToMainSpeaker(const QString& label);
    void undoClear();
    void setContextMode(bool on);
    void setShowAllParticipants(bool on);
    void setParticipantSearchText(const QString& text);
    void setShowAddParticipant(bool on);
    void setNewParticipantName(const QString& name);
    void addNewParticipant();
    // A new person of a name typed in the search: unlike one made in the
    // add-person sheet, she joins the store only with the confirmation.
    void addTypedParticipant(const QString& name);
    void setShowMainSpeakerPrompt(bool on);
    void setPromptSelectedMainName(const QString& name);
    // A hit picked under the prompt's field: that person is the main speaker.
    void choosePromptMainSpeaker(const QUuid& id);
    void confirmMainSpeakerPrompt();
    void setShowUnsavedChangesAlert(bool on);
    // Escape, "Schließen", "Abbrechen": asks when dirty, else closes.
    void requestClose();
    void saveMappings();
    void performClose();
    void recomputeFilteredParticipants();
    void recomputeSearchFilteredParticipants();
    void applyWorkshopAutoMapping();

signals:
    // The assignment, selection, mode, presence or undo changed.
    void stateChanged();
    // The offered people were recomputed.
    void participantsChanged();
    void showAddParticipantChanged();
    void showMainSpeakerPromptChanged();
    void showUnsavedChangesAlertChanged();
    // The window is done (saved or discarded) and goes away.
    void closeRequested();
    // The meeting or the store moved: confirmRefusal may say otherwise now.
    void meetingChanged();

private:
    void ensureSpeakerMappingsExist();
    void cacheSpeakerData();
    void initializeMappings();
    StoredParticipant* workshopAudienceParticipant();
    void reloadAllParticipants();
    void dropDeletedPeople();
    // The people typed into the search that the confirmation names join the
    // store, in the meeting's first company.
    void keepTypedPeople();
    static PersonRef ref(StoredParticipant* p);

    AppState& appState_;
    std::shared_ptr<Transcription> transcription_;
    People allParticipants_;
    Mappings mappings_;
    Mappings initialMappings_;
    bool showAddParticipant_ = false;
    QString newParticipantName_;
    bool showAllParticipants_ = false;
    QString participantSearchText_;
    bool showUnsavedChangesAlert_ = false;
    QList<SpeakerMapping*> cachedSpeakerMappings_;
    QHash<QString, int> speakingPercentages_;
    int initialAutoMappedCount_ = 0;
    int initialAutoMappedPersonCount_ = 0;
    int initialPersonCount_ = 0;
    QSet<QString> ungroupedLabels_;
    People cachedFilteredParticipants_;
    // The people the meeting was set up with, by id.
    QSet<QUuid> meetingPeople_;
    QHash<QUuid, QString> nameMarks_;
    People cachedSearchFilteredParticipants_;
    std::optional<QString> undoSpeakerLabel_;
    PersonRef undoParticipant_;
    std::optional<QString> selectedSpeakerLabel_;
    PersonRef workshopCreatedAudience_;
    // People typed into the search: kept only with the confirmation.
    QList<PersonRef> createdHere_;
    bool showMainSpeakerPrompt_ = false;
    QString promptSelectedMainName_;
    std::optional<QUuid> promptSelectedMainID_;
    // The person the prompt's field names: the one picked while the field
    // reads their name, else the one stored person of that name. Ambiguous
    // when two carry the name and neither was picked; none for a new name.
    struct PromptPerson {
        StoredParticipant* person = nullptr;
        bool ambiguous = false;
    };
    PromptPerson promptPerson() const;
    bool contextMode_ = false;
    QSet<QUuid> presentIDs_;
    bool reloadPending_ = false;
    QStringList deletedPeopleNotes_;
};
