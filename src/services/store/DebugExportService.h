#pragma once

// Writes the Markdown dump of the whole store into the dump folder. Failures
// are logged inside and never reported to the caller.
namespace DebugExportService {
void exportDatabaseDump();
}
