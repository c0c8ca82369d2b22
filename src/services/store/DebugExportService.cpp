#include "services/store/DebugExportService.h"

namespace DebugExportService {
void exportDatabaseDump()
{
    // The dump's content comes with the export subsystem.
}
}
