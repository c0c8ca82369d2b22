#include "app/pipeline/TempFolderSweep.h"

#include "core/TextRules.h"
#include "models/Transcription.h"
#include "platform/AppLogger.h"
#include "platform/PartialFiles.h"
#include "platform/WorkPool.h"
#include "services/audio/MeetingAudio.h"
#include "services/store/DatabaseService.h"

#include <QDir>
#include <QFileInfo>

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
    // A cut an earlier run ended between its record's save and its rename
    // takes its place when the record holds its length; else it is swept.
    const QStringList finished = PartialFiles::shared().finishReplacements([](const PartialFiles::Entry& e) {
        for (const auto& t : DatabaseService::shared().modelContext().fetch<Transcription>()) {
            const std::optional<QUrl> audio = t->audioURL();
            if (audio && audio->isLocalFile() && QDir::cleanPath(audio->toLocalFile()) == e.replaces)
                return t->duration() == e.seconds;
        }
        return false;
    });
    if (!finished.isEmpty())
        AppLogger::shared().info(QStringLiteral("Finished %1 replacement(s) an earlier run left half-way: %2")
                                     .arg(finished.size())
                                     .arg(finished.join(QStringLiteral(", "))),
            kLogSource);
    // Meetings that name one file (a library from before imports refused
    // that): a trim of one of them is refused, as it would cut the others.
    for (const auto& group : MeetingAudio::sharedFiles()) {
        QStringList titles;
        for (const auto& t : group)
            titles << QStringLiteral("'%1' (%2)").arg(t->title(), TextRules::uuidString(t->id()));
        AppLogger::shared().warning(QStringLiteral("%1 meetings name one audio file, %2: %3")
                                        .arg(group.size())
                                        .arg(group.front()->audioURL()->toLocalFile(), titles.join(QStringLiteral(", "))),
            kLogSource);
    }
    // Read once, on this thread: the pool must not touch the store's context.
    const QSet<QString> inUse = meetingAudio();
    return WorkPool::shared().run([inUse] {
        const QStringList removed = PartialFiles::shared().sweepStale(
            [] { return WorkStop::current().raised(); }, [&inUse](const QString& p) { return contains(inUse, p); });
        if (!removed.isEmpty())
            AppLogger::shared().info(QStringLiteral("Removed %1 partial file(s) an earlier run left: %2")
                                         .arg(removed.size())
                                         .arg(removed.join(QStringLiteral(", "))),
                kLogSource);
        return removed;
    });
}
