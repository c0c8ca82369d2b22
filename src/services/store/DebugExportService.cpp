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
#include "platform/persistence/ModelContext.h"
#include "services/export/TranscriptExportCoordinator.h"
#include "services/store/DatabaseService.h"
#include "services/store/DumpLedger.h"
#include "services/store/DumpSnapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <sys/stat.h>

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

std::atomic_int storeReads {0};

// The store's part, from its file: any thread.
std::optional<DumpFailure> readStore(DumpSnapshot& s, const QString& path, const std::atomic_bool* stop)
{
    ++storeReads;
    const auto why = s.readStore(path, stop);
    if (!why)
        return std::nullopt;
    AppLogger::shared().error(QStringLiteral("Debug dump failed: ") + *why, kLogSource);
    return DumpFailure {*why};
}

// Writes one dump file; any thread. `superseded`: this run's kept dump,
// which the new one replaces also when it has the same name.
enum class DumpKind { asked, kept };
Result<QString, DumpFailure> writeDump(
    const QString& folder, const QString& name, QByteArray bytes, const QString& superseded = QString(), DumpKind kind = DumpKind::asked)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    // The dump lists the user's meetings and people: readable by the user
    // alone. Whatever stands at its name is replaced, never opened: a FIFO
    // there would hold the quit for good, a link would lead the dump into
    // another file.
    // Two dumps within one second share a name: the earlier one stays, above
    // the new one. Only a regular file of ours is read for that, never what a
    // link leads to, and only one of a dump's size: a larger file at the name
    // is no dump of ours, and reading and writing it again would hold the
    // quit past its bound, which cuts the dump off.
    if (path != superseded && !QFileInfo(path).isSymLink()) {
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
        // The kept dump has a line of its own: one "created" line a quit.
        AppLogger::shared().info((kind == DumpKind::kept ? QStringLiteral("Kept dump written: ") : QStringLiteral("Debug dump created: ")) + name, kLogSource);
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

namespace {
// Which file a path names now: a kept dump is removed only while it is
// still the file this run wrote.
std::optional<std::pair<dev_t, ino_t>> fileIdentity(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return std::pair {st.st_dev, st.st_ino};
}

// The last whole read of the store for a dump: the saves seen when it
// began, what it read, and the dump it wrote.
struct KeptDump {
    qint64 generation = -1;
    // Its companies, people and meetings as the dump's text has them.
    std::shared_ptr<const QByteArray> store;
    DumpSnapshot::Counts counts;
    QString file;
    std::optional<std::pair<dev_t, ino_t>> fileId;
};
// The quit's dump, handed to a read for the kept dump still under way.
struct QuitOrder {
    std::shared_ptr<DumpSnapshot> snapshot;
    QString folder, name;
    KeptDump last;
};
struct KeepingRead {
    qint64 generation = 0;
    QFuture<void> work;
    std::shared_ptr<std::atomic_bool> abandoned = std::make_shared<std::atomic_bool>(false);
    // Under keptMutex.
    bool done = false;
    std::optional<QuitOrder> quit;
};
struct Keeping {
    // The main thread's.
    bool on = false;
    const ModelContext* context = nullptr;
    QString path;
    qint64 generation = 0;
    Clock::TimerId timer = 0;
    qint64 firstUndumpedMs = -1;
    QMetaObject::Connection saves;
    // Under keptMutex.
    KeptDump kept;
    std::shared_ptr<KeepingRead> running;
};
QMutex keptMutex;
Keeping keeping;

// A dump of the store as kept, at the time and with the settings of `snapshot`.
QByteArray keptDumpBytes(const DumpSnapshot& snapshot, const KeptDump& kept)
{
    return snapshot.headText().toUtf8() + *kept.store + snapshot.settingsText(kept.counts).toUtf8();
}

// The kept dump's file while it is still the one this run wrote.
QString keptFile(const KeptDump& kept)
{
    return !kept.file.isEmpty() && kept.fileId && fileIdentity(kept.file) == kept.fileId ? kept.file : QString();
}

void removeKeptFile(const KeptDump& kept, const QString& written)
{
    const QString file = keptFile(kept);
    if (!file.isEmpty() && file != written)
        QFile::remove(file);
}

// The quit's dump: this run's kept dump, now older than it, goes.
void writeDumpInPlaceOfKept(const QString& folder, const QString& name, QByteArray bytes, const KeptDump& kept)
{
    const auto written = writeDump(folder, name, std::move(bytes), keptFile(kept));
    if (written)
        removeKeptFile(kept, written.value());
}

void stopKeeping()
{
    keeping.on = false;
    QObject::disconnect(keeping.saves);
    if (keeping.timer)
        Clock::shared().cancel(keeping.timer);
    keeping.timer = 0;
    keeping.firstUndumpedMs = -1;
}

// On the pool: reads the store for the kept dump and writes it, or the
// quit's dump when the quit came meanwhile. It counts as done, for the
// quit, only once its file is written: a quit before then hands it its own.
void keepingRead(const std::shared_ptr<KeepingRead>& run, const std::shared_ptr<DumpSnapshot>& snapshot, const QString& path,
    const QString& folder, const QString& name)
{
    ++storeReads;
    const auto why = snapshot->readStore(path, run->abandoned.get());
    std::optional<QuitOrder> quit;
    {
        QMutexLocker lock(&keptMutex);
        if (why || run->abandoned->load()) {
            run->done = true;
            if (why && !run->abandoned->load())
                AppLogger::shared().error(QStringLiteral("Debug dump failed: ") + *why, kLogSource);
            return;
        }
        quit = std::exchange(run->quit, std::nullopt);
    }
    KeptDump own {run->generation, std::make_shared<const QByteArray>(snapshot->storeText().toUtf8()), snapshot->counts(), QString(), std::nullopt};
    std::optional<QString> written;
    if (!quit) {
        if (const auto w = writeDump(folder, name, keptDumpBytes(*snapshot, own), QString(), DumpKind::kept))
            written = w.value();
    }
    if (written) {
        own.file = *written;
        own.fileId = fileIdentity(*written);
    }
    KeptDump previous;
    {
        QMutexLocker lock(&keptMutex);
        run->done = true;
        if (!quit)
            quit = std::exchange(run->quit, std::nullopt);
        // Written whole, it is the last whole dump also when a newer read
        // took its place meanwhile: that one removes it once written.
        if (!quit && written && run->generation >= keeping.kept.generation) {
            previous = keeping.kept;
            keeping.kept = own;
        }
    }
    if (quit) {
        // This read's own dump, when it was written before the quit came,
        // goes too.
        const QString superseded = own.file.isEmpty() ? keptFile(quit->last) : keptFile(own);
        if (const auto quitDump = writeDump(quit->folder, quit->name, keptDumpBytes(*quit->snapshot, own), superseded)) {
            removeKeptFile(quit->last, quitDump.value());
            removeKeptFile(own, quitDump.value());
        }
        return;
    }
    if (written)
        removeKeptFile(previous, *written);
}

// On the main thread: a read for the kept dump, in place of one under way.
void startKeepingRead()
{
    keeping.firstUndumpedMs = -1;
    if (!keeping.on || WorkPool::shared().isStopping() || !UserDefaults::standard().boolOr(SettingsKeys::debugEnabled, true))
        return;
    if (DatabaseService::shared().damage() || DatabaseService::shared().modelContainer().incompleteRead())
        return;
    const QDateTime now = Clock::shared().now();
    auto snapshot = std::make_shared<DumpSnapshot>(settingsSnapshot(now));
    auto run = std::make_shared<KeepingRead>();
    run->generation = keeping.generation;
    QMutexLocker lock(&keptMutex);
    if (keeping.running && !keeping.running->done)
        keeping.running->abandoned->store(true);
    keeping.running = run;
    run->work = WorkPool::shared().run([run, snapshot, path = keeping.path, folder = dumpFolder(), name = dumpName(now)] {
        keepingRead(run, snapshot, path, folder, name);
    });
}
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
    // A store not saved since the kept dump's read began is not read again.
    if (damagedStore())
        return;
    const QString path = savedStorePath();
    const QDateTime now = Clock::shared().now();
    auto snapshot = std::make_shared<DumpSnapshot>(settingsSnapshot(now));
    const QString folder = dumpFolder();
    const QString name = dumpName(now);
    auto abandoned = std::make_shared<std::atomic_bool>(false);
    const bool kept = keeping.on && keeping.path == path;
    const qint64 generation = keeping.generation;
    stopKeeping();
    QMutexLocker keptLock(&keptMutex);
    const KeptDump last = std::exchange(keeping.kept, KeptDump {});
    const std::shared_ptr<KeepingRead> running = std::exchange(keeping.running, nullptr);
    QMutexLocker lock(&backgroundMutex);
    if (kept && last.store && last.generation == generation) {
        if (running && !running->done)
            running->abandoned->store(true);
        backgroundDumps.append({WorkPool::shared().run([snapshot, last, folder, name] {
            writeDumpInPlaceOfKept(folder, name, keptDumpBytes(*snapshot, last), last);
        }),
            abandoned});
        return;
    }
    if (kept && running && !running->done && running->generation == generation) {
        // The read under way sees the store as it stands: it writes the
        // quit's dump too.
        running->quit = QuitOrder {snapshot, folder, name, last};
        backgroundDumps.append({running->work, running->abandoned});
        return;
    }
    if (running && !running->done)
        running->abandoned->store(true);
    keptLock.unlock();
    // A dump the quit stops for is still written whole.
    backgroundDumps.append({WorkPool::shared().run([snapshot, path, folder, name, abandoned, last] {
        if (!readStore(*snapshot, path, abandoned.get()) && !abandoned->load())
            writeDumpInPlaceOfKept(folder, name, snapshot->text().toUtf8(), last);
    }),
        abandoned});
}

void keepDumpCurrent()
{
    ModelContext* context = &DatabaseService::shared().modelContext();
    if (keeping.on && keeping.context == context && keeping.path == DatabaseService::shared().modelContainer().path())
        return;
    stopKeeping();
    {
        QMutexLocker lock(&keptMutex);
        keeping.kept = KeptDump {};
    }
    keeping.on = true;
    keeping.path = DatabaseService::shared().modelContainer().path();
    keeping.context = context;
    keeping.saves = QObject::connect(context, &ModelContext::didSave, &DatabaseService::shared(), [] {
        ++keeping.generation;
        if (!keeping.on)
            return;
        const qint64 nowMs = Clock::shared().monotonicMs();
        if (keeping.firstUndumpedMs < 0)
            keeping.firstUndumpedMs = nowMs;
        if (keeping.timer)
            Clock::shared().cancel(keeping.timer);
        const qint64 delay = std::min<qint64>(keptDumpDelayMs, keeping.firstUndumpedMs + keptDumpLatestMs - nowMs);
        keeping.timer = Clock::shared().singleShot(std::max<qint64>(0, delay), &DatabaseService::shared(), [] {
            keeping.timer = 0;
            startKeepingRead();
        });
    });
    startKeepingRead();
}

int storeReadsForDumps() { return storeReads.load(); }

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
    QFuture<void> keepingWork;
    {
        QMutexLocker lock(&keptMutex);
        if (keeping.running)
            keepingWork = keeping.running->work;
    }
    keepingWork.waitForFinished();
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
    return writeDump(dumpFolder(), dumpName(now), snapshot.text().toUtf8());
}
}
