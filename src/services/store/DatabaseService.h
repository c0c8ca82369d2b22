#pragma once

#include "platform/persistence/ModelContainer.h"
#include "services/store/StartupWorker.h"
#include "services/store/StoreStartChecks.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Customer;
class StopSignal;
class StoredParticipant;
class Transcription;

// Owns the application's one store: where it lives, the ordered start-up work
// (repairs before and after opening, one-time migrations) and the main context
// every window and service works on. Main thread only.
class DatabaseService : public QObject {
    Q_OBJECT
public:
    // Work on the whole file that must run before the main window (the
    // check before a one-time migration, the copies the migrations are tried
    // on, the wait for a file another program holds) and how far it is.
    using StartupStep = StartupWorker::Step;
    using StartupProgress = StartupWorker::Progress;
    using StartupObserver = StartupWorker::Observer;

    // Runs the whole start-up sequence once per process. Returns the message to
    // show, in the user's language, when the store cannot be opened even after
    // the repairs (SQLite's own words go to the log); nothing when the store
    // is ready. main() calls this before any window opens. With an observer,
    // the work on the whole file runs on a thread while the event loop turns,
    // and the observer hears how far it is, on the main thread. Raising stop
    // ends that work where it is, with nothing half-done: the store is not
    // opened, and the next start does the work again. failure, when given,
    // learns why the store was refused (a file another program holds can be
    // tried again once it is free).
    static std::optional<QString> start(
        const StartupObserver& observer = {}, StopSignal* stop = nullptr, ModelContainer::Failure* failureOut = nullptr);
    // How long the start waits for a store file another program holds.
    static constexpr qint64 lockWaitMs = 10000;
    // The instance; runs start() on first use and ends the process if it fails.
    static DatabaseService& shared();
    static bool isStarted();
    // "Halvora.store" in the data folder; its first read per process runs the
    // store-location steps (move from the former product, folder creation).
    static QString databaseURL();

    ModelContainer& modelContainer() { return *container_; }
    ModelContext& modelContext() { return container_->mainContext(); }

    // Sorted by name in localized standard order.
    std::vector<std::shared_ptr<Customer>> fetchAllCustomers() const;
    // Most used first, then by name.
    std::vector<std::shared_ptr<StoredParticipant>> fetchAllParticipants() const;
    // Newest first.
    std::vector<std::shared_ptr<Transcription>> fetchAllTranscriptions() const;

    // Inserts and saves a new meeting record. With dedup and the audio file
    // the record is for, a record created within the last 30 seconds whose
    // audio is that very file (FileIdentity) is returned instead:
    // a second save of one recording. A title says nothing about that: a
    // different file always gets a record of its own.
    std::shared_ptr<Transcription> createTranscription(const QString& title, const QDateTime& meetingDate, Customer* customer,
        const std::optional<QList<Customer*>>& customers, const QString& language, bool dedup = true,
        const QString& audioFile = QString());

    // Saves the main context; a failure is logged and reported as false.
    bool save();
    // At quit: saves and writes the write-ahead log into the store file, so
    // the file alone holds the whole library. It waits for other
    // connections (work left behind that still reads) at most waitMs; short
    // of that the rest of the log stays for the next start, which takes it
    // in (nothing committed is lost), and the run counts as not ended
    // cleanly. none: no store is open, or it is written no more.
    enum class Checkpoint { none, whole, logLeft, failed };
    static Checkpoint checkpoint(int waitMs = SqliteDatabase::busyTimeoutMs);

    void seedPeopleProfileTemplateIfNeeded();
    void importFromDump();

    // Once the main window shows: builds the covering indexes and fills what
    // the store's text index still lacks, in committed batches that a later
    // start goes on from; then, about once a week, checks the whole file.
    // Nothing when the store is damaged. A large library's meetings, which
    // the first window does not show, are read this long after.
    void startUpkeep();
    static constexpr qint64 readWaitingRowsAfterShowMs = 100;
    // The library's search is about to be used (its screen shows): once per
    // run, after that work, every meeting's search forms are read in the
    // background, so that the first search for a text too short for the
    // index finds them in the system's file cache instead of fetching them
    // from the disk page by page. Asked before the work started, it waits
    // for it. Not at every start: a start that does not search reads only
    // what its opening needs.
    void readSearchFormsAhead();
    // Ends the background work at once (a running check too) and waits for
    // it, at most upkeepStopMs: work that no interrupt reaches (a library
    // call that does not return) is left behind, and not waited for again.
    // False then: the process must end without waiting for it.
    bool stopUpkeep();
    static constexpr int upkeepStopMs = 2000;
    // The upkeep's work was left running by a stop that gave up on it.
    bool upkeepLeftBehind() const { return upkeepLeftBehind_; }
    // A test holds the upkeep's work where no stop reaches it.
    static void setUpkeepHoldForTesting(std::function<void()> hold);
    // The same for the reading ahead of the search forms.
    static void setFormsAheadHoldForTesting(std::function<void()> hold);
    // Once a held test lets it go, the work a stop left behind ends before
    // the case does.
    static void waitForLeftBehindWorkForTesting();
    // The days between two checks of the whole file.
    static constexpr int integrityCheckDays = 7;
    // What the user is told when the store file turns out damaged while it
    // is open: its name and the way out.
    static QString damageNotice(const QString& path);
    // What the user is told when the data folder takes no writes.
    static QString folderNotWritableNotice(const QString& folder);
    // What the user is told when the start refuses the store, by the reason.
    static QString refusalNotice(ModelContainer::Failure failure, const QString& path);
    // Set once damage was found; the store is written no more.
    std::optional<QString> damage() const { return container_ ? container_->damage() : std::nullopt; }
    // What the user is told when a read after opening could not read all it
    // set out to: what it was, that nothing more is saved, and the way out.
    QString incompleteReadNotice(const ModelContainer::UnreadPart& part) const;
    // Damage found or a read that could not be completed: nothing more is
    // written, not by the store nor by the steps whose results it would keep.
    bool writesStopped() const { return container_ && container_->writesStopped(); }
    // Why nothing more is written, as the main window says it.
    std::optional<QString> writeStopNotice() const;

    // Tests: close the store and forget the instance and the cached location,
    // as if the process had ended.
    static void resetForTesting();

    static constexpr double duplicateWindowSeconds = 30.0;

    ~DatabaseService() override;

signals:
    // The text index is being filled: indexed of rows meetings so far;
    // indexed == rows once it is whole.
    void textIndexProgress(qint64 indexed, qint64 rows);
    // The work after the window ran to its end (not stopped, no damage).
    void upkeepFinished();
    // The search forms were read ahead to their end (not stopped).
    void searchFormsReadAhead();
    // The store is written no more from now on: its file was found damaged
    // (message is damageNotice()) or a read could not read all it set out to
    // (incompleteReadNotice()).
    void storeDamaged(const QString& message);

private:
    DatabaseService();
    bool runStartup(QString* fatalError, ModelContainer::Failure* failure);
    static std::unique_ptr<ModelContainer> openContainer(QString* error, ModelContainer::Failure* failure = nullptr);
    // Before opening (StoreStartChecks): what the one-time migrations still
    // have ahead, by their flags.
    static StoreStartChecks::Ahead workAhead();
    // Whether the weekly check of the whole file is due, and noting one
    // that found the file sound: on the main thread, also when the
    // background check ended just before a quit.
    static bool integrityCheckDue();
    void noteCheckFoundSound();
    // Beside the store while a run has it open; found at start, it tells of a
    // run that did not end cleanly.
    static QString openMarker();
    void watchForDamage();

    // Store location. The move from the former product is FormerEditionTakeover.
    static void migrateFromMerowindStatic();
    static void applyBackupExclusion(const QString& folder);

    // The one-time migrations, in their order: each runs once, until its
    // flag is set. Those with a smoke tag are tried on a copy of the store
    // first; the file is checked before any of them runs.
    struct OneTimeMigration {
        QLatin1String flag;
        enum class When { beforeOpening, afterOpening } when;
        void (DatabaseService::*apply)(const QString& flag);
        const char* smokeTag = nullptr;
    };
    static const std::vector<OneTimeMigration>& oneTimeMigrations();
    // False when the start cannot go on (no room for a copy, stopped).
    bool runOneTimeMigrations(OneTimeMigration::When when);
    // The large tables read after opening whose covering index the file
    // lacks (the first start after an update): without it the opening reads
    // them whole on the main thread before any window. Their indexes are
    // built first, beside the start window; false when the start was stopped.
    static std::vector<const EntityDescription*> coveringIndexesAhead();
    bool buildCoveringIndexes(const std::vector<const EntityDescription*>& entities, qint64 bytes);

    // Before the container opens.
    void harvestLegacyAttendeesIfNeeded(const QString& flag);
    struct MigrationSmoke {
        QString flagKey;
        QString tag;
    };
    // The checks whose migration has not run yet, on one copy of the store.
    // A check that fails keeps its migration from running this time; one that
    // finds no room for its copy ends the start (false).
    bool runMigrationSmokeIfNeeded(const QList<MigrationSmoke>& checks);
    static void fixJunctionTableIfNeeded();

    // After the container is open.
    static std::optional<std::pair<QString, QString>> discoverJunctionColumnNames();
    // Both return whether they changed the link table behind the container.
    bool ensureJunctionTableExists();
    void migrateParticipantNames();
    void cleanupStaleTranscriptions();
    // Whether a meeting may have been cut off by the last run's end: asked
    // of the file while the meetings wait to be read.
    bool hasStaleTranscriptionRows();
    int restoreJunctionBackup();
    qint64 countJunctionEntries();
    void applyProfileFieldsV30Migration(const QString& flag);
    void applySpeakerMappingUserLockedMigration(const QString& flag);
    void applyReviewItemsV1Migration(const QString& flag);
    void applySpeakerAttributionV1Migration(const QString& flag);
    void applyAiContextV1Migration(const QString& flag);
    void applyAttendeesV2Migration(const QString& flag);
    void applyAttendeesRepairV1Migration(const QString& flag);
    void applyProcessedAtV1Migration(const QString& flag);
    void applyCloudJobIdV1Migration(const QString& flag);

    std::unique_ptr<ModelContainer> container_;
    StartupWorker* worker_ = nullptr;
    // Why the start cannot go on, set by a step before the container opens.
    std::optional<ModelContainer::Failure> startupEnd_;
    // Migrations whose try on a copy failed: they wait for a later start.
    QStringList unguarded_;
    bool upkeepStarted_ = false;
    bool waitingRowsAsked_ = false;
    bool readAsideStopped_ = false;
    QFuture<void> upkeep_;
    std::shared_ptr<StopSignal> upkeepStop_;
    // readSearchFormsAhead(): asked for, and started behind the upkeep.
    bool formsAheadAsked_ = false;
    bool formsAheadStarted_ = false;
    QFuture<void> formsAhead_;
    std::atomic_bool checkFoundSound_ {false};
    bool upkeepLeftBehind_ = false;
};
