#pragma once

#include "platform/WorkStop.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

class AppState;
class Customer;
class ModelContext;
class StoredParticipant;

// The workshop start screen's state: the mode, the picked file, title and
// date, the main speaker found by name, the companies and the language, and
// the start that hands all of it to the transcription pipeline. Nothing is
// stored before the start. One per main window: it outlives the screen, which
// is made anew on every visit, so a picked file waits for the user's return.
// Main thread only.
class WorkshopStartViewModel : public QObject {
    Q_OBJECT
public:
    enum class WorkshopMode { keynote, open };
    Q_ENUM(WorkshopMode)

    // One option of the language picker.
    struct LanguageOption {
        const char* label; // German, shown through localized
        const char* value;
    };
    static const QList<LanguageOption>& languageOptions();

    // What the start writes into the application state.
    struct SetUp {
        QSet<QString> selectedParticipants;
        bool autoDetectSpeakers = false;
        // The main speaker picked from the hits while the field reads that
        // person's name; none for a typed name.
        std::optional<QUuid> mainSpeakerID = std::nullopt;
        friend bool operator==(const SetUp&, const SetUp&) = default;
    };

    WorkshopStartViewModel(AppState& appState, ModelContext& context, QObject* parent = nullptr);
    ~WorkshopStartViewModel() override;

    WorkshopMode mode() const { return mode_; }
    QString mainSpeakerName() const { return mainSpeakerName_; }
    const QSet<QUuid>& selectedCustomerIDs() const { return selectedCustomerIDs_; }
    QString selectedLanguage() const { return selectedLanguage_; }
    std::optional<QString> pickedURL() const { return pickedURL_; }
    // The name of the file the user picked, which pickedURL is a copy of
    // where it holds several streams; empty without a file.
    QString pickedFileName() const;
    QString titleText() const { return titleText_; }
    QDateTime meetingDate() const { return meetingDate_; }
    // A picked file is being checked; it becomes pickedURL only once it passed.
    bool isChecking() const { return checking_; }
    // The words that say so: the file's name, and how far the check's copy
    // has come once it reports ("„Interview.mkv“ wird geprüft … 40 %").
    QString checkingText() const;
    // "Diese Aufnahme scheint die von „…“ zu sein" where the picked file only
    // holds what a meeting's file holds; empty otherwise.
    QString likelyMeetingNotice() const;
    // Ends the running check at once (the user's "Abbrechen", or the user
    // leaving the Workshop): its copy stops and goes, the former file stays.
    void cancelCheck();
    // The picked file's length as it decodes, in seconds.
    double audioSeconds() const { return audioSeconds_; }
    // "<size> · <h:mm:ss>" and the estimated cost of the picked file, as the
    // import form shows them (the size of the user's file); empty without a file.
    QString fileDetailLine() const;
    QString costLine() const;

    // The live queries, by name.
    const std::vector<std::shared_ptr<Customer>>& customers() const { return customers_; }
    const std::vector<std::shared_ptr<StoredParticipant>>& allParticipants() const { return allParticipants_; }

    // Also closed while a start waits to know whether a meeting holds the
    // file already: a second click would claim it twice.
    bool canStart() const;
    // Why no workshop may start now (see PaidStepGate): the start button says it.
    static std::optional<QString> paidStepRefusal();
    // Why the start waits though the form may be complete: the paid-step
    // refusal, or another meeting being transcribed. Shown beside the button.
    std::optional<QString> startWaitReason() const;
    QList<StoredParticipant*> searchMatches() const;
    QList<Customer*> selectedCustomers() const;
    // The company list in its display order.
    QList<Customer*> customerList() const;

    // Every showing takes the stored default language again.
    void appear();
    void setMode(WorkshopMode mode);
    void setMainSpeakerName(const QString& name);
    void chooseHit(const StoredParticipant& participant);
    void toggleCustomer(const QUuid& id);
    void removeCustomer(const QUuid& id);
    void setSelectedLanguage(const QString& code);
    void setTitleText(const QString& title);
    void setMeetingDate(const QDateTime& date);
    // The importer's result: empty for a cancel or an error. The file is
    // checked first (off the main thread): a refused one is reported in the
    // window's error banner and changes nothing here.
    void handleImportResult(const QStringList& urls);
    // The trimmer's output replaces the picked file once checked; the title stays.
    void takeTrimmedFile(const QString& url);
    void startWorkshopTranscription();

    // Rules of the screen.
    static bool canStart(bool hasFile, bool isTranscribing, WorkshopMode mode, const QString& mainSpeakerName);
    static std::optional<QString> startWaitReason(bool isTranscribing, const std::optional<QString>& paidStepRefusal);
    static QString fileTitle(const std::optional<QString>& url);
    static QString startTitle(const QString& titleText, const QString& pickedURL);
    static SetUp setUp(WorkshopMode mode, const QString& mainSpeakerName, const StoredParticipant* chosen = nullptr);
    static QList<Customer*> sortedForList(const QList<Customer*>& customers);
    // The explanatory texts, German exactly for "de".
    static QString introText(WorkshopMode mode, const QString& language);
    static QString hintTitle(WorkshopMode mode, const QString& language);
    static QString hintBody(WorkshopMode mode, const QString& language);

signals:
    void changed();

private:
    void reload();
    void take(const QString& path, bool titleFollows);
    // Measures the picked file no meeting holds, for the pick of that number.
    void measure(const QString& path, bool titleFollows, int generation);
    // Asks whether the picked file only holds what a meeting's file holds.
    void askLikely(int generation);

    AppState& appState_;
    ModelContext& context_;
    WorkshopMode mode_ = WorkshopMode::keynote;
    QString mainSpeakerName_;
    std::optional<QUuid> mainSpeakerID_;
    QSet<QUuid> selectedCustomerIDs_;
    QString selectedLanguage_ = QStringLiteral("de");
    std::optional<QString> pickedURL_;
    // The file the user picked (or the trimmer's cut) that pickedURL_ stands for.
    QString pickedSource_;
    // Its size as the check found it: renamed since, its name tells none.
    qint64 pickedBytes_ = -1;
    double audioSeconds_ = 0;
    bool checking_ = false;
    QString checkingName_;
    std::optional<double> checkProgress_;
    std::optional<QString> likelyMeeting_;
    // A start confirmed whose meeting is not made (or refused) yet.
    bool starting_ = false;
    int checkGeneration_ = 0;
    WorkStopPtr checkStop_;
    QString titleText_;
    QDateTime meetingDate_ = QDateTime::currentDateTime();
    std::vector<std::shared_ptr<Customer>> customers_;
    std::vector<std::shared_ptr<StoredParticipant>> allParticipants_;
};
