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
// Every path a meeting uses as its audio, as written and as resolved; from
// the library file whenever memory is not the whole library (a read failed or
// found damage). Nothing when nobody can tell: no open library, or a file
// that cannot say either.
std::optional<QSet<QString>> meetingAudio();
// Whether a meeting uses `path` as its audio (true when nobody can tell).
bool isMeetingAudio(const QString& path);
// At start, once the library is open: the meetings' audio is read once here,
// and the journal's files are removed on the work pool, where the quit can
// stop it (what is left stays named for the next start). Nothing without an
// open library; from then on PartialFiles asks isMeetingAudio before it
// removes a file. The removed paths.
QFuture<QStringList> sweepAtStart();
}
