#pragma once

#include "core/Result.h"

#include <QDateTime>
#include <QString>

// Writes the Markdown dump of the whole store (companies, people, meetings,
// main settings, counts) for support. Written at quit while the debug backup
// is on, and on request; the outcome is logged inside either way.
namespace DebugExportService {
struct DumpFailure {
    QString description;
};
// The written file's path, or why nothing was written. The quit path ignores
// the outcome; the settings screen shows it.
Result<QString, DumpFailure> exportDatabaseDump();
// The dump at quit: the settings are copied at once on the calling (main)
// thread; the store is read from its file, and the text built and written,
// on the pool, so a large library holds neither the window nor the quit's
// main thread. It is work of the pool, written whole even once its stop is
// raised: the quit's wait for the pool (QuitSequence::finish) waits for it,
// within its bound. waitForBackgroundDumps() blocks until every such dump,
// and the kept dump's read and write under way, is on disk.
void exportDatabaseDumpInBackground();
// The quit waits no longer: a dump still reading the store ends its read
// and writes nothing (the last whole dump stays).
void abandonBackgroundDumps();
void waitForBackgroundDumps();

// Keeps a whole dump of the library on disk while the program runs, so the
// quit need not read the store to leave one: at once, and then
// keptDumpDelayMs after the store's last save (no later than
// keptDumpLatestMs after the first save not dumped yet), the pool reads the
// store's file and writes a dump; this run's earlier such dump goes. The
// quit's dump of a store not saved since is built from what was read then,
// and one whose read is still under way is written by that read: the quit
// reads the store only when it was saved after the last read began.
void keepDumpCurrent();
inline constexpr int keptDumpDelayMs = 3000;
inline constexpr int keptDumpLatestMs = 30000;
// How often the store's file was read for a dump, by any road.
int storeReadsForDumps();

// How many of its own dumps a folder keeps; older ones go after each dump
// (DumpLedger: only files this program wrote, by their own times).
inline constexpr int keptDumps = 10;

// "Halvora/Dumps" in the data folder.
QString defaultDumpFolder();
// "debug.dumpFolderPath" when set, else the default.
QString dumpFolder();
// The dump's text as of `now`.
QString dumpText(const QDateTime& now);
// What the dump shows of an API key: never the whole key.
QString maskedKey(const QString& key);
}
