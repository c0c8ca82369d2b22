#include "app/pipeline/TempFolderSweep.h"

#include "app/pipeline/MeetingAudioPaths.h"

#include "core/FutureContinuation.h"
#include "core/TextRules.h"
#include "models/Transcription.h"
#include "platform/AppLogger.h"
#include "platform/PartialFiles.h"
#include "platform/WorkPool.h"
#include "platform/persistence/ModelContext.h"
#include "platform/persistence/SqliteDatabase.h"
#include "services/audio/MeetingAudio.h"
#include "services/audio/SharedAudioReport.h"
#include "services/store/DatabaseService.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <functional>

namespace {
constexpr auto kLogSource = "Halvora/HalvoraApp";

// Every meeting's audio path with the length of the first meeting that
// names it; beside each path its meeting's title, and its id for the log.
struct MeetingFiles {
    QHash<QString, double> lengths;
    QStringList paths;
    QStringList titles;
    QList<QUuid> ids;

    void add(const std::optional<QUrl>& audio, double duration, const QString& title, const QUuid& id)
    {
        if (!audio || !audio->isLocalFile())
            return;
        const QString path = QDir::cleanPath(audio->toLocalFile());
        if (!lengths.contains(path))
            lengths.insert(path, duration);
        paths << path;
        titles << title;
        ids << id;
    }
};

// The same from the file, for the work beside the window while the
// meetings wait to be read: nothing of them differs from their rows then.
// Nothing when the file cannot say: then nobody can tell what is in use.
std::optional<MeetingFiles> readMeetingFiles(const QString& store)
{
    SqliteDatabase db;
    if (!db.open(store, SqliteDatabase::Mode::ReadOnly))
        return std::nullopt;
    const EntityDescription& e = Transcription::entityDescription();
    const auto column = [&e](const char* name) {
        return SqliteDatabase::quoteIdentifier(e.attributes[size_t(e.attributeIndex(QLatin1String(name)))].column());
    };
    SqliteStatement st = db.prepare(QStringLiteral("SELECT %1, %2, %3, %4 FROM %5 ORDER BY Z_PK")
                                        .arg(column("audioURL"), column("duration"), column("title"), column("id"),
                                            SqliteDatabase::quoteIdentifier(e.table())));
    if (!st.isValid())
        return std::nullopt;
    MeetingFiles files;
    while (st.step())
        files.add(st.isNull(0) ? std::nullopt : std::optional<QUrl>(QUrl(st.columnText(0))), st.columnDouble(1), st.columnText(2),
            QUuid::fromRfc4122(st.columnBytes(3)));
    if (st.failed())
        return std::nullopt;
    return files;
}

// Meetings that name one file (a library from before imports refused that,
// or a file written over in place with another recording): a trim of one of
// them is refused, as it would cut the others. The main window's band says
// them; the start also logs them.
void reportSharedFiles(SharedAudioReport& report, const MeetingFiles& files, const std::function<bool()>& stopped, bool log)
{
    QList<SharedAudioReport::SharedFile> found;
    for (const QList<qsizetype>& group : MeetingAudio::sharedFiles(files.paths, stopped)) {
        SharedAudioReport::SharedFile file {files.paths[group.front()], {}};
        QStringList names;
        for (const qsizetype i : group) {
            file.titles << files.titles[i];
            names << QStringLiteral("'%1' (%2)").arg(files.titles[i], TextRules::uuidString(files.ids[i]));
        }
        if (log)
            AppLogger::shared().warning(
                QStringLiteral("%1 meetings name one audio file, %2: %3").arg(group.size()).arg(file.path, names.join(QStringLiteral(", "))),
                kLogSource);
        found << file;
    }
    // A look cut short says nothing: what it did not reach may differ.
    if (!stopped())
        report.report(found);
}

bool contains(const QSet<QString>& inUse, const QString& path)
{
    if (inUse.contains(QDir::cleanPath(path)))
        return true;
    const QString real = QFileInfo(path).canonicalFilePath();
    return !real.isEmpty() && inUse.contains(real);
}

// Each path and, where it differs, the same file by another way of writing it.
template <class Paths>
QSet<QString> withRealPaths(const Paths& paths, const std::function<bool()>& stopped = {})
{
    QSet<QString> inUse;
    inUse.reserve(qsizetype(paths.size()) * 2);
    for (const QString& path : paths) {
        if (stopped && stopped())
            return {};
        MeetingAudioPaths::addWithRealPath(inUse, path);
    }
    return inUse;
}

bool memoryIsTheLibrary() { return !DatabaseService::shared().writesStopped(); }

// The meetings' paths looked at here, as the start's sweep has not told them
// (a question before its answer, a test's library): never while the meetings
// wait to be read nor once the quit is under way, where the look would read
// the whole library at once on this thread.
void lookAtTheMeetings(ModelContext& context)
{
    MeetingAudioPaths& known = MeetingAudioPaths::shared();
    const quint64 watch = known.watch(context);
    if (WorkPool::shared().isStopping() || context.waitsToRead(Transcription::entityDescription().index))
        return;
    if (memoryIsTheLibrary()) {
        QStringList paths;
        for (const auto& t : context.fetch<Transcription>())
            if (const std::optional<QUrl> audio = t->audioURL(); audio && audio->isLocalFile())
                paths << audio->toLocalFile();
        if (memoryIsTheLibrary())
            return known.know(watch, withRealPaths(paths));
    }
    // A read that failed or found damage left meetings out of memory: their
    // files are known to the library file alone.
    const QString store = DatabaseService::databaseURL();
    const std::optional<MeetingFiles> files = readMeetingFiles(store);
    if (!files) {
        AppLogger::shared().warning(QStringLiteral("The meetings' audio files could not be read from %1; every file counts as one").arg(store), kLogSource);
        return;
    }
    known.know(watch, withRealPaths(files->lengths.keys()));
}
}

std::optional<bool> TempFolderSweep::meetingUses(const QString& path)
{
    if (!DatabaseService::isStarted())
        return std::nullopt;
    ModelContext& context = DatabaseService::shared().modelContext();
    MeetingAudioPaths& known = MeetingAudioPaths::shared();
    if (!known.watches(context) || !known.isKnown())
        lookAtTheMeetings(context);
    return known.uses(path);
}

bool TempFolderSweep::isMeetingAudio(const QString& path)
{
    // When nobody can tell, nothing counts as free to remove.
    return meetingUses(path).value_or(true);
}

QFuture<QStringList> TempFolderSweep::sweepAtStart()
{
    if (!DatabaseService::isStarted())
        return QtFuture::makeReadyFuture(QStringList {});
    PartialFiles::shared().setKeeper(&TempFolderSweep::meetingUses);
    // The paths meetings take from now on are noted as they change.
    const quint64 watch = MeetingAudioPaths::shared().watch(DatabaseService::shared().modelContext());
    // Read once, on this thread (the pool must not touch the store's
    // context), from the records alone: the start reaches the window without
    // a file system call per meeting. A large library's meetings are read
    // once the window is up; their rows are read beside it instead.
    std::optional<MeetingFiles> known;
    ModelContext& context = DatabaseService::shared().modelContext();
    if (!context.waitsToRead(Transcription::entityDescription().index) && memoryIsTheLibrary()) {
        known.emplace();
        for (const auto& t : context.fetch<Transcription>())
            known->add(t->audioURL(), t->duration(), t->title(), t->id());
    }
    const QString store = DatabaseService::databaseURL();
    // Beside the window, and ended by the quit: what is not done stays named
    // for the next start.
    // Made here, on the main thread, where it lives.
    SharedAudioReport* report = &SharedAudioReport::shared();
    return WorkPool::shared().run([known, store, report, watch] {
        const auto stopped = [] { return WorkStop::current().raised(); };
        const std::optional<MeetingFiles> files = known ? known : readMeetingFiles(store);
        if (!files) {
            AppLogger::shared().warning(QStringLiteral("The meetings' audio files could not be read from %1; nothing was swept").arg(store), kLogSource);
            return QStringList {};
        }
        const QHash<QString, double>& lengths = files->lengths;
        // A cut an earlier run ended between its record's save and its
        // rename takes its place when the record holds its length; else it
        // is swept.
        const QStringList finished = PartialFiles::shared().finishReplacements(
            [&lengths](const PartialFiles::Entry& e) {
                const auto it = lengths.constFind(e.replaces);
                return it != lengths.constEnd() && *it == e.seconds;
            },
            stopped);
        if (!finished.isEmpty())
            AppLogger::shared().info(QStringLiteral("Finished %1 replacement(s) an earlier run left half-way: %2")
                                         .arg(finished.size())
                                         .arg(finished.join(QStringLiteral(", "))),
                kLogSource);
        reportSharedFiles(*report, *files, stopped, true);
        const QSet<QString> inUse = withRealPaths(lengths.keys(), stopped);
        if (stopped())
            return QStringList {};
        MeetingAudioPaths::shared().know(watch, inUse);
        const QStringList removed = PartialFiles::shared().sweepStale(stopped, [&inUse](const QString& p) { return contains(inUse, p); });
        if (!removed.isEmpty())
            AppLogger::shared().info(QStringLiteral("Removed %1 partial file(s) an earlier run left: %2")
                                         .arg(removed.size())
                                         .arg(removed.join(QStringLiteral(", "))),
                kLogSource);
        return removed;
    });
}

void TempFolderSweep::lookForSharedFilesAgain()
{
    if (!DatabaseService::isStarted())
        return;
    // One look at a time; saves meanwhile ask for one more after it.
    static bool looking = false;
    static bool again = false;
    if (looking) {
        again = true;
        return;
    }
    looking = true;
    again = false;
    SharedAudioReport* report = &SharedAudioReport::shared();
    const QString store = DatabaseService::databaseURL();
    FutureContinuation::onFinished(WorkPool::shared().run([report, store] {
        const auto stopped = [] { return WorkStop::current().raised(); };
        if (const std::optional<MeetingFiles> files = readMeetingFiles(store))
            reportSharedFiles(*report, *files, stopped, false);
    }),
        report, [] {
            looking = false;
            if (again)
                lookForSharedFilesAgain();
        });
}
