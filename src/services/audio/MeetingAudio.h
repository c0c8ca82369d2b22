#pragma once

#include <QString>

#include <QList>
#include <QPair>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class Transcription;

// The one owner of a meeting's audio. Every road that makes, replaces or
// removes one (the recording's MP3, an import's conversion, a trim, the
// copies made for an upload, a merge) writes beside it under a name of its
// own that nobody holds, never over a file that stands: a meeting's file is
// replaced only by one rename of a whole file, together with its record.
namespace MeetingAudio {
// A new, empty file in `folder` named after `fileName` with a tag nobody
// holds (".<name>.partial-XXXXXXXX.<ext>"), made exclusively and named in the
// journal of partial files; nothing when the folder takes no file.
std::optional<QString> scratch(const QString& folder, const QString& fileName);
// A new, empty file named `fileName` in a new folder of its own in the
// private temporary folder, both made here and named in the journal (a
// discard of the file takes the folder along); nothing when none can be made.
// `source`: the file it is made from, when the file is to stand for it (a
// conversion, a single-stream copy); the folder's name then carries a mark
// of that file (a copy of a copy carries the first one's), so a second copy
// of it is known as the same recording (meetingsOfRecording).
std::optional<QString> scratchInTemp(const QString& fileName, const QString& source = {});
// A meeting's audio as plain values, read from its record on the main
// thread for a look beside it.
struct MeetingFile {
    QUuid id;
    QString audio;
    // The file as the meeting noted it (noteFile), if it did.
    std::optional<QString> noted;
};
// What the look at the disk beside the main thread found of a file: the
// meetings that may hold its recording, each with the way it may, to be
// held against what each meeting noted once they are found again by id.
struct RecordingCandidates {
    enum class Way {
        // Its audio is the file itself, however its path is written.
        naming,
        // A copy made from the same file (scratchInTemp with its source).
        copy,
        // The very file a copy at the path was made from, `found` as it
        // stands now.
        source,
        // The file the meeting noted, with what it held then, no longer at
        // the meeting's path: moved or renamed to the path (`found`).
        moved,
        // Only what it holds is the same, while the meeting's own file
        // stands (a copy of it, the same file read from another device, a
        // merge of the same parts made again): the user is asked.
        likely,
    };
    struct Meeting {
        QUuid id;
        Way way = Way::naming;
        std::optional<QString> found;
    };
    // The file at the path as it stands (identityOf), and the digest of
    // the file its copies carry.
    std::optional<QString> now;
    std::optional<QString> digest;
    // "device:inode" of the file its copies stand for, where known.
    QString sourceFile;
    QList<Meeting> meetings;
};
// The look at the disk for meetingsOfRecording: a stat of each meeting's
// file and 192 KB of `path`. Any thread; ends early, with what it found,
// once `stopped`.
RecordingCandidates recordingCandidates(
    const QString& path, const QList<MeetingFile>& meetings, const std::function<bool()>& stopped = {});
// Whether the meetings (or a table they name) still wait to be read: until
// then meetingFiles() would read them all at once.
bool meetingsWaitToBeRead();
// Every meeting with an audio file, as plain values. Main thread; reads the
// meetings where they still wait to be read.
QList<MeetingFile> meetingFiles();
// The meetings that hold the recording the look found (recordingCandidates),
// found again by id: whose audio is that file while it holds what it held
// when the meeting noted it, or else the same recording by way of a copy,
// as the file copied stood then. A file written over in place with other
// content is another recording; the same file with the same content the
// same one, whichever road took it. Main thread.
QList<std::shared_ptr<Transcription>> meetingsOfRecording(const RecordingCandidates& candidates);
// Both at once, on the main thread.
QList<std::shared_ptr<Transcription>> meetingsOfRecording(const QString& path);
// The meetings whose recording the file seems to hold by its content only
// (Way::likely), found again by id, none of them one that holds it outright.
// Main thread.
QList<std::shared_ptr<Transcription>> meetingsLikelyOf(const RecordingCandidates& candidates);
// Each meeting the look found whose file moved to `path` is told where it
// went: its audio is the file at `path` from now on, noted as it stands, and
// saved. Never a file of ours in the private temporary folder, which goes
// when its road ends. Main thread; the meetings told.
QList<std::shared_ptr<Transcription>> followMoved(const RecordingCandidates& candidates, const QString& path);

// The meetings whose audio is the file at `path`: the same file however its
// path is written (a link, a hard link), or, where no file stands, the same
// path. Main thread.
QList<std::shared_ptr<Transcription>> meetingsNaming(const QString& path);
// The meetings other than `meeting` whose audio is `meeting`'s file.
QList<std::shared_ptr<Transcription>> othersNaming(const Transcription& meeting);
// Why the meeting's audio must not be replaced now, in the user's words:
// it is missing, or another meeting names the same file (a trim would cut
// that meeting's audio too). Nothing when it may. Main thread.
std::optional<QString> refusalToReplace(const Transcription& meeting);
// Meetings that name one file, beside the main thread, from the paths read
// from their records: each group the places in `paths` that name one file
// (two or more), a trim of one would cut the others' audio too. Ends early,
// with what it found, once `stopped`.
QList<QList<qsizetype>> sharedFiles(const QStringList& paths, const std::function<bool()>& stopped);
// What the main window says of such files (SharedAudioReport, from the looks
// beside the window) for as long as there are any: which meetings name which
// file, and that their audio is left unchanged. Nothing without one. Main
// thread; reads no meeting and asks the file system nothing.
std::optional<QString> sharedFilesNotice();

// Puts the whole file `staged` (beside the meeting's audio, on its disk) in
// the place of the meeting's audio, with its new length, in one step: the
// record is saved first, and only a save that holds is followed by the
// rename; a rename that fails puts the record back. Either both change or
// neither does, and the staged file is gone. Refused (the staged file gone,
// nothing changed) where another meeting names the same file: it would be
// cut as well. Main thread; the failure's words for the log otherwise.
std::optional<QString> replace(Transcription& meeting, const QString& staged, double seconds);

// Makes `copy`, a single-stream copy of the meeting's file in the private
// temporary folder (scratchInTemp), the meeting's audio in its place, with
// its length: for a meeting stored before files of several streams or chains
// came as such copies, which no player may meet. The file named before stays
// where it is (the user's); an own copy of ours no other meeting names goes.
// The record is saved before the copy is kept: a save that fails leaves the
// meeting as it was and the copy gone. Refused where a kept job waits for
// the file as it is. Main thread; the failure's words for the log otherwise.
std::optional<QString> takeCopy(Transcription& meeting, const QString& copy, double seconds);

// The file at `path` as it stands, as one text: the file itself (device and
// inode), its size and a mark of its content (its head, middle and end);
// nothing where no file stands. Any thread; reads 192 KB at most.
std::optional<QString> identityOf(const QString& path);
// The noted identity (as noteFile keeps it) and one found now name the same
// file with the same content.
bool sameFile(const QString& noted, const QString& found);
// Writes down the meeting's audio as measured now: its length, and the
// file's identity with that length. Main thread; the caller saves.
void noteFile(Transcription& meeting, double seconds);
// Writes down `identity` (identityOf) as the meeting's audio, with the
// length it has stored. Main thread; the caller saves.
void noteIdentity(Transcription& meeting, const QString& identity);
// Why the file at the meeting's path, as found before an upload (`identity`,
// `seconds`), is not the audio the meeting was made from: another file
// stands there, or the file was written over (its size or length differs
// from what was noted). Nothing when it is, or when nothing was noted.
std::optional<QString> differsFromNoted(const Transcription& meeting, const std::optional<QString>& identity, double seconds);

// A meeting's audio that is a copy of the program's own (a conversion, a
// drop, a cut kept for an import) in the private temporary folder goes with
// the meeting; a file anywhere else is the user's and stays. Before the
// record goes, the copy is named in the journal of partial files: a run that
// ends after the deletion's save leaves nothing the next start does not
// find, one that ends before it leaves the copy to the meeting still there.
// The path named, if any. Main thread.
std::optional<QString> nameOwnCopy(const Transcription& meeting);
// After the deletion's save: the copy goes when its meeting is gone and no
// other meeting uses it (`goes`), with the folder of its own it was made
// in; otherwise it stays, no longer named.
void settleOwnCopy(const QString& path, bool goes);
}
