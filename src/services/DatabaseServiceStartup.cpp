// The start-up repairs, fixes and one-time migrations of DatabaseService.
#include "services/DatabaseService.h"

// The steps from here on have empty bodies: calling one reads and writes nothing, so neither their
// order nor a repeated call affects stored data.
void DatabaseService::migrateFromMerowindStatic() {}
void DatabaseService::harvestLegacyAttendeesIfNeeded() {}
// Both strings are unnamed because the body uses neither.
void DatabaseService::runMigrationSmokeIfNeeded(const QString&, const QString&) {}
void DatabaseService::fixJunctionTableIfNeeded() {}
void DatabaseService::ensureJunctionTableExists() {}
void DatabaseService::migrateParticipantNames() {}
void DatabaseService::cleanupStaleTranscriptions() {}
void DatabaseService::restoreJunctionBackup() {}
// A constant 0, returned without a query, so it does not tell an empty table from a filled one.
qint64 DatabaseService::countJunctionEntries() { return 0; }
void DatabaseService::importFromDump() {}
void DatabaseService::seedPeopleProfileTemplateIfNeeded() {}
void DatabaseService::applyProfileFieldsV30Migration() {}
void DatabaseService::applySpeakerMappingUserLockedMigration() {}
void DatabaseService::applyReviewItemsV1Migration() {}
void DatabaseService::applySpeakerAttributionV1Migration() {}
void DatabaseService::applyAiContextV1Migration() {}
void DatabaseService::applyAttendeesV2Migration() {}
void DatabaseService::applyAttendeesRepairV1Migration() {}
void DatabaseService::applyProcessedAtV1Migration() {}
