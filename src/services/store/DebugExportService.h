#pragma once

#include <QDateTime>
#include <QString>

// Writes the Markdown dump of the whole store (companies, people, meetings,
// main settings, counts) for support. Written on every quit and on request;
// failures are logged inside and never reported to the caller.
namespace DebugExportService {
void exportDatabaseDump();

// "Halvora/Dumps" in the data folder.
QString defaultDumpFolder();
// "debug.dumpFolderPath" when set, else the default.
QString dumpFolder();
// The dump's text as of `now`.
QString dumpText(const QDateTime& now);
// What the dump shows of an API key: never the whole key.
QString maskedKey(const QString& key);
}
