#include "services/store/StoreStartChecks.h"
#include "core/SettingsKeys.h"

#include "platform/AppLogger.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "services/store/DatabaseService.h"
#include "services/store/StartupWorker.h"
#include "services/store/StoreCopy.h"
#include "services/store/StoreServiceShared.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace StoreService;

namespace {
// Less than this free counts as a full disk.
constexpr qint64 kFullDiskBytes = 64 * 1024;
}

StoreStartChecks::StoreStartChecks(QString path, StartupWorker& worker, Ahead ahead)
    : path_(std::move(path))
    , worker_(worker)
    , ahead_(ahead)
{
}

void StoreStartChecks::removeStaleCopies()
{
    // Only one instance runs (its lock is held before the start): every copy
    // found here was left by a start that ended during its work. A temporary
    // folder that is a link leads to someone else's files: nothing there goes.
    const QDir tmp(Paths::tempDir());
    const QStringList stale = !Paths::isOwnFolder(tmp.path()) ? QStringList() : tmp.entryList({QStringLiteral("Halvora_*harvest_*.store*"), QStringLiteral("Halvora_*smoke_*.store*"),
                                                QStringLiteral("Halvora_schema_*.store*"), QStringLiteral("Halvora_formerSettings_*.conf")},
        QDir::Files | QDir::System | QDir::Hidden);
    for (const QString& name : stale)
        QFile::remove(tmp.filePath(name));
    const QDir data(Paths::xdgDataHome() + QStringLiteral("/Halvora"));
    for (const QString& name : data.entryList({QStringLiteral(".Halvora.store.takeover-*")}, QDir::Files | QDir::System | QDir::Hidden))
        QFile::remove(data.filePath(name));
    if (!stale.isEmpty())
        logInfo(QStringLiteral("Removed %1 copies of the store left by an earlier start").arg(stale.size()));
}

bool StoreStartChecks::refuseSpecialFiles(QString* fatalError, ModelContainer::Failure* failure)
{
    // SQLite reads a FIFO in place of the log as an empty log (and the saves
    // of a whole run go nowhere), and waits on one in place of the store. It
    // looks for a journal left by a crash at the first read, and opens
    // whatever stands at its name.
    const QString& path = path_;
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        struct stat st {};
        if (::stat(QFile::encodeName(path + suffix).constData(), &st) != 0 || S_ISREG(st.st_mode))
            continue;
        *fatalError = QStringLiteral("%1 is no regular file. It was not opened and was left untouched.").arg(path + suffix);
        *failure = ModelContainer::Failure::notRegular;
        logError(QStringLiteral("FATAL: Could not initialize ModelContainer: %1").arg(*fatalError));
        return false;
    }
    return true;
}

bool StoreStartChecks::waitForStore(QString* fatalError, ModelContainer::Failure* failure)
{
    const QString& path = path_;
    if (!QFileInfo(path).isFile() || !ModelContainer::heldByAnother(path))
        return true;
    logWarning(QStringLiteral("Another program holds the store file %1; waiting for it").arg(path));
    const bool free = worker_.waitFor(
        StartupWorker::Step::waiting, DatabaseService::lockWaitMs, [&path] { return !ModelContainer::heldByAnother(path); });
    if (free) {
        logInfo(QStringLiteral("The store file is free again"));
        return true;
    }
    if (worker_.stopped()) {
        *failure = ModelContainer::Failure::stopped;
        return false;
    }
    *fatalError =
        QStringLiteral("Another program held the store file %1 for %2 s. It was not opened.").arg(path).arg(DatabaseService::lockWaitMs / 1000);
    *failure = ModelContainer::Failure::locked;
    return false;
}

qint64 StoreStartChecks::plannedBytes() const
{
    const QString& path = path_;
    if (!QFileInfo(path).isFile())
        return 0;
    const qint64 bytes = StoreCopy::storeBytes(path);
    qint64 planned = 0;
    if (flag(SettingsKeys::storeDamageFound) || ahead_.migrations)
        planned += bytes;
    if (ahead_.harvest)
        planned += 2 * bytes;
    if (ahead_.smoke)
        planned += bytes;
    return planned;
}

bool StoreStartChecks::roomToPrepare(QString* fatalError, ModelContainer::Failure* failure)
{
    // The one-time migrations are tried on a copy of the whole library
    // first; a disk without room for it would be filled to the last byte,
    // at every start, before the copy fails. So the room is asked for first.
    const QString& path = path_;
    const bool copies = ahead_.harvest || ahead_.smoke;
    if (!copies || !QFileInfo(path).isFile())
        return true;
    // A folder that takes no writes is the opening's to name.
    if (::access(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), W_OK) != 0)
        return true;
    const qint64 needed = StoreCopy::storeBytes(path) + StoreCopy::margin(StoreCopy::storeBytes(path));
    const qint64 free = StoreCopy::freeBytes(Paths::tempDir());
    if (free < 0 || free >= needed)
        return true;
    *fatalError = QStringLiteral("The disk holding %1 has %2 MB free; trying the one-time migrations on a copy needs %3 MB. Nothing was changed.")
                      .arg(path)
                      .arg(free >> 20)
                      .arg(needed >> 20);
    // A disk with no room at all is called full, as the opening calls it.
    *failure = free < kFullDiskBytes ? ModelContainer::Failure::diskFull : ModelContainer::Failure::noRoomToPrepare;
    return false;
}

bool StoreStartChecks::checkBeforeWriting(QString* fatalError, ModelContainer::Failure* failure, bool* foundSound)
{
    const QString& path = path_;
    if (!QFileInfo(path).isFile()) {
        defaults().remove(SettingsKeys::storeDamageFound);
        return true;
    }
    // Before the one-time migrations change the data, where a write would
    // spread damage, and after a run found the file damaged. Every other
    // start opens at once: SQLite's commits are atomic across a killed
    // process, damage is found where SQLite meets it, and the whole file is
    // checked in the background now and then. (A new layout that rewrites
    // tables copies the whole file first, and that copy fails on damage; one
    // that only adds tables and an index writes no row.)
    const bool damageFound = flag(SettingsKeys::storeDamageFound);
    if (!damageFound && !ahead_.migrations)
        return true;
    ModelContainer::IntegrityCheck check;
    worker_.run(StartupWorker::Step::checking, StoreCopy::storeBytes(path), [&] { check = ModelContainer::checkIntegrity(path, worker_.stop()); });
    using Outcome = ModelContainer::IntegrityCheck::Outcome;
    switch (check.outcome) {
    case Outcome::sound:
        logInfo(QStringLiteral("Store checked before writing (%1): sound")
                    .arg(damageFound ? QStringLiteral("found damaged before") : QStringLiteral("one-time migration ahead")));
        defaults().remove(SettingsKeys::storeDamageFound);
        *foundSound = true;
        return true;
    case Outcome::damaged:
        *fatalError = QStringLiteral("The store file %1 is damaged (%2). It was not opened and was left untouched.").arg(path, check.detail);
        *failure = ModelContainer::Failure::damaged;
        break;
    case Outcome::notChecked:
        // Nothing is known about the file: what was noted about it stays,
        // and nothing is written to it.
        if (worker_.stopped()) {
            *failure = ModelContainer::Failure::stopped;
            return false;
        }
        *fatalError = QStringLiteral("The store file %1 could not be checked before writing (%2). It was not opened and was left untouched.")
                          .arg(path, check.detail);
        // A WAL file cannot be read where its side files cannot be made.
        if (check.locked)
            *failure = ModelContainer::Failure::locked;
        else if (::access(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), W_OK) != 0)
            *failure = ModelContainer::Failure::folderNotWritable;
        else
            *failure = ModelContainer::Failure::unchecked;
        break;
    }
    logError(QStringLiteral("FATAL: Could not initialize ModelContainer: %1").arg(*fatalError));
    return false;
}
