#include "services/audio/MeetingAudio.h"

#include "models/Transcription.h"
#include "platform/AppLogger.h"
#include "platform/PartialFiles.h"
#include "platform/persistence/ModelContext.h"
#include "services/audio/MeetingAudioMarks.h"
#include "services/store/DatabaseService.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace MeetingAudio {
using namespace marks;
namespace {
constexpr auto kLogSource = "Halvora/MeetingAudio";

using Way = RecordingCandidates::Way;

// How the meeting's own file, as it noted it, stands to the file found at
// the path (`now`, a file of the user's): the same recording where it is
// the same file with the same content or holds the same; nothing otherwise.
std::optional<Way> byNoted(const MeetingFile& meeting, const QString& now)
{
    if (!meeting.noted)
        return std::nullopt;
    const std::optional<QString> held = contentOf(*meeting.noted);
    const bool sameContent = held && held == contentOf(now);
    // Noted before the content was: the same file of the same size.
    const bool sameFileUnread = !held && fileOf(*meeting.noted) == fileOf(now)
        && partsOf(*meeting.noted).value(2) == partsOf(now).value(2);
    if (!sameContent && !sameFileUnread)
        return std::nullopt;
    // Its own file still where it was, holding what it held: the file at
    // the path is another of the same content.
    const std::optional<QString> stands = identityOf(meeting.audio);
    if (stands && sameFile(*meeting.noted, *stands))
        return fileOf(*stands) == fileOf(now) ? Way::naming : Way::likely;
    // Its own file gone: a rename, a move within its file system or a stick
    // plugged in again keeps the file's inode. Another file that only samples
    // the same (its start, middle and end) may be another recording: asked
    // about, never followed.
    if (partsOf(*meeting.noted).value(1) != partsOf(now).value(1))
        return Way::likely;
    return Way::moved;
}
}

RecordingCandidates recordingCandidates(const QString& path, const QList<MeetingFile>& meetings, const std::function<bool()>& stopped)
{
    RecordingCandidates found;
    if (path.isEmpty())
        return found;
    const QString key = keyOf(path);
    // Where no file stands, only the same path names it: nothing needs to be
    // looked up on the disk.
    const bool missing = key.startsWith(QLatin1String("path:"));
    const std::optional<SourceMark> mark = markFor(path, &found.now);
    const bool isCopy = carriedMark(path).has_value();
    if (isCopy)
        found.now = identityOf(path);
    const QString source = mark ? mark->file() : QString();
    if (mark) {
        found.digest = mark->digest;
        if (mark->inode != 0)
            found.sourceFile = source;
    }
    for (const MeetingFile& meeting : meetings) {
        if (stopped && stopped())
            break;
        const QString& audio = meeting.audio;
        if (audio.isEmpty())
            continue;
        const std::optional<SourceMark> carried = carriedMark(audio);
        const bool named = !missing || QDir::cleanPath(audio) == QDir::cleanPath(path);
        const QString audioKey = named || (!carried && isCopy && mark && mark->inode != 0) ? keyOf(audio) : QString();
        if (named && audioKey == key) {
            found.meetings << RecordingCandidates::Meeting {meeting.id, Way::naming, {}};
            continue;
        }
        if (!mark)
            continue;
        if (carried) {
            // Two copies: made from the same file, the same recording
            // outright; from a file of the same content elsewhere, likely.
            if (isCopy) {
                if (carried->digest == mark->digest) {
                    const bool exact = carried->inode == 0 || mark->inode == 0 || carried->file() == mark->file();
                    found.meetings << RecordingCandidates::Meeting {meeting.id, exact ? Way::copy : Way::likely, {}};
                }
            } else if (found.now) {
                switch (matchOf(*carried, *found.now)) {
                case Match::exact:
                    found.meetings << RecordingCandidates::Meeting {meeting.id, Way::copy, {}};
                    break;
                case Match::content:
                    found.meetings << RecordingCandidates::Meeting {meeting.id, Way::likely, {}};
                    break;
                case Match::none:
                    break;
                }
            }
            continue;
        }
        // The very file a copy at `path` was made from (a Workshop's or a
        // library's import takes a file of one stream as it is): the same
        // device and inode; its content is held against what the meeting
        // noted (written over in place since, it is another recording).
        if (isCopy && mark->inode != 0 && audioKey == source) {
            found.meetings << RecordingCandidates::Meeting {meeting.id, Way::source, identityOf(audio)};
            continue;
        }
        if (isCopy) {
            // A copy of a file that holds what the meeting's file held.
            if (meeting.noted && matchOf(*mark, *meeting.noted) != Match::none)
                found.meetings << RecordingCandidates::Meeting {meeting.id, Way::likely, {}};
            continue;
        }
        if (!found.now)
            continue;
        if (const std::optional<Way> way = byNoted(meeting, *found.now))
            found.meetings << RecordingCandidates::Meeting {meeting.id, *way, path};
    }
    return found;
}

namespace {
struct Sorted {
    QList<std::shared_ptr<Transcription>> naming;
    QList<std::shared_ptr<Transcription>> moved;
    QList<std::shared_ptr<Transcription>> copied;
    QList<std::shared_ptr<Transcription>> likely;
};

Sorted sorted(const RecordingCandidates& candidates)
{
    Sorted out;
    if (!DatabaseService::isStarted())
        return out;
    const ModelContext& context = DatabaseService::shared().modelContext();
    for (const RecordingCandidates::Meeting& candidate : candidates.meetings) {
        // Found again by its id: gone meanwhile, it holds nothing.
        const std::shared_ptr<Transcription> t = context.find<Transcription>(candidate.id);
        if (!t || !audioOf(*t))
            continue;
        switch (candidate.way) {
        case Way::naming: {
            // A meeting that noted nothing yet (its length still being read,
            // or stored before files were noted) holds the file as it stands.
            const std::optional<QString> noted = t->audioIdentity();
            if (!candidates.now || !noted || sameFile(*noted, *candidates.now))
                out.naming << t;
            break;
        }
        case Way::copy:
            out.copied << t;
            break;
        case Way::source: {
            // The file as the meeting noted it, or as it stands where it
            // noted nothing with its content.
            std::optional<QString> identity = candidate.found;
            if (const std::optional<QString> noted = t->audioIdentity()) {
                if (contentOf(*noted))
                    identity = noted->section(QLatin1Char('|'), 0, 0);
            }
            if (!identity || !candidates.digest)
                break;
            SourceMark mark {*candidates.digest};
            if (!candidates.sourceFile.isEmpty()) {
                mark.device = candidates.sourceFile.section(QLatin1Char(':'), 0, 0).toULongLong();
                mark.inode = candidates.sourceFile.section(QLatin1Char(':'), 1, 1).toULongLong();
            }
            if (matchOf(mark, *identity) != Match::none)
                out.copied << t;
            break;
        }
        case Way::moved:
            // Moved again or noted anew since the look: it holds what it holds.
            if (t->audioIdentity() && candidates.now && sameFile(*t->audioIdentity(), *candidates.now))
                out.moved << t;
            break;
        case Way::likely:
            out.likely << t;
            break;
        }
    }
    return out;
}
}

QList<std::shared_ptr<Transcription>> meetingsOfRecording(const RecordingCandidates& candidates)
{
    Sorted found = sorted(candidates);
    if (!found.naming.isEmpty())
        return found.naming;
    return found.moved + found.copied;
}

QList<std::shared_ptr<Transcription>> meetingsLikelyOf(const RecordingCandidates& candidates)
{
    const Sorted found = sorted(candidates);
    if (!found.naming.isEmpty() || !found.moved.isEmpty() || !found.copied.isEmpty())
        return {};
    QList<std::shared_ptr<Transcription>> likely;
    for (const auto& t : found.likely)
        if (!likely.contains(t))
            likely << t;
    return likely;
}

QList<std::shared_ptr<Transcription>> followMoved(const RecordingCandidates& candidates, const QString& path)
{
    QList<std::shared_ptr<Transcription>> told;
    // A file of ours goes when its road ends: a meeting is never pointed at it.
    if (path.isEmpty() || PartialFiles::inTemporaryFolder(path) || !candidates.now)
        return told;
    const Sorted found = sorted(candidates);
    if (!found.naming.isEmpty())
        return told;
    for (const std::shared_ptr<Transcription>& t : found.moved) {
        const QString before = audioOf(*t).value_or(QString());
        const std::optional<QString> noted = t->audioIdentity();
        t->setAudioURL(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
        noteIdentity(*t, *candidates.now);
        if (!DatabaseService::shared().save()) {
            t->setAudioURL(QUrl::fromLocalFile(before));
            t->setAudioIdentity(noted);
            continue;
        }
        AppLogger::shared().info(QStringLiteral("Audio of %1 moved: %2 -> %3")
                                     .arg(t->id().toString(QUuid::WithoutBraces), QFileInfo(before).fileName(), QFileInfo(path).fileName()),
            kLogSource);
        told << t;
    }
    return told;
}

bool meetingsWaitToBeRead()
{
    if (!DatabaseService::isStarted())
        return false;
    const ModelContext& context = DatabaseService::shared().modelContext();
    const EntityDescription& meetings = Transcription::entityDescription();
    if (context.waitsToRead(meetings.index))
        return true;
    // Their links are made when those tables are read: a table they name
    // that waits is read with them.
    return std::any_of(meetings.relationships.begin(), meetings.relationships.end(), [&](const RelationshipDescription& link) {
        return link.storage == RelationshipDescription::Storage::ForeignKey && context.waitsToRead(link.targetEntity);
    });
}

QList<MeetingFile> meetingFiles()
{
    QList<MeetingFile> files;
    if (!DatabaseService::isStarted())
        return files;
    const auto meetings = DatabaseService::shared().modelContext().fetch<Transcription>();
    files.reserve(qsizetype(meetings.size()));
    for (const auto& t : meetings)
        if (const std::optional<QString> audio = audioOf(*t))
            files << MeetingFile {t->id(), *audio, t->audioIdentity()};
    return files;
}

QList<std::shared_ptr<Transcription>> meetingsOfRecording(const QString& path)
{
    if (path.isEmpty())
        return {};
    return meetingsOfRecording(recordingCandidates(path, meetingFiles()));
}
}
