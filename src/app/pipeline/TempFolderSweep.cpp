#include "app/pipeline/TempFolderSweep.h"

#include "core/TextRules.h"
#include "models/Transcription.h"
#include "platform/AppLogger.h"
#include "platform/PartialFiles.h"
#include "platform/WorkPool.h"
#include "services/audio/MeetingAudio.h"
#include "services/audio/SharedAudioReport.h"
#include "services/store/DatabaseService.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace {
constexpr auto kLogSource = "Halvora/HalvoraApp";

bool contains(const QSet<QString>& inUse, const QString& path)
{
    if (inUse.contains(QDir::cleanPath(path)))
        return true;
    const QString real = QFileInfo(path).canonicalFilePath();
    return !real.isEmpty() && inUse.contains(real);
}
}

QSet<QString> TempFolderSweep::meetingAudio()
{
    QSet<QString> inUse;
    if (!DatabaseService::isStarted())
        return inUse;
    for (const auto& t : DatabaseService::shared().modelContext().fetch<Transcription>()) {
        if (const std::optional<QUrl> audio = t->audioURL(); audio && audio->isLocalFile()) {
            inUse.insert(QDir::cleanPath(audio->toLocalFile()));
            // The same file by another way of writing its path.
            if (const QString real = QFileInfo(audio->toLocalFile()).canonicalFilePath(); !real.isEmpty())
                inUse.insert(real);
        }
    }
    return inUse;
}

bool TempFolderSweep::isMeetingAudio(const QString& path)
{
    // Without the store nobody can tell: nothing counts as free to remove.
    if (!DatabaseService::isStarted())
        return true;
    return contains(meetingAudio(), path);
}

QFuture<QStringList> TempFolderSweep::sweepAtStart()
{
    if (!DatabaseService::isStarted())
        return QtFuture::makeReadyFuture(QStringList {});
    PartialFiles::shared().setKeeper(&TempFolderSweep::isMeetingAudio);
    // Read once, on this thread (the pool must not touch the store's
    // context), from the records alone: the start reaches the window without
    // a file system call per meeting. Each path with the length of the first
    // meeting that names it.
    QHash<QString, double> lengths;
    // Every meeting's path with its name for the log, for the look for
    // meetings that name one file.
    QList<QPair<QString, QString>> named;
    for (const auto& t : DatabaseService::shared().modelContext().fetch<Transcription>()) {
        if (const std::optional<QUrl> audio = t->audioURL(); audio && audio->isLocalFile()) {
            const QString path = QDir::cleanPath(audio->toLocalFile());
            if (!lengths.contains(path))
                lengths.insert(path, t->duration());
            named.append({path, QStringLiteral("'%1' (%2)").arg(t->title(), TextRules::uuidString(t->id()))});
        }
    }
    // Beside the window, and ended by the quit: what is not done stays named
    // for the next start.
    SharedAudioReport* report = &SharedAudioReport::shared();
    return WorkPool::shared().run([lengths, named, report] {
        const auto stopped = [] { return WorkStop::current().raised(); };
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
        // Meetings that name one file (a library from before imports refused
        // that): a trim of one of them is refused, as it would cut the others.
        const QList<QStringList> shared = MeetingAudio::sharedFiles(named, stopped);
        if (!shared.isEmpty())
            report->reportFound();
        for (const QStringList& group : shared)
            AppLogger::shared().warning(QStringLiteral("%1 meetings name one audio file, %2: %3")
                                            .arg(group.size() - 1)
                                            .arg(group.front(), group.mid(1).join(QStringLiteral(", "))),
                kLogSource);
        // The same file by another way of writing its path.
        QSet<QString> inUse;
        inUse.reserve(lengths.size() * 2);
        for (auto it = lengths.keyBegin(); it != lengths.keyEnd(); ++it) {
            if (stopped())
                return QStringList {};
            inUse.insert(*it);
            if (const QString real = QFileInfo(*it).canonicalFilePath(); !real.isEmpty())
                inUse.insert(real);
        }
        const QStringList removed = PartialFiles::shared().sweepStale(stopped, [&inUse](const QString& p) { return contains(inUse, p); });
        if (!removed.isEmpty())
            AppLogger::shared().info(QStringLiteral("Removed %1 partial file(s) an earlier run left: %2")
                                         .arg(removed.size())
                                         .arg(removed.join(QStringLiteral(", "))),
                kLogSource);
        return removed;
    });
}
