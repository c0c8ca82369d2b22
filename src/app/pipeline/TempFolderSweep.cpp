#include "app/pipeline/TempFolderSweep.h"

#include "models/Transcription.h"
#include "platform/AppLogger.h"
#include "platform/PartialFiles.h"
#include "platform/Paths.h"
#include "services/store/DatabaseService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
constexpr auto kLogSource = "Halvora/HalvoraApp";
// The name MP3ConverterService gives a copy compressed for the upload.
const QString kUploadCopySuffix = QStringLiteral("_compressed.mp3");
// A conversion to the standard format reserves its ".m4a" before ffmpeg writes.
const QString kConversionSuffix = QStringLiteral(".m4a");
}

bool TempFolderSweep::isLeftover(const QFileInfo& file)
{
    // Only files of the program's own: a link leads somewhere else.
    if (file.isSymLink() || !file.isFile())
        return false;
    const QString name = file.fileName();
    if (name.endsWith(kUploadCopySuffix, Qt::CaseInsensitive))
        return true;
    return name.endsWith(kConversionSuffix, Qt::CaseInsensitive) && file.size() == 0;
}

QStringList TempFolderSweep::sweep(const QString& folder, const QSet<QString>& inUse)
{
    QStringList removed;
    const QDir dir(folder);
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!isLeftover(file) || inUse.contains(QDir::cleanPath(file.absoluteFilePath()))
            || inUse.contains(file.canonicalFilePath()))
            continue;
        if (QFile::remove(file.absoluteFilePath()))
            removed << file.fileName();
    }
    return removed;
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
    const QSet<QString> inUse = meetingAudio();
    if (inUse.contains(QDir::cleanPath(path)))
        return true;
    const QString real = QFileInfo(path).canonicalFilePath();
    return !real.isEmpty() && inUse.contains(real);
}

void TempFolderSweep::sweepAtStart()
{
    if (!DatabaseService::isStarted())
        return;
    PartialFiles::shared().setKeeper(&TempFolderSweep::isMeetingAudio);
    // What an earlier run named while it wrote, wherever it wrote it.
    const QStringList partial = PartialFiles::shared().sweepStale();
    if (!partial.isEmpty())
        AppLogger::shared().info(QStringLiteral("Removed %1 partial file(s) an earlier run left: %2")
                                     .arg(partial.size())
                                     .arg(partial.join(QStringLiteral(", "))),
            kLogSource);
    const QString folder = Paths::tempDir();
    // Mostly there is nothing to look at, and then no meeting is read.
    bool any = false;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        any = any || isLeftover(file);
    if (!any)
        return;
    const QStringList removed = sweep(folder, meetingAudio());
    if (!removed.isEmpty())
        AppLogger::shared().info(QStringLiteral("Removed %1 file(s) an earlier run left in the temporary folder: %2")
                                     .arg(removed.size())
                                     .arg(removed.join(QStringLiteral(", "))),
            kLogSource);
}
