#pragma once

#include <QString>

class StopSignal;

// Copies of store files: the start's tries of a one-time migration and the
// former edition's library. Only regular files are read, without blocking
// (OutsideFile); a copy is created 0600, a chunk at a time, so that a
// raised stop ends it at the next megabyte, and one that did not end is
// removed. A full disk is told apart from other failures.
namespace StoreCopy {
enum class End { copied, failed, noRoom, stopped };
struct Result {
    End end = End::copied;
    QString error;
};

// One file of at most maxBytes into the new file `to`.
Result file(const QString& from, const QString& to, qint64 maxBytes, const StopSignal* stop);
// The store with its write-ahead log and shared memory; the first copy that
// does not end ends it. A write-ahead log SQLite would not read (no header of
// its own) is left out.
Result store(const QString& from, const QString& to, const StopSignal* stop);
// The bytes of the store and of a write-ahead log SQLite would read.
qint64 storeBytes(const QString& path);
// Room a copy of bytes needs beyond them (the log a try adds).
qint64 margin(qint64 bytes);
// Bytes free for this program's files on the disk holding path; -1 when the
// system does not tell.
qint64 freeBytes(const QString& path);
// Whether the regular file at path begins as every SQLite database does.
bool isSqliteFile(const QString& path);
}
