#pragma once

#include <QString>

// What anyone can leave where the program keeps a file or a folder of its own:
// a FIFO (an open for reading waits for a writer), a link to /dev/zero (a read
// never ends), a sparse 4 GB file (all zeros, no room on the disk) and a folder.
namespace HostileFile {
enum class Kind { fifo, linkToDevZero, sparse4GB, directory };
inline constexpr Kind kAll[] = {Kind::fifo, Kind::linkToDevZero, Kind::sparse4GB, Kind::directory};

// "a FIFO", "a link to /dev/zero", ...: for a test's message.
QString name(Kind kind);
// Removes what stands at `path` (a folder with all it holds) and puts `kind`
// there, dated ten minutes back, making missing folders above it; false
// when that fails. A file there is replaced in one step (renamed over), so
// a program that runs may meet the one or the other, never no file.
bool put(const QString& path, Kind kind);
}
