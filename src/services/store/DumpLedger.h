#pragma once

#include <QString>

// The store dumps this program wrote, known by more than their names: a dump
// folder may be one the user chose, holding files named like dumps that are
// not ours (copies, another machine's, names a clock set back would write
// later), and a name's time is local time, which goes back with a journey or
// the autumn change. So each dump written is noted, with its device, inode
// and birth time, in a small list in the data folder, and only noted files
// that are still the file noted are ever removed, oldest by their own
// modification time first.
namespace DumpLedger {
// Notes the dump just written at `path` and removes the program's own dumps
// in its folder beyond the newest `kept` (the one just written always stays).
// Any thread; the paths removed.
QStringList notePruning(const QString& path, int kept);
// The list's file.
QString defaultPath();
// A list larger than this is no list of ours.
inline constexpr qint64 maxBytes = 256 * 1024;
// Most dumps the list remembers; the oldest are forgotten beyond it (never
// removed), so dumps of folders long left behind do not make it grow.
inline constexpr int maxEntries = 512;
}
