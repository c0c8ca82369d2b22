#include "services/audio/MeetingAudio.h"

#include "core/TextRules.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Transcription.h"
#include "platform/AppLogger.h"
#include "platform/FileIdentity.h"
#include "platform/OutsideFile.h"
#include "platform/PartialFiles.h"
#include "platform/Paths.h"
#include "platform/persistence/ModelContext.h"
#include "services/audio/MeetingAudioMarks.h"
#include "services/audio/SharedAudioReport.h"
#include "services/store/DatabaseService.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr auto kLogSource = "Halvora/MeetingAudio";
// A folder that refuses this many fresh names refuses them all.
constexpr int kTries = 16;
}

namespace MeetingAudio {
using namespace marks;
namespace {
std::optional<QString> notedIdentity(const std::optional<QString>& identity, double seconds)
{
    // The length measured with it, in milliseconds, behind the file's own
    // marks: the meeting's stored length later takes the transcript's.
    if (!identity)
        return std::nullopt;
    return *identity + QLatin1Char('|') + QString::number(std::isfinite(seconds) ? qint64(std::llround(seconds * 1000.0)) : 0);
}

QList<std::shared_ptr<Transcription>> naming(const QString& path, const Transcription* except)
{
    QList<std::shared_ptr<Transcription>> found;
    if (!DatabaseService::isStarted())
        return found;
    const QString key = keyOf(path);
    // Where no file stands, only the same path names it: nothing needs to be
    // looked up on the disk (a free name is asked for at every save).
    const bool missing = key.startsWith(QLatin1String("path:"));
    for (const auto& t : DatabaseService::shared().modelContext().fetch<Transcription>()) {
        if (t.get() == except)
            continue;
        const std::optional<QString> audio = audioOf(*t);
        if (!audio || (missing && QDir::cleanPath(*audio) != QDir::cleanPath(path)))
            continue;
        if (keyOf(*audio) == key)
            found << t;
    }
    return found;
}
}

QList<std::shared_ptr<Transcription>> meetingsNaming(const QString& path)
{
    if (path.isEmpty())
        return {};
    return naming(path, nullptr);
}

QList<std::shared_ptr<Transcription>> othersNaming(const Transcription& meeting)
{
    const std::optional<QString> audio = audioOf(meeting);
    return audio ? naming(*audio, &meeting) : QList<std::shared_ptr<Transcription>> {};
}

std::optional<QString> refusalToReplace(const Transcription& meeting)
{
    const std::optional<QString> audio = audioOf(meeting);
    if (!audio || !FileIdentity::of(*audio))
        return localized("Keine Audio-Datei vorhanden");
    if (const auto others = othersNaming(meeting); !others.isEmpty())
        return L10n::audioSharedWith(others.front()->title());
    return std::nullopt;
}

QList<QList<qsizetype>> sharedFiles(const QStringList& paths, const std::function<bool()>& stopped)
{
    QHash<QString, QList<qsizetype>> byFile;
    QStringList order;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (stopped())
            break;
        const QString key = keyOf(paths[i]);
        auto it = byFile.find(key);
        if (it == byFile.end()) {
            order << key;
            it = byFile.insert(key, {});
        }
        it->append(i);
    }
    QList<QList<qsizetype>> groups;
    for (const QString& key : std::as_const(order))
        if (byFile.value(key).size() > 1)
            groups << byFile.value(key);
    return groups;
}

std::optional<QString> sharedFilesNotice()
{
    // A library an older version left with many such files: the band names
    // a few and counts the rest.
    constexpr qsizetype kNamed = 3;
    const QList<SharedAudioReport::SharedFile>& groups = SharedAudioReport::shared().files();
    if (groups.isEmpty())
        return std::nullopt;
    QStringList parts;
    // Titles and paths are outside text: a long one is shortened in its
    // middle (the band would widen the window past the screen), and each
    // stands apart, so a direction mark in it cannot turn the sentence.
    const auto outside = [](const QString& text, int most) {
        QString shown = text;
        if (text.size() > most)
            shown = TextRules::graphemePrefix(text, most / 2) + QStringLiteral("…") + TextRules::graphemeSuffix(text, most / 2);
        return QChar(0x2068) + shown + QChar(0x2069);
    };
    for (const SharedAudioReport::SharedFile& group : groups.first(std::min(kNamed, groups.size()))) {
        QStringList titles;
        for (const QString& title : group.titles)
            titles << outside(title, 60);
        parts << L10n::meetingsSharingAudio(titles, outside(group.path, 90));
    }
    if (groups.size() > kNamed)
        parts << L10n::moreSharedAudioFiles(int(groups.size() - kNamed));
    parts << localized("Ihre Aufnahme wird weder gekürzt noch ersetzt, weil das jedes dieser Meetings träfe.");
    return parts.join(QLatin1Char(' '));
}

std::optional<QString> scratch(const QString& folder, const QString& fileName)
{
    for (int i = 0; i < kTries; ++i) {
        const QString candidate = PartialFiles::besideTarget(folder + QLatin1Char('/') + fileName);
        if (PartialFiles::shared().makeNew(candidate))
            return candidate;
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> scratchInTemp(const QString& fileName, const QString& source)
{
    // The source's device, inode, size and a mark of its content.
    QString mark;
    if (!source.isEmpty()) {
        if (const std::optional<SourceMark> from = markFor(source))
            mark = QLatin1String(kFromSource) + (from->inode == 0 ? from->digest
                : QStringLiteral("%1-%2-%3").arg(from->device).arg(from->inode).arg(from->digest));
    }
    Paths::ensurePrivateDir(Paths::tempDir());
    // A folder nobody else has: the file keeps the name it is known by (the
    // upload sends it), and no other road's file can stand at it. Named in
    // the journal before it is made, as its file is.
    std::optional<QString> made;
    for (int i = 0; i < kTries && !made; ++i) {
        const QString candidate = Paths::tempDir() + QStringLiteral("/.work-") + QUuid::createUuid().toString(QUuid::Id128).left(6) + mark;
        if (PartialFiles::shared().makeFolder(candidate))
            made = candidate;
        else if (errno != EEXIST)
            return std::nullopt;
    }
    if (!made)
        return std::nullopt;
    const QString folder = *made;
    const QString path = folder + QLatin1Char('/') + fileName;
    if (!PartialFiles::shared().makeNew(path)) {
        const int error = errno;
        PartialFiles::shared().discard(folder);
        errno = error;
        return std::nullopt;
    }
    return path;
}

std::optional<QString> replace(Transcription& meeting, const QString& staged, double seconds)
{
    const std::optional<QUrl> url = meeting.audioURL();
    if (!url || !url->isLocalFile()) {
        PartialFiles::shared().discard(staged);
        return QStringLiteral("the meeting has no audio file");
    }
    const QString target = url->toLocalFile();
    // Another meeting's audio would be cut with this one's.
    if (const auto others = othersNaming(meeting); !others.isEmpty()) {
        PartialFiles::shared().discard(staged);
        return L10n::audioSharedWith(others.front()->title());
    }
    const double before = meeting.duration();
    const std::optional<QString> identityBefore = meeting.audioIdentity();
    const std::optional<QString> job = meeting.cloudJobId();
    auto putBack = [&] {
        meeting.setDuration(before);
        meeting.setAudioIdentity(identityBefore);
        meeting.setCloudJobId(job);
    };
    meeting.setDuration(seconds);
    // The rename keeps the staged file itself: it is the meeting's audio from then on.
    meeting.setAudioIdentity(notedIdentity(identityOf(staged), seconds));
    // A job kept for the audio before the change would transcribe the old one.
    meeting.setCloudJobId(std::nullopt);
    // An end of the run between the save and the rename is finished by the
    // next start, as the saved record says.
    PartialFiles::shared().intendsToReplace(staged, target, seconds);
    if (!DatabaseService::shared().save()) {
        putBack();
        PartialFiles::shared().discard(staged);
        return QStringLiteral("the meeting's record was not saved");
    }
    // The file keeps the original's permissions.
    struct stat original {};
    if (::stat(QFile::encodeName(target).constData(), &original) == 0)
        ::chmod(QFile::encodeName(staged).constData(), original.st_mode & 07777);
    if (::rename(QFile::encodeName(staged).constData(), QFile::encodeName(target).constData()) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        putBack();
        DatabaseService::shared().save();
        PartialFiles::shared().discard(staged);
        AppLogger::shared().error(QStringLiteral("Audio not replaced (") + QFileInfo(target).fileName() + QStringLiteral("): ") + why,
            kLogSource);
        return why;
    }
    PartialFiles::shared().keep(staged);
    return std::nullopt;
}

std::optional<QString> takeCopy(Transcription& meeting, const QString& copy, double seconds)
{
    const std::optional<QUrl> url = meeting.audioURL();
    // A job sent for the file as it is gets its answer for that file.
    if (!url || !url->isLocalFile() || meeting.cloudJobId()) {
        PartialFiles::shared().discard(copy);
        return meeting.cloudJobId() ? QStringLiteral("a job waits for the meeting's audio as it is") : QStringLiteral("the meeting has no audio file");
    }
    const double durationBefore = meeting.duration();
    const std::optional<QString> identityBefore = meeting.audioIdentity();
    // Named again before the record lets go of it, as at a deletion.
    const std::optional<QString> ownBefore = nameOwnCopy(meeting);
    meeting.setAudioURL(QUrl::fromLocalFile(copy));
    noteFile(meeting, seconds);
    if (!DatabaseService::shared().save()) {
        meeting.setAudioURL(url);
        meeting.setDuration(durationBefore);
        meeting.setAudioIdentity(identityBefore);
        PartialFiles::shared().discard(copy);
        if (ownBefore)
            settleOwnCopy(*ownBefore, false);
        return QStringLiteral("the meeting's record was not saved");
    }
    PartialFiles::shared().keep(copy);
    if (ownBefore)
        settleOwnCopy(*ownBefore, meetingsNaming(*ownBefore).isEmpty());
    return std::nullopt;
}

namespace {
// Bytes read at the head, the middle and the end of the file: a recording
// written over in place with one of the same size differs there (its first
// frames, its last), where the size and the inode stay. Three reads, so the
// check costs the same for an hour as for a minute.
constexpr qint64 kSampleBytes = 64 * 1024;

std::optional<QByteArray> contentMark(const QString& path)
{
    // Any size: only the three blocks are read. A FIFO or a device put at
    // the name is refused without waiting, and has no mark.
    OutsideFile door(path, std::numeric_limits<qint64>::max());
    if (!door.isOpen())
        return std::nullopt;
    QFile& file = door.file();
    const qint64 size = door.size();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const qint64 starts[] = {0, std::max<qint64>(0, size / 2 - kSampleBytes / 2), std::max<qint64>(0, size - kSampleBytes)};
    for (const qint64 start : starts) {
        if (!file.seek(start))
            return std::nullopt;
        const QByteArray block = file.read(kSampleBytes);
        if (block.isEmpty() && size > 0)
            return std::nullopt;
        hash.addData(block);
    }
    return hash.result().left(8).toHex();
}

}

std::optional<QString> identityOf(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    QString identity = QStringLiteral("%1:%2:%3").arg(quint64(st.st_dev)).arg(quint64(st.st_ino)).arg(qint64(st.st_size));
    if (const std::optional<QByteArray> mark = contentMark(path))
        identity += QLatin1Char(':') + QString::fromLatin1(*mark);
    return identity;
}

bool sameFile(const QString& noted, const QString& found)
{
    const QStringList a = partsOf(noted);
    const QStringList b = partsOf(found);
    if (a.size() < 3 || b.size() < 3)
        return false;
    // What it holds where both sides read it: the same recording on a
    // stick mounted again (another device) or saved anew by a tool (another
    // inode) is the same file to the meeting.
    const std::optional<QString> ours = contentOf(noted);
    const std::optional<QString> theirs = contentOf(found);
    if (ours && theirs)
        return *ours == *theirs;
    // A mark that could not be read on one side (or a file noted before
    // the content was) is held by what both sides have.
    const qsizetype common = std::min(a.size(), b.size());
    return a.mid(0, common) == b.mid(0, common);
}

void noteFile(Transcription& meeting, double seconds)
{
    meeting.setDuration(seconds);
    const std::optional<QUrl> url = meeting.audioURL();
    meeting.setAudioIdentity(notedIdentity(url && url->isLocalFile() ? identityOf(url->toLocalFile()) : std::nullopt, seconds));
}

void noteIdentity(Transcription& meeting, const QString& identity)
{
    meeting.setAudioIdentity(notedIdentity(identity, meeting.duration()));
}

std::optional<QString> differsFromNoted(const Transcription& meeting, const std::optional<QString>& identity, double seconds)
{
    const std::optional<QString> noted = meeting.audioIdentity();
    if (!noted)
        return std::nullopt;
    // Another file put at the name has another inode; one written over in
    // place another size or other content at its head, middle or end.
    if (identity && sameFile(*noted, *identity))
        return std::nullopt;
    return L10n::audioNotTheMeetingsOwn(noted->section(QLatin1Char('|'), 1, 1).toLongLong() / 1000.0, seconds);
}

std::optional<QString> nameOwnCopy(const Transcription& meeting)
{
    const std::optional<QUrl> url = meeting.audioURL();
    if (!url || !url->isLocalFile())
        return std::nullopt;
    const QString path = url->toLocalFile();
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || !PartialFiles::inTemporaryFolder(path))
        return std::nullopt;
    PartialFiles::shared().add(path);
    return path;
}

void settleOwnCopy(const QString& path, bool goes)
{
    if (!goes) {
        PartialFiles::shared().keep(path);
        return;
    }
    PartialFiles::shared().discard(path);
    // The folder of its own the copy was made in (scratchInTemp), in an
    // earlier run, goes with it; rmdir takes only an empty one.
    const QFileInfo info(QDir::cleanPath(path));
    const QString folder = info.absolutePath();
    if (!info.exists() && info.absoluteDir().dirName().startsWith(QLatin1String(".work-"))
        && QFileInfo(folder).absolutePath() == QDir::cleanPath(Paths::tempDir()))
        ::rmdir(QFile::encodeName(folder).constData());
}
}
