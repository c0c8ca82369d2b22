#include "services/store/FormerEditionTakeover.h"
#include "core/SettingsKeys.h"

#include "platform/AppLogger.h"
#include "platform/OutsideFile.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/SqliteDatabase.h"
#include "services/store/StoreCopy.h"
#include "core/TextRules.h"
#include "services/store/StoreServiceShared.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cstdio>
#include <optional>

#include <sys/stat.h>

using namespace StoreService;

namespace {
// The keys taken over from the former product, in order. The two API keys are
// left out on purpose: nothing here needs them and the settings file would
// hold them in clear text.
const QStringList kTakeoverKeys{SettingsKeys::assemblyAIDefaultLanguage, SettingsKeys::recordingDefaultFolderPath,
    QStringLiteral("obsidian.vaultPath"), SettingsKeys::appearanceColorScheme, QStringLiteral("debug.enabled"),
    QStringLiteral("debug.dumpFolderPath"), SettingsKeys::onboardingCompleted, SettingsKeys::appDemoMode};
const QString kSettingsTakeoverFlag = QStringLiteral("migration.settingsTakeoverV1");
// The former edition's files are taken over only up to these sizes.
constexpr qint64 kMaxFormerStoreBytes = qint64(256) << 30;
constexpr qint64 kMaxFormerSettingsBytes = 1 << 20;
}

void FormerEditionTakeover::run()
{
    takeOverStore();
    takeOverSettings();
    takeOverLogs();
}

namespace {
const QString kStorePendingFlag = QStringLiteral("migration.formerStorePending");
std::optional<QString> g_unreadStore;

// A library of the user's own that holds nothing yet: no meeting, no customer,
// no person, no prompt of the user's. Anything that cannot be looked at
// counts as holding something.
bool holdsNothing(const QString& store)
{
    if (!StoreCopy::isSqliteFile(store))
        return false;
    for (const QString& suffix : kSideFileSuffixes) {
        struct stat st {};
        if (::lstat(QFile::encodeName(store + suffix).constData(), &st) == 0 && !S_ISREG(st.st_mode))
            return false;
    }
    SqliteDatabase db;
    if (!db.open(store, SqliteDatabase::Mode::ReadOnly))
        return false;
    for (const char* sql : {"SELECT COUNT(*) FROM ZTRANSCRIPTION", "SELECT COUNT(*) FROM ZCUSTOMER", "SELECT COUNT(*) FROM ZSTOREDPARTICIPANT",
             "SELECT COUNT(*) FROM ZCUSTOMPROMPT WHERE COALESCE(ZISBUILTIN, 0) = 0"}) {
        if (db.scalarInt(QString::fromLatin1(sql)).value_or(-1) != 0)
            return false;
    }
    return true;
}
}

std::optional<QString> FormerEditionTakeover::unreadStore() { return g_unreadStore; }

void FormerEditionTakeover::takeOverStore()
{
    // Copied under temporary names and renamed into place only when all
    // three files are there (main file last), so a failed copy leaves nothing
    // half-done behind. The former folder is not ours: only regular files are
    // read (a FIFO there would hang the start), only a SQLite file is taken
    // over (a file of zeros would be refused as damaged at every start), and
    // the copy is the user's alone. One that could not be read is tried again
    // at later starts for as long as the own library, made meanwhile, holds
    // nothing.
    g_unreadStore.reset();
    const QString formerStore = Paths::formerDataDir() + QStringLiteral("/Merowind.store");
    const QString folder = Paths::xdgDataHome() + QStringLiteral("/Halvora");
    const QString target = folder + QStringLiteral("/Halvora.store");
    const auto present = [](const QString& path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); };
    if (!present(formerStore)) {
        if (flag(kStorePendingFlag))
            defaults().remove(kStorePendingFlag);
        return;
    }
    const bool ownStore = present(target);
    if (ownStore) {
        if (!flag(kStorePendingFlag))
            return;
        if (!holdsNothing(target)) {
            defaults().remove(kStorePendingFlag);
            logInfo(QStringLiteral("The former library %1 is not taken over: the library of this edition holds data now").arg(formerStore));
            return;
        }
    }
    const QString staging = folder + QStringLiteral("/.Halvora.store.takeover-") + TextRules::uuidString(QUuid::createUuid());
    QStringList copied;
    std::optional<QString> failure;
    bool unreadable = false;
    const QStringList suffixes{QString(), QStringLiteral("-wal"), QStringLiteral("-shm")};
    qint64 needed = 0;
    for (const QString& s : suffixes)
        needed += QFileInfo(formerStore + s).size();
    if (!Paths::ensurePrivateDir(folder)) {
        failure = QStringLiteral("The folder %1 could not be created").arg(folder);
    } else if (const OutsideFile former(formerStore, kMaxFormerStoreBytes); !former.isOpen()) {
        failure = QStringLiteral("%1: %2").arg(former.problem(), formerStore);
        unreadable = true;
    } else if (!StoreCopy::isSqliteFile(formerStore)) {
        failure = QStringLiteral("%1 is no SQLite file").arg(formerStore);
        unreadable = true;
    } else if (const qint64 free = StoreCopy::freeBytes(folder); free >= 0 && free < needed + StoreCopy::margin(needed)) {
        failure = QStringLiteral("%1 MB are needed on the disk of %2, %3 MB are free").arg(needed >> 20).arg(folder).arg(free >> 20);
    }
    for (const QString& s : suffixes) {
        if (failure)
            break;
        if (!s.isEmpty() && !present(formerStore + s))
            continue;
        if (const StoreCopy::Result c = StoreCopy::file(formerStore + s, staging + s, kMaxFormerStoreBytes, nullptr); c.end != StoreCopy::End::copied) {
            failure = c.error;
            unreadable = true;
            break;
        }
        copied << s;
    }
    if (!failure && !StoreCopy::isSqliteFile(staging)) {
        failure = QStringLiteral("%1 changed while it was copied and is no SQLite file").arg(formerStore);
        unreadable = true;
    }
    if (!failure) {
        // The empty library of this edition gives way whole: its side files
        // must not meet the former main file.
        if (ownStore)
            for (const QString& s : kSideFileSuffixes)
                QFile::remove(target + s);
        // Side files first: the main file appearing is what marks the move as done.
        for (const QString& s : {QStringLiteral("-wal"), QStringLiteral("-shm"), QString()}) {
            if (!copied.contains(s))
                continue;
            if (std::rename(QFile::encodeName(staging + s).constData(), QFile::encodeName(target + s).constData()) != 0) {
                failure = QStringLiteral("Renaming %1 failed").arg(target + s);
                break;
            }
        }
    }
    if (failure) {
        for (const QString& s : suffixes)
            QFile::remove(staging + s);
        if (!present(target))
            for (const QString& s : kSideFileSuffixes)
                QFile::remove(target + s);
        logError(QStringLiteral("Database migration failed: %1").arg(*failure));
        defaults().setBool(kStorePendingFlag, true);
        if (unreadable)
            g_unreadStore = formerStore;
    } else {
        defaults().remove(kStorePendingFlag);
        logInfo(QStringLiteral("Migrated database from Merowind to Halvora"));
    }
}

void FormerEditionTakeover::takeOverSettings()
{
    // Once, and only keys this application does not hold yet. The
    // file is read from a private copy, made only of a regular file of a
    // settings file's size.
    const QString formerSettings = Paths::formerSettingsFile();
    if (!flag(kSettingsTakeoverFlag) && (QFileInfo::exists(formerSettings) || QFileInfo(formerSettings).isSymLink())) {
        OutsideFile file(formerSettings, kMaxFormerSettingsBytes);
        const QString copy = Paths::tempDir() + QStringLiteral("/Halvora_formerSettings_") + TextRules::uuidString(QUuid::createUuid())
            + QStringLiteral(".conf");
        QString error;
        if (!file.isOpen()) {
            file.logRefusal(QStringLiteral("Taking over the former settings"), kLogSource);
        } else if (!file.copyTo(copy, &error)) {
            logError(QStringLiteral("Taking over the former settings failed: %1").arg(error));
        } else {
            const auto removeCopy = qScopeGuard([&copy] { QFile::remove(copy); });
            UserDefaults former(copy);
            int copiedKeys = 0;
            for (const QString& key : kTakeoverKeys) {
                if (!former.contains(key) || defaults().contains(key))
                    continue;
                defaults().setString(key, former.string(key).value_or(QString()));
                ++copiedKeys;
            }
            if (copiedKeys > 0)
                logInfo(QStringLiteral("Migrated %1 UserDefaults from %2").arg(copiedKeys).arg(formerSettings));
            defaults().setBool(kSettingsTakeoverFlag, true);
            defaults().sync();
        }
    }
}

void FormerEditionTakeover::takeOverLogs()
{
    const QString formerLogs = Paths::formerLogDir();
    const QString logs = Paths::logDir();
    if (QFileInfo::exists(formerLogs) && !QFileInfo::exists(logs)) {
        QDir().mkpath(QFileInfo(logs).absolutePath());
        QDir().rename(formerLogs, logs);
        logInfo(QStringLiteral("Migrated logs from Merowind to Halvora"));
    }
}
