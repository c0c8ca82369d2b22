#pragma once

#include "core/Result.h"

#include <QDateTime>
#include <QString>

// Writes the Markdown dump of the whole store (companies, people, meetings,
// main settings, counts) for support. Written on every quit and on request;
// the outcome is logged inside either way.
namespace DebugExportService {
struct DumpFailure {
    QString description;
};
// The written file's path, or why nothing was written. The quit path ignores
// the outcome; the settings screen shows it.
Result<QString, DumpFailure> exportDatabaseDump();

// "Halvora/Dumps" in the data folder.
QString defaultDumpFolder();
// "debug.dumpFolderPath" when set, else the default.
QString dumpFolder();
// The dump's text as of `now`.
QString dumpText(const QDateTime& now);
// What the dump shows of an API key: never the whole key.
QString maskedKey(const QString& key);
}
