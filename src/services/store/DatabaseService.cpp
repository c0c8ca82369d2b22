#include "services/store/DatabaseService.h"
#include "core/SettingsKeys.h"

#include "models/Customer.h"
#include "models/StoreSchema.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/Clock.h"
#include "platform/FileIdentity.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/AppLogger.h"
#include "platform/WritableOwnFile.h"
#include "services/audio/MeetingAudio.h"
#include "services/store/FormerEditionTakeover.h"
#include "core/TextRules.h"
#include "services/store/StoreServiceShared.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

using namespace StoreService;

namespace {
// The open marker is empty; anything larger is no marker of ours, and still marks.
constexpr qint64 kMaxMarkerBytes = 4096;
DatabaseService* g_instance = nullptr;
std::optional<QString> g_databaseURL;
}

DatabaseService::DatabaseService() = default;
DatabaseService::~DatabaseService() { stopUpkeep(); }

std::optional<QString> DatabaseService::start(const StartupObserver& observer, StopSignal* stop, ModelContainer::Failure* failureOut)
{
    if (failureOut)
        *failureOut = ModelContainer::Failure::none;
    if (g_instance)
        return std::nullopt;
    std::unique_ptr<DatabaseService> service(new DatabaseService());
    StartupWorker worker(observer, stop);
    service->worker_ = &worker;
    QString fatal;
    ModelContainer::Failure failure = ModelContainer::Failure::other;
    bool started = service->runStartup(&fatal, &failure);
    service->worker_ = nullptr;
    worker.finish();
    if (started && worker.stopped()) {
        // Stopped as the work ended: the user asked to quit all the same.
        // The store closed whole, so the next start finds no unclean end.
        service.reset();
        QFile::remove(openMarker());
        started = false;
        failure = ModelContainer::Failure::stopped;
    }
    if (!started && failureOut)
        *failureOut = failure;
    if (!started && failure == ModelContainer::Failure::stopped) {
        logInfo(QStringLiteral("The start was stopped before the library opened; the next start does its work again"));
        AppLogger::shared().flush();
        return refusalNotice(failure, databaseURL());
    }
    if (!started) {
        // SQLite's own words are for the log and the terminal; the user is
        // told what happened and the way out, in the interface's language.
        const QString raw = QStringLiteral("Could not initialize ModelContainer: %1").arg(fatal);
        logError(raw);
        AppLogger::shared().flush();
        std::fprintf(stderr, "%s\n", raw.toUtf8().constData());
        return refusalNotice(failure, databaseURL());
    }
    g_instance = service.release();
    return std::nullopt;
}

DatabaseService& DatabaseService::shared()
{
    if (!g_instance) {
        if (const auto error = start()) {
            AppLogger::shared().flush();
            std::fprintf(stderr, "%s\n", error->toUtf8().constData());
            std::exit(1);
        }
    }
    return *g_instance;
}

bool DatabaseService::isStarted() { return g_instance != nullptr; }

void DatabaseService::resetForTesting()
{
    delete g_instance;
    g_instance = nullptr;
    g_databaseURL.reset();
}

QString DatabaseService::databaseURL()
{
    if (g_databaseURL)
        return *g_databaseURL;
    migrateFromMerowindStatic();
    const QString folder = Paths::dataDir();
    QDir().mkpath(folder);
    applyBackupExclusion(folder);
    g_databaseURL = folder + QStringLiteral("/Halvora.store");
    return *g_databaseURL;
}

void DatabaseService::migrateFromMerowindStatic() { FormerEditionTakeover::run(); }

void DatabaseService::applyBackupExclusion(const QString&)
{
    // Linux has no per-folder backup-exclusion attribute that backup tools
    // agree on; saying so beats claiming success.
    logWarning(QStringLiteral("Failed to set isExcludedFromBackup: no backup-exclusion attribute exists on this platform"));
}

std::unique_ptr<ModelContainer> DatabaseService::openContainer(QString* error, ModelContainer::Failure* failure)
{
    return ModelContainer::open(StoreSchema::shared(), databaseURL(), error, failure);
}

DatabaseService::Checkpoint DatabaseService::checkpoint(int waitMs)
{
    if (!g_instance || !g_instance->container_)
        return Checkpoint::none;
    g_instance->stopUpkeep();
    // A damaged file, or one not read whole, is written no more.
    if (g_instance->container_->writesStopped())
        return Checkpoint::none;
    g_instance->save();
    if (!g_instance->container_->checkpoint(waitMs)) {
        const SqliteDatabase& db = g_instance->container_->database();
        if (db.lastErrorCode() == SQLITE_BUSY) {
            logInfo(QStringLiteral("The store's checkpoint waited no longer than %1 ms for work that still reads or writes the store; the rest "
                                   "of its log is taken in at the next start")
                        .arg(waitMs));
            return Checkpoint::logLeft;
        }
        // Cut at the quit's bound: what it did not copy stays in the log.
        if (db.lastErrorCode() == SQLITE_INTERRUPT) {
            logInfo(QStringLiteral("The store's checkpoint was cut at the quit's bound; the rest of its log is taken in at the next start"));
            return Checkpoint::logLeft;
        }
        logError(QStringLiteral("Database checkpoint failed: %1").arg(db.lastError()));
        return Checkpoint::failed;
    }
    // The run ends cleanly: the file alone holds the library.
    QFile::remove(openMarker());
    return Checkpoint::whole;
}

bool DatabaseService::runStartup(QString* fatalError, ModelContainer::Failure* failureKind)
{
    if (QFile::exists(openMarker()))
        logInfo(QStringLiteral("The last run did not end cleanly"));
    StoreStartChecks::removeStaleCopies();
    StoreStartChecks checks(databaseURL(), *worker_, workAhead());
    if (!checks.refuseSpecialFiles(fatalError, failureKind) || !checks.waitForStore(fatalError, failureKind))
        return false;
    const std::vector<const EntityDescription*> indexesAhead = coveringIndexesAhead();
    // The index reads the head of every row: about the file once.
    const qint64 indexBytes = indexesAhead.empty() ? 0 : QFileInfo(databaseURL()).size();
    worker_->plan(checks.plannedBytes() + indexBytes);
    bool foundSound = false;
    if (!checks.roomToPrepare(fatalError, failureKind) || !checks.checkBeforeWriting(fatalError, failureKind, &foundSound))
        return false;
    if (foundSound) {
        checkFoundSound_ = true;
        noteCheckFoundSound();
    }
    if (!runOneTimeMigrations(OneTimeMigration::When::beforeOpening)) {
        *failureKind = startupEnd_.value_or(ModelContainer::Failure::other);
        if (fatalError->isEmpty())
            *fatalError = *failureKind == ModelContainer::Failure::noRoomToPrepare
                ? QStringLiteral("The disk holding %1 has no room for the copy the one-time migrations are tried on. Nothing was changed.")
                      .arg(databaseURL())
                : QStringLiteral("The work before opening the store did not end");
        return false;
    }

    if (!buildCoveringIndexes(indexesAhead, indexBytes)) {
        *failureKind = ModelContainer::Failure::stopped;
        *fatalError = QStringLiteral("The start was stopped while the store's covering index was built");
        return false;
    }

    const QString path = databaseURL();
    QString error;
    // After a repair the store must open; if it still cannot, start-up ends here.
    auto reopenAfterFix = [this, &error, fatalError, failureKind] {
        error.clear();
        container_ = openContainer(&error, failureKind);
        if (!container_) {
            logError(QStringLiteral("FATAL: Could not initialize ModelContainer after fix: %1").arg(error));
            AppLogger::shared().flush();
            *fatalError = error;
            return false;
        }
        modelContext().setAutosaveEnabled(true);
        return true;
    };
    ModelContainer::Failure& failure = *failureKind;
    failure = ModelContainer::Failure::none;
    container_ = openContainer(&error, &failure);
    if (!container_ && failure != ModelContainer::Failure::other) {
        // Damaged, newer, or on a folder or disk that takes no writes: no
        // repair applies, and the file must stay exactly as it is.
        logError(QStringLiteral("FATAL: Could not initialize ModelContainer: %1").arg(error));
        AppLogger::shared().flush();
        *fatalError = error;
        return false;
    }
    if (!container_) {
        logWarning(QStringLiteral("ModelContainer init failed: %1 - attempting junction table fix").arg(error));
        fixJunctionTableIfNeeded();
        if (!reopenAfterFix())
            return false;
    }
    modelContext().setAutosaveEnabled(true);
    logInfo(QStringLiteral("Database location: %1").arg(path));
    {
        // Through the door: a FIFO at the marker's name would hold the start
        // for good. What stands there instead says "not ended cleanly" too.
        const WritableOwnFile marker(openMarker(), kMaxMarkerBytes);
        if (!marker.isOpen())
            logWarning(QStringLiteral("The open marker was not written: %1: %2").arg(marker.problem(), openMarker()));
    }

    bool linksChangedOnDisk = ensureJunctionTableExists();
    migrateParticipantNames();
    cleanupStaleTranscriptions();
    UserDefaults::standard().setBool(SettingsKeys::migrationCustomerRelationshipV24, true);
    linksChangedOnDisk = restoreJunctionBackup() > 0 || linksChangedOnDisk;
    if (linksChangedOnDisk) {
        // The repairs wrote link rows behind the open container; read the
        // file again so the main context knows them and never writes over them.
        save();
        container_.reset();
        if (!reopenAfterFix())
            return false;
    }
    importFromDump();
    seedPeopleProfileTemplateIfNeeded();
    runOneTimeMigrations(OneTimeMigration::When::afterOpening);
    // The repairs and migrations are in the write-ahead log; the store file
    // alone should hold them.
    save();
    if (!container_->checkpoint())
        logError(QStringLiteral("Database checkpoint failed: %1").arg(container_->database().lastError()));
    watchForDamage();
    return true;
}

namespace {
// Every object of one entity in a stable order of its key. Each key is read
// from its object once, not in every comparison: reading a stored value
// converts it from its variant each time.
template <class T, class KeyOf, class Less>
std::vector<std::shared_ptr<T>> fetchSorted(const ModelContext& context, KeyOf keyOf, Less less)
{
    using Key = decltype(keyOf(std::declval<const T&>()));
    const auto& all = context.objects(T::entityDescription().index);
    std::vector<std::pair<Key, const std::shared_ptr<PersistentModel>*>> keyed;
    keyed.reserve(all.size());
    for (const auto& o : all)
        keyed.emplace_back(keyOf(static_cast<const T&>(*o)), &o);
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) { return less(a.first, b.first); });
    std::vector<std::shared_ptr<T>> out;
    out.reserve(keyed.size());
    for (const auto& k : keyed)
        out.push_back(std::static_pointer_cast<T>(*k.second));
    return out;
}
}

std::vector<std::shared_ptr<Customer>> DatabaseService::fetchAllCustomers() const
{
    return fetchSorted<Customer>(
        container_->mainContext(), [](const Customer& c) { return c.name(); },
        [](const QString& a, const QString& b) { return TextRules::localizedStandardCompare(a, b) < 0; });
}

std::vector<std::shared_ptr<StoredParticipant>> DatabaseService::fetchAllParticipants() const
{
    return fetchSorted<StoredParticipant>(
        container_->mainContext(), [](const StoredParticipant& p) { return std::make_pair(p.usageCount(), p.name()); },
        [](const std::pair<qint64, QString>& a, const std::pair<qint64, QString>& b) {
            if (a.first != b.first)
                return a.first > b.first;
            return TextRules::localizedStandardCompare(a.second, b.second) < 0;
        });
}

std::vector<std::shared_ptr<Transcription>> DatabaseService::fetchAllTranscriptions() const
{
    return fetchSorted<Transcription>(
        container_->mainContext(), [](const Transcription& t) { return t.createdAt().toMSecsSinceEpoch(); }, std::greater<qint64>());
}

std::shared_ptr<Transcription> DatabaseService::createTranscription(const QString& title, const QDateTime& meetingDate, Customer* customer,
    const std::optional<QList<Customer*>>& customers, const QString& language, bool dedup, const QString& audioFile)
{
    const std::optional<FileIdentity> audio = dedup ? FileIdentity::of(audioFile) : std::nullopt;
    if (audio) {
        const QDateTime cutoff = Clock::shared().now().addMSecs(qint64(-duplicateWindowSeconds * 1000));
        const std::optional<QString> content = MeetingAudio::identityOf(audioFile);
        const auto found = modelContext().fetch<Transcription>([&](const Transcription& t) {
            if (t.createdAt() <= cutoff || !t.audioURL() || !t.audioURL()->isLocalFile())
                return false;
            const std::optional<FileIdentity> theirs = FileIdentity::of(t.audioURL()->toLocalFile());
            if (!theirs || *theirs != *audio)
                return false;
            // The same file written over with another recording since that
            // meeting noted it is a new recording, not a second save of it.
            const std::optional<QString> noted = t.audioIdentity();
            return !noted || !content || MeetingAudio::sameFile(*noted, *content);
        });
        if (!found.empty()) {
            logWarning(QStringLiteral("Duplicate transcription detected for '%1' - returning existing").arg(title));
            return found.front();
        }
    }
    auto t = Transcription::create(title, meetingDate, language);
    if (customers && !customers->isEmpty())
        t->setCustomers(*customers);
    else
        t->setCustomer(customer);
    modelContext().insert(t);
    save();
    return t;
}

bool DatabaseService::save()
{
    QString error;
    if (modelContext().save(&error))
        return true;
    logError(QStringLiteral("Database save failed: %1").arg(error));
    return false;
}
