#pragma once

#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// What the program leaves only when it ends at a bad moment: every file an
// earlier run named in the journal of partial files (PartialFiles) and left,
// known there by its device and inode, never by its name alone. A meeting's
// audio is never touched.
namespace TempFolderSweep {
// Whether a meeting uses `path` as its audio (the keeper of PartialFiles):
// asked of the paths the meetings were seen to use (MeetingAudioPaths),
// looked at once a run; from the library file when memory is not the whole
// library (a read failed or found damage). Nothing while nobody can tell: no
// open library, a file that cannot say, or the paths not looked at yet where
// that look would cost the whole library at once (the meetings wait to be
// read, the quit is under way). Main thread.
std::optional<bool> meetingUses(const QString& path);
// The same, true when nobody can tell.
bool isMeetingAudio(const QString& path);
// At start, once the library is open: the meetings' audio is read once here
// (or from the file on the work pool while the meetings wait to be read) and
// made known to meetingUses, and the journal's files are removed on the work
// pool, where the quit can stop it (what is left stays named for the next
// start). Nothing without an open library; from then on PartialFiles asks
// meetingUses before it removes a file. The removed paths.
QFuture<QStringList> sweepAtStart();
// The start's look for meetings that name one file, again, from the library
// file on the work pool (after a save changed what the band says); its
// answer goes to SharedAudioReport. Main thread.
void lookForSharedFilesAgain();
}
