#pragma once

#include <QString>

// Files that a library of the program opens by itself, at names the program
// knows: the lock QSettings takes beside its file at every save (waiting for
// good when it cannot make one, reading whole what stands there), Qt's own
// settings of its file panels (QtProject.conf) with that lock. A FIFO there
// holds the library in its open, a link to a device or a sparse file of
// gigabytes is read without end, a folder makes the lock wait forever. The
// program looks first and keeps the library away from such a name.
namespace LibrarySideFiles {
// A lock file of Qt's holds a process id and two names.
constexpr qint64 lockMaxBytes = 4096;
// Qt's settings of its own: a few window states.
constexpr qint64 qtSettingsMaxBytes = 1024 * 1024;

// Why what stands at `path` may not be left to a library ("not a regular
// file (FIFO)", "4096 MB, more than 0 MB"), empty when nothing stands there
// or a regular file of at most `maxBytes`.
QString problem(const QString& path, qint64 maxBytes);

// Before each file panel: when QtProject.conf or its lock in the config
// folder is refused, Qt's settings of this run live in a private folder of
// the program's instead (a file panel forgets its last folder), and the
// refusal is logged with the file named. Once moved, they stay moved.
void guardQtSettings();
}
