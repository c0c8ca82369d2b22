#pragma once

#include "app/pipeline/RecordingSetUp.h"
#include "models/Participant.h"
#include "services/attendees/AttendeeSuggestion.h"
#include "services/store/PaidStepGate.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppState;
class CloudAuthService;
class Customer;
class Meeting;
class StoredParticipant;

// The state of the save form after a recording (and, in import mode, of the
// form the import screen wraps around one file): what it is given, what the
// user chose, every derived list and rule, and the ways out. Widget-free.
class PostRecordingReviewModel : public QObject {
    Q_OBJECT
public:
    enum class WorkshopChoice { normal, open, keynote };
    Q_ENUM(WorkshopChoice)
    enum class CancelAction { close, askDiscard };
    Q_ENUM(CancelAction)

    using People = std::vector<std::shared_ptr<StoredParticipant>>;
    using Companies = std::vector<std::shared_ptr<Customer>>;
    // Import mode: title, language code, transcribe.
    // The title, the language, whether to transcribe, and what the form chose.
    using OnConfirm = std::function<void(const QString&, const QString&, bool, const RecordingSetUp&)>;

    struct Inputs {
        bool isImportMode = false;
        People allParticipants;
        Companies customers;
        OnConfirm onConfirm;
        std::optional<QString> defaultTitle;
        std::optional<QString> defaultLanguagePrefill;
        std::optional<QList<Participant>> calendarParticipants;
        // Why the recording ended before the user stopped it (German source text).
        std::optional<QString> endedEarlyReason;
    };

    // One chip of the calendar suggestions row.
    struct SuggestionChip {
        QString text;
        QString attendeeID;
        // Choosing a known person; absent: creating the attendee as a new person.
        std::optional<QUuid> candidateID;
        friend bool operator==(const SuggestionChip&, const SuggestionChip&) = default;
    };

    // What confirming hands on with the request, for the new meeting only.
    struct Selection {
        QSet<QString> participantNames;
        qint64 speakerCount = 0;
        bool isWorkshopMode = false;
        bool autoDetectSpeakers = false;
        std::optional<QString> mainSpeaker;
        // The chosen people themselves, in the list's order; the names above
        // are what files and the backend are given.
        QList<QUuid> participantIDs;
        std::optional<QUuid> mainSpeakerID;
        friend bool operator==(const Selection&, const Selection&) = default;
    };

    static constexpr double singleColumnBelow = 760;
    static constexpr int maxMainSpeakerMatches = 8;

    // ---- the rules ------------------------------------------------------------
    static bool istSchmal(double availableWidth);
    static QList<Customer*> selectedCustomers(const QList<Customer*>& customers, const QSet<QUuid>& ids);
    static QString trimmedMainSpeaker(const QString& text);
    // The people offered under the main-speaker field; none once the field
    // names the person picked (chosen), or the one person of that name.
    static QList<StoredParticipant*> mainSpeakerSearchMatches(const QList<StoredParticipant*>& people, const QString& text,
        const std::optional<QUuid>& chosen = std::nullopt);
    static QList<StoredParticipant*> candidateParticipants(const QList<StoredParticipant*>& people, const QSet<QUuid>& chosenCompanies);
    static bool istGuthabenKnapp(double audioSeconds, qint64 balanceCents);
    static bool confirmEnabled(const QString& title, bool shouldTranscribe, WorkshopChoice choice, const QString& mainSpeakerName);
    // Why the confirm button cannot be pressed, said beside it; nothing when it can.
    static std::optional<QString> confirmRefusal(
        const QString& title, bool shouldTranscribe, WorkshopChoice choice, const QString& mainSpeakerName);
    static QString confirmTitle(bool canTranscribe);
    static CancelAction cancelAction(bool isImportMode, bool hasPendingWav);
    // The (person, address) pairs to learn on confirm, in the order of people:
    // an invitee's address goes only to the person matched to her or chosen
    // for her, and only while that person is chosen; never one another
    // stored person holds or another invitee of the event carries for
    // someone else (a team's shared address).
    static QList<std::pair<QUuid, QString>> emailsToLearn(const QHash<QUuid, QString>& lernEmails,
        const QList<StoredParticipant*>& people, const QSet<QUuid>& chosen, const QList<Participant>& invitees = {});
    static Selection confirmSelection(const QList<StoredParticipant*>& people, const QSet<QUuid>& chosen,
        int unnamedSpeakers, WorkshopChoice choice, const QString& mainSpeakerName,
        const std::optional<QUuid>& mainSpeakerID = std::nullopt);
    static QList<SuggestionChip> suggestionChips(const QList<AttendeeSuggestion>& vorschlaege, const QList<StoredParticipant*>& people);
    // Every stored person and company, each by name.
    static People storePeopleByName();
    static Companies storeCompaniesByName();

    // auth: the shared session unless given.
    PostRecordingReviewModel(AppState& appState, Inputs inputs, CloudAuthService* auth = nullptr, QObject* parent = nullptr);
    // The main window's form: the store's lists and the calendar attendees of the recording.
    static Inputs inputsForRecording(const AppState& appState);

    AppState& appState() const { return appState_; }
    bool isImportMode() const { return inputs_.isImportMode; }
    // The line at the top of the form when the recording ended early: the
    // reason, as the recorder said it; none after the user's own stop.
    std::optional<QString> endedEarlyNotice() const;
    QList<StoredParticipant*> allParticipants() const;
    QList<Customer*> customers() const;

    // The form comes on screen.
    void appear();

    // ---- view state -------------------------------------------------------------
    const QString& title() const { return title_; }
    void setTitle(const QString& v);
    const QString& selectedLanguage() const { return selectedLanguage_; }
    void setSelectedLanguage(const QString& v);
    bool shouldTranscribe() const { return shouldTranscribe_; }
    void setShouldTranscribe(bool v);
    WorkshopChoice workshopChoice() const { return workshopChoice_; }
    void setWorkshopChoice(WorkshopChoice v);
    const QString& mainSpeakerName() const { return mainSpeakerName_; }
    void setMainSpeakerName(const QString& v);
    // A hit picked under the main-speaker field: that person is the main speaker.
    void chooseMainSpeaker(const StoredParticipant& person);
    double availableWidth() const { return availableWidth_; }
    void setAvailableWidth(double v);
    const QSet<QUuid>& selectedCustomerIDs() const { return selectedCustomerIDs_; }
    void setSelectedCustomerIDs(const QSet<QUuid>& v);
    const QSet<QUuid>& selectedParticipantIDs() const { return selectedParticipantIDs_; }
    void setSelectedParticipantIDs(const QSet<QUuid>& v);
    int speakerCount() const { return speakerCount_; }
    void setSpeakerCount(int v);
    bool showLoginSheet() const { return showLoginSheet_; }
    void requestLogin();
    bool showDiscardConfirm() const { return showDiscardConfirm_; }
    void setShowDiscardConfirm(bool v);
    const QSet<QUuid>& vomKalenderIDs() const { return vomKalenderIDs_; }
    const QList<AttendeeSuggestion>& terminVorschlaege() const { return terminVorschlaege_; }
    const QHash<QUuid, QString>& lernEmails() const { return lernEmails_; }

    // ---- derived ------------------------------------------------------------------
    bool istSchmal() const { return istSchmal(availableWidth_); }
    QList<Customer*> selectedCustomers() const { return selectedCustomers(customers(), selectedCustomerIDs_); }
    QString trimmedMainSpeaker() const { return trimmedMainSpeaker(mainSpeakerName_); }
    QList<StoredParticipant*> mainSpeakerSearchMatches() const
    {
        return mainSpeakerSearchMatches(allParticipants(), mainSpeakerName_, mainSpeakerID_);
    }
    bool isLoggedIn() const;
    // Not while a paid step may not start (see PaidStepGate): the recording
    // is then kept without a transcription.
    bool canTranscribe() const { return shouldTranscribe_ && isLoggedIn() && !transcribeRefusal(); }
    // Why "Automatisch transkribieren" is off and cannot be switched on: a
    // paid step may not start, or the recording holds no sound to pay for.
    std::optional<QString> transcribeRefusal() const;
    QList<StoredParticipant*> candidateParticipants() const { return candidateParticipants(allParticipants(), selectedCustomerIDs_); }
    bool confirmEnabled() const
    {
        return confirmEnabled(title_, shouldTranscribe_ && !transcribeRefusal(), workshopChoice_, mainSpeakerName_);
    }
    std::optional<QString> confirmRefusal() const
    {
        return confirmRefusal(title_, shouldTranscribe_ && !transcribeRefusal(), workshopChoice_, mainSpeakerName_);
    }
    QList<SuggestionChip> suggestionChips() const { return suggestionChips(terminVorschlaege_, allParticipants()); }
    // The balance hint; absent when it is not shown.
    struct BalanceHint {
        QString text;
        bool warning = false;
    };
    std::optional<BalanceHint> balanceHint() const;
    std::optional<QString> firstCustomerName() const;

    // ---- actions ------------------------------------------------------------------
    void lerneEmail(const QUuid& personID, const std::optional<QString>& email);
    // A typed new name from the participant picker: a known person's name
    // written otherwise chooses that person, "Last, First" is read as
    // "First Last". A new person is the form's until it is confirmed.
    void addName(const QString& name);
    // A typed new company from the company picker.
    void createCompany(const QString& name);
    void quickCreate(const AttendeeSuggestion& suggestion);
    void waehleKandidat(const QUuid& personID, const AttendeeSuggestion& suggestion);
    // A chip of the suggestions row.
    void useChip(const SuggestionChip& chip);
    void confirmAction();
    void requestCancel();
    void discard();

signals:
    void changed();
    // The form should close (confirm, or cancel without a waiting recording).
    void dismissRequested();

private:
    std::shared_ptr<StoredParticipant> createPerson(const QString& name, const std::optional<QString>& email);
    // Stores the people typed here that the meeting names, at confirmation.
    void keepPeopleMadeHere();
    // The suggestions of `attendeeID` leave the row, used for `personID`.
    void useSuggestionsOf(const QString& attendeeID, const QUuid& personID);
    // People no longer chosen lose what the calendar said about them.
    void forgetTakenBack(const QSet<QUuid>& before);

    AppState& appState_;
    Inputs inputs_;
    QPointer<CloudAuthService> auth_;

    QString title_;
    QSet<QUuid> selectedCustomerIDs_;
    QSet<QUuid> selectedParticipantIDs_;
    int speakerCount_ = 0;
    QString selectedLanguage_;
    bool shouldTranscribe_ = true;
    bool showLoginSheet_ = false;
    WorkshopChoice workshopChoice_ = WorkshopChoice::normal;
    bool showDiscardConfirm_ = false;
    QString mainSpeakerName_;
    std::optional<QUuid> mainSpeakerID_;
    double availableWidth_ = 0;
    QSet<QUuid> vomKalenderIDs_;
    QList<AttendeeSuggestion> terminVorschlaege_;
    // The calendar's suggestions as they came, and the person each used one
    // was taken for: taken back, the person brings her invitee's chips back.
    QList<AttendeeSuggestion> alleVorschlaege_;
    QHash<QString, QUuid> genutzteVorschlaege_;
    QHash<QUuid, QString> lernEmails_;
    // People this form made (typed names and calendar attendees), outside
    // the store until the form is confirmed.
    People createdHere_;
};
