#pragma once

#include "platform/persistence/ModelContainer.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class Customer;
class StoredParticipant;
class Transcription;

// Owns the application's one store: where it lives, the ordered start-up work
// (repairs before and after opening, one-time migrations) and the main context
// every window and service works on. Main thread only.
class DatabaseService : public QObject {
    Q_OBJECT
public:
    // Runs the whole start-up sequence once per process. Returns the message to
    // show when the store cannot be opened even after the repairs; nothing when
    // the store is ready. main() calls this before any window opens.
    static std::optional<QString> start();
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

    // Inserts and saves a new meeting record. With dedup, a record of the same
    // title created within the last 30 seconds is returned instead.
    std::shared_ptr<Transcription> createTranscription(const QString& title, const QDateTime& meetingDate, Customer* customer,
        const std::optional<QList<Customer*>>& customers, const QString& language, bool dedup = true);

    // Saves the main context; a failure is logged and reported as false.
    bool save();
    // At quit: saves and writes the write-ahead log into the store file, so
    // the file alone holds the whole library. Nothing when no store is open.
    static void checkpoint();

    void seedPeopleProfileTemplateIfNeeded();
    void importFromDump();

    // Once the main window shows: checks the file in the background where
    // this start did not check it before opening, then fills what the
    // store's text index still lacks, in committed batches that a later
    // start goes on from. Nothing when the store is damaged.
    void startUpkeep();
    // Ends the background work after its current batch and waits for it.
    void stopUpkeep();
    // What the user is told when the store file turns out damaged: its
    // name and the way out.
    static QString damageNotice(const QString& path);
    // Set once damage was found; the store is written no more.
    std::optional<QString> damage() const { return container_ ? container_->damage() : std::nullopt; }

    // Tests: close the store and forget the instance and the cached location,
    // as if the process had ended.
    static void resetForTesting();

    static constexpr double duplicateWindowSeconds = 30.0;

    ~DatabaseService() override;

signals:
    // The text index is being filled: indexed of rows meetings so far;
    // indexed == rows once it is whole.
    void textIndexProgress(qint64 indexed, qint64 rows);
    // The store file was found damaged; message is damageNotice().
    void storeDamaged(const QString& message);

private:
    DatabaseService();
    bool runStartup(QString* fatalError);
    static std::unique_ptr<ModelContainer> openContainer(QString* error, ModelContainer::Failure* failure = nullptr);
    // Before opening: whether the file must be checked now (a run that did
    // not end cleanly, a one-time migration ahead), and the refusal when the
    // check fails.
    bool checkBeforeWriting(QString* fatalError);
    static bool migrationsPending();
    // Beside the store while a run has it open; found at start, it tells of a
    // run that did not end cleanly.
    static QString openMarker();
    void watchForDamage();

    // Store location.
    static void migrateFromMerowindStatic();
    static void applyBackupExclusion(const QString& folder);

    // Before the container opens.
    static void harvestLegacyAttendeesIfNeeded();
    struct MigrationSmoke {
        QString flagKey;
        QString tag;
    };
    // The checks whose migration has not run yet, on one copy of the store.
    static void runMigrationSmokeIfNeeded(const QList<MigrationSmoke>& checks);
    static void fixJunctionTableIfNeeded();

    // After the container is open.
    static std::optional<std::pair<QString, QString>> discoverJunctionColumnNames();
    // Both return whether they changed the link table behind the container.
    bool ensureJunctionTableExists();
    void migrateParticipantNames();
    void cleanupStaleTranscriptions();
    int restoreJunctionBackup();
    qint64 countJunctionEntries();
    void applyProfileFieldsV30Migration();
    void applySpeakerMappingUserLockedMigration();
    void applyReviewItemsV1Migration();
    void applySpeakerAttributionV1Migration();
    void applyAiContextV1Migration();
    void applyAttendeesV2Migration();
    void applyAttendeesRepairV1Migration();
    void applyProcessedAtV1Migration();
    void applyCloudJobIdV1Migration();

    std::unique_ptr<ModelContainer> container_;
    // The file was checked before this run wrote to it.
    bool checkedAtStart_ = false;
    bool upkeepStarted_ = false;
    QFuture<void> upkeep_;
    std::shared_ptr<std::atomic_bool> upkeepStop_;
};
