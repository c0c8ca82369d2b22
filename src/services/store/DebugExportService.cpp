#include "services/store/DebugExportService.h"

#include "core/FixedDates.h"
#include "core/SettingsKeys.h"
#include "core/TextRules.h"
#include "platform/AppLogger.h"
#include "platform/Clock.h"
#include "platform/OutsideFile.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/WritableOwnFile.h"
#include "platform/WorkPool.h"
#include "services/export/TranscriptExportCoordinator.h"
#include "services/store/DatabaseService.h"
#include "services/store/DumpLedger.h"
#include "services/store/DumpSnapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace DebugExportService {

namespace {
const QString kLogSource = QStringLiteral("DebugExportService");

QString abbreviated(QString text)
{
    const QString home = Paths::homeDir();
    return home.isEmpty() ? text : text.replace(home, QStringLiteral("~"));
}

QString keyCell(const QString& key)
{
    const auto stored = UserDefaults::standard().string(key);
    return stored && !stored->isEmpty() ? maskedKey(*stored) : QStringLiteral("❌ Nicht konfiguriert");
}

QString pathCell(const QString& key)
{
    const auto stored = UserDefaults::standard().string(key);
    return stored ? abbreviated(*stored) : QStringLiteral("-");
}

QString languageName(const QString& code)
{
    if (code == QLatin1String("de"))
        return QStringLiteral("Deutsch");
    if (code == QLatin1String("en"))
        return QStringLiteral("Englisch");
    if (code == QLatin1String("auto"))
        return QStringLiteral("Mehrsprachig");
    return code;
}
}

QString maskedKey(const QString& key)
{
    // A short key would otherwise stand in the file whole; half of it is enough to recognise it.
    const int shown = key.size() > 8 ? 8 : int(key.size()) / 2;
    return key.left(shown) + QStringLiteral("...***");
}

QString defaultDumpFolder() { return QDir(Paths::xdgDataHome()).filePath(QStringLiteral("Halvora/Dumps")); }

QString dumpFolder()
{
    const QString configured = UserDefaults::standard().stringOr(SettingsKeys::debugDumpFolderPath, QString());
    return configured.isEmpty() ? defaultDumpFolder() : configured;
}

namespace {
// The settings' part of the dump, taken where they live: the main thread.
DumpSnapshot settingsSnapshot(const QDateTime& now)
{
    DumpSnapshot s;
    s.now = now;
    s.home = Paths::homeDir();
    UserDefaults& defaults = UserDefaults::standard();
    s.assemblyKey = keyCell(SettingsKeys::assemblyAIApiKey);
    s.openaiKey = keyCell(SettingsKeys::openaiApiKey);
    s.language = languageName(defaults.stringOr(SettingsKeys::assemblyAIDefaultLanguage, QStringLiteral("de")));
    s.recordingFolder = pathCell(SettingsKeys::recordingDefaultFolderPath);
    // The vault notes go to now, not only the former edition's key.
    const QString vault = TranscriptExportCoordinator::vaultRoot();
    s.vault = vault.isEmpty() ? QStringLiteral("-") : abbreviated(vault);
    s.debugEnabled = defaults.boolOr(SettingsKeys::debugEnabled, false);
    s.onboardingCompleted = defaults.boolOr(SettingsKeys::onboardingCompleted, false);
    s.databaseURL = DatabaseService::databaseURL();
    return s;
}

// The store's part, from its file: any thread.
std::optional<DumpFailure> readStore(DumpSnapshot& s, const QString& path, const std::atomic_bool* stop)
{
    const auto why = s.readStore(path, stop);
    if (!why)
        return std::nullopt;
    AppLogger::shared().error(QStringLiteral("Debug dump failed: ") + *why, kLogSource);
    return DumpFailure {*why};
}

// Writes one dump file; any thread.
Result<QString, DumpFailure> writeDump(const QString& folder, const QString& name, const QString& text)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    // The dump lists the user's meetings and people: readable by the user
    // alone. Whatever stands at its name is replaced, never opened: a FIFO
    // there would hold the quit for good, a link would lead the dump into
    // another file.
    QByteArray bytes = text.toUtf8();
    // Two dumps within one second share a name: the earlier one stays, above
    // the new one. Only a regular file of ours is read for that, never what a
    // link leads to, and only one of a dump's size: a larger file at the name
    // is no dump of ours, and reading and writing it again would hold the
    // quit past its bound, which cuts the dump off.
    if (!QFileInfo(path).isSymLink()) {
        constexpr qint64 kEarlierDumpMaxBytes = 16LL * 1024 * 1024;
        OutsideFile earlier(path, kEarlierDumpMaxBytes);
        if (earlier.isOpen())
            bytes.prepend(earlier.file().readAll() + '\n');
        else if (earlier.refusal() == OutsideFile::Refusal::tooLarge)
            AppLogger::shared().warning(QStringLiteral("A file of %1 stands at the dump's name; the dump replaces it").arg(earlier.problem()), kLogSource);
    }
    // Named while it is written: a quit that cannot wait for a large dump
    // leaves its temporary file to the next start.
    const int failure = WritableOwnFile::replaceFile(path, bytes, WritableOwnFile::Replacement {.journaled = true});
    const QString error = failure ? QString::fromLocal8Bit(std::strerror(failure)) : QString();
    if (failure == 0) {
        AppLogger::shared().info(QStringLiteral("Debug dump created: ") + name, kLogSource);
        DumpLedger::notePruning(path, keptDumps);
        return path;
    }
    AppLogger::shared().error(QStringLiteral("Debug dump failed: %1: %2").arg(error, path), kLogSource);
    return DumpFailure {error};
}

// A store whose file was found damaged, or that could not be read whole,
// before or while the snapshot was taken, gives no faithful dump: what it
// could not read would be missing from it without a word.
std::optional<DumpFailure> damagedStore()
{
    const auto damage = DatabaseService::shared().damage();
    const auto unread = DatabaseService::shared().modelContainer().incompleteRead();
    if (!damage && !unread)
        return std::nullopt;
    const DumpFailure failure {damage ? QStringLiteral("the store file %1 is damaged (%2)").arg(DatabaseService::databaseURL(), *damage)
                                      : QStringLiteral("%1 could not be read whole from %2").arg(unread->table, DatabaseService::databaseURL())};
    AppLogger::shared().error(QStringLiteral("Debug dump failed: ") + failure.description, kLogSource);
    return failure;
}

QString dumpName(const QDateTime& now)
{
    return FixedDates::format(now.toLocalTime(), QStringLiteral("yyyy-MM-dd_HH-mm-ss")) + QStringLiteral("_database-dump.md");
}

// The store's file holds what the program shows: changes not saved yet are
// saved first, as the quit's checkpoint would save them.
QString savedStorePath()
{
    DatabaseService& db = DatabaseService::shared();
    if (db.modelContext().hasChanges())
        db.save();
    return db.modelContainer().path();
}

struct BackgroundDump {
    QFuture<void> work;
    // Raised once the quit no longer waits for it: its read ends, so it
    // holds no read of the file through the store's last checkpoint.
    std::shared_ptr<std::atomic_bool> abandoned;
};
QMutex backgroundMutex;
QList<BackgroundDump> backgroundDumps;
}

QString dumpText(const QDateTime& now)
{
    DumpSnapshot snapshot = settingsSnapshot(now);
    if (readStore(snapshot, savedStorePath(), nullptr))
        return QString();
    return snapshot.text();
}

void exportDatabaseDumpInBackground()
{
    // The quit's dump costs the main thread the settings alone: the store is
    // read from its file on the pool, on a connection of its own, so no
    // meeting is read or made here, also while they still wait to be read.
    if (damagedStore())
        return;
    const QString path = savedStorePath();
    const QDateTime now = Clock::shared().now();
    auto snapshot = std::make_shared<DumpSnapshot>(settingsSnapshot(now));
    const QString folder = dumpFolder();
    const QString name = dumpName(now);
    auto abandoned = std::make_shared<std::atomic_bool>(false);
    QMutexLocker lock(&backgroundMutex);
    // A dump the quit stops for is still written whole.
    backgroundDumps.append({WorkPool::shared().run([snapshot, path, folder, name, abandoned] {
        if (!readStore(*snapshot, path, abandoned.get()) && !abandoned->load())
            writeDump(folder, name, snapshot->text());
    }),
        abandoned});
}

void abandonBackgroundDumps()
{
    QMutexLocker lock(&backgroundMutex);
    for (const BackgroundDump& d : std::as_const(backgroundDumps))
        d.abandoned->store(true);
}

void waitForBackgroundDumps()
{
    QList<BackgroundDump> running;
    {
        QMutexLocker lock(&backgroundMutex);
        running.swap(backgroundDumps);
    }
    for (BackgroundDump& d : running)
        d.work.waitForFinished();
}

Result<QString, DumpFailure> exportDatabaseDump()
{
    if (const auto failure = damagedStore())
        return *failure;
    const QString path = savedStorePath();
    const QDateTime now = Clock::shared().now();
    DumpSnapshot snapshot = settingsSnapshot(now);
    if (const auto failure = readStore(snapshot, path, nullptr))
        return *failure;
    return writeDump(dumpFolder(), dumpName(now), snapshot.text());
}
}
