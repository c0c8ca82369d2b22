// The store's checks and the work left for after the main window shows.
#include "services/store/DatabaseService.h"

#include "core/SettingsKeys.h"
#include "localization/LocalizationService.h"
#include "platform/AppLogger.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/SqliteDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent>

static constexpr auto kLogSource = "Halvora/DatabaseService";

namespace {
void logInfo(const QString& m) { AppLogger::shared().info(m, kLogSource); }
void logError(const QString& m) { AppLogger::shared().error(m, kLogSource); }

// A batch of the text index holds the store's write lock about this long.
constexpr int kBatchMs = 200;

// The one-time migrations of the start, each done once its flag is set.
const char* const kMigrationFlags[] = {"migration.attendeesLegacyHarvestV1", "migration.profileFieldsV30",
    "migration.speakerMappingUserLockedV3P13", "migration.reviewItemsV1", "migration.speakerAttributionV1", "migration.aiContextV1",
    "migration.attendeesV2", "migration.attendeesRepairV1", "migration.processedAtV1"};

QThreadPool& upkeepPool()
{
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    return pool;
}
}

QString DatabaseService::openMarker() { return databaseURL() + QStringLiteral(".open"); }

bool DatabaseService::migrationsPending()
{
    for (const char* key : kMigrationFlags)
        if (!UserDefaults::standard().boolOr(QLatin1String(key), false))
            return true;
    return false;
}

QString DatabaseService::damageNotice(const QString& path)
{
    return localized("Die Bibliotheksdatei %@ ist beschädigt. Halvora speichert ab jetzt nichts mehr in ihr. Beende Halvora und ersetze "
                     "die Datei durch eine Sicherung, oder verschiebe sie an einen anderen Ort, um mit einer leeren Bibliothek neu zu "
                     "beginnen.")
        .replace(QStringLiteral("%@"), path);
}

bool DatabaseService::checkBeforeWriting(QString* fatalError)
{
    const QString path = databaseURL();
    if (!QFileInfo(path).isFile())
        return true;
    // Where damage is likely and a write would spread it: after a run that
    // did not end cleanly, and before the one-time migrations change the
    // data. Every other start opens at once and is checked after the window
    // shows, before the text index is filled. (A new layout that rewrites
    // tables copies the whole file first, and that copy fails on damage;
    // one that only adds tables and an index writes no row.)
    const bool unclean = QFile::exists(openMarker());
    const bool migrating = migrationsPending();
    if (!unclean && !migrating)
        return true;
    checkedAtStart_ = true;
    const std::optional<QString> problem = ModelContainer::integrityProblem(path);
    if (!problem) {
        logInfo(QStringLiteral("Store checked before writing (%1): sound")
                    .arg(unclean ? QStringLiteral("the last run did not end cleanly") : QStringLiteral("one-time migration ahead")));
        return true;
    }
    *fatalError = QStringLiteral("The store file %1 is damaged (%2). It was not opened and was left untouched. "
                                 "Restore a backup of it, or move it elsewhere to start with an empty library.")
                      .arg(path, *problem);
    logError(QStringLiteral("FATAL: Could not initialize ModelContainer: %1").arg(*fatalError));
    AppLogger::shared().flush();
    return false;
}

void DatabaseService::watchForDamage()
{
    container_->setDamageHandler([this](const QString&) {
        if (upkeepStop_)
            upkeepStop_->store(true);
        modelContext().setAutosaveEnabled(false);
        emit storeDamaged(damageNotice(container_->path()));
    });
}

void DatabaseService::startUpkeep()
{
    if (upkeepStarted_ || !container_ || container_->isDamaged())
        return;
    upkeepStarted_ = true;
    std::vector<const EntityDescription*> indexed;
    std::vector<const EntityDescription*> narrow;
    for (const EntityDescription* e : container_->schema().entities()) {
        if (!e->searchedAttributes.empty())
            indexed.push_back(e);
        if (e->hasNarrowIndex())
            narrow.push_back(e);
    }
    const bool check = !checkedAtStart_;
    upkeepStop_ = std::make_shared<std::atomic_bool>(false);
    // Results go to the main thread; the service waits for this work before
    // it goes, so it is there to receive them.
    upkeep_ = QtConcurrent::run(&upkeepPool(), [this, path = container_->path(), indexed, narrow, check, stop = upkeepStop_] {
        auto damaged = [this](const QString& detail) {
            QMetaObject::invokeMethod(this, [this, detail] { container_->markDamaged(detail); }, Qt::QueuedConnection);
        };
        if (check) {
            if (const auto problem = ModelContainer::integrityProblem(path, stop.get())) {
                damaged(*problem);
                return;
            }
            if (stop->load())
                return;
            logInfo(QStringLiteral("Store checked after opening: sound"));
        }
        SqliteDatabase db;
        if (stop->load() || !db.open(path, SqliteDatabase::Mode::ReadWrite))
            return;
        // A step that failed ends the upkeep: damage is told, anything else logged.
        auto failed = [&damaged](const QString& error, bool isDamage, const QString& what) {
            if (error.isEmpty())
                return false;
            if (isDamage)
                damaged(error);
            else
                logError(QStringLiteral("%1 stopped: %2").arg(what, error));
            return true;
        };
        // The covering indexes first: the next start reads from them.
        for (const EntityDescription* e : narrow) {
            const ModelContainer::UpkeepStep step = ModelContainer::buildNarrowIndex(db, *e, stop.get());
            if (failed(step.error, step.damaged, QStringLiteral("Building the store's narrow index")) || stop->load())
                return;
        }
        for (const EntityDescription* e : indexed) {
            if (ModelContainer::textIndexComplete(db, *e))
                continue;
            while (!stop->load()) {
                const ModelContainer::TextIndexProgress p = ModelContainer::continueTextIndex(db, *e, kBatchMs, stop.get());
                if (failed(p.error, p.damaged, QStringLiteral("Filling the text index")))
                    return;
                const qint64 done = p.complete ? p.rows : std::min(p.indexed, p.rows);
                QMetaObject::invokeMethod(this, [this, done, rows = p.rows] { emit textIndexProgress(done, rows); }, Qt::QueuedConnection);
                if (p.complete)
                    break;
            }
        }
    });
}

void DatabaseService::stopUpkeep()
{
    if (upkeepStop_)
        upkeepStop_->store(true);
    upkeep_.waitForFinished();
}
