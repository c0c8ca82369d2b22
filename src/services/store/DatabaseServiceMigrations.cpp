// The one-time migrations of DatabaseService: which there are, what each does,
// and when each runs.
#include "services/store/DatabaseService.h"
#include "core/SettingsKeys.h"
#include "localization/LocalizationService.h"

#include "models/CustomPrompt.h"
#include "models/Customer.h"
#include "models/SpeakerMapping.h"
#include "models/StoreSchema.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/SqliteDatabase.h"
#include "platform/persistence/StopSignal.h"
#include "platform/AppLogger.h"
#include "services/attendees/AttendeeLegacyHarvest.h"
#include "services/attendees/AttendeeUnionApply.h"
#include "services/store/StoreCopy.h"
#include "core/TextRules.h"
#include "services/store/StoreServiceShared.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

using namespace StoreService;

namespace {
// Settings that cannot be read say nothing of the one-time migrations; a file
// stood there, so an earlier start ran them: they are not run again for want
// of their flags.
bool migrated(const QString& key) { return defaults().unusable() || flag(key); }

// Logs what a one-time migration found and marks it done, even when the
// store is empty.
template <class Fn>
void once(const QString& flagKey, Fn&& report)
{
    // The report is built and logged before the flag is set, so a process that ends while counting
    // leaves the flag unset and the next start reports again.
    logInfo(report());
    defaults().setBool(flagKey, true);
}
}

// The order of this table is the run order, as runOneTimeMigrations walks it from top to bottom.
// The harvest has to read the old attendee pairs from the file before opening adapts it, and the
// attendee repair further down works with the pairs it saved. An entry that ends in a tag is first
// tried on a copy; one without a tag runs untried. The list is built on the first call and kept,
// so the returned reference stays valid.
const std::vector<DatabaseService::OneTimeMigration>& DatabaseService::oneTimeMigrations()
{
    using When = OneTimeMigration::When;
    // The flags' names are kept as they are: users' settings files hold them.
    static const std::vector<OneTimeMigration> migrations{
        {SettingsKeys::migrationAttendeesLegacyHarvestV1, When::beforeOpening, &DatabaseService::harvestLegacyAttendeesIfNeeded},
        {QLatin1String("migration.profileFieldsV30"), When::afterOpening, &DatabaseService::applyProfileFieldsV30Migration},
        {QLatin1String("migration.speakerMappingUserLockedV3P13"), When::afterOpening, &DatabaseService::applySpeakerMappingUserLockedMigration},
        {QLatin1String("migration.reviewItemsV1"), When::afterOpening, &DatabaseService::applyReviewItemsV1Migration, "P66"},
        {QLatin1String("migration.speakerAttributionV1"), When::afterOpening, &DatabaseService::applySpeakerAttributionV1Migration, "P73"},
        {QLatin1String("migration.aiContextV1"), When::afterOpening, &DatabaseService::applyAiContextV1Migration, "P71"},
        {QLatin1String("migration.attendeesV2"), When::afterOpening, &DatabaseService::applyAttendeesV2Migration, "P77"},
        {QLatin1String("migration.attendeesRepairV1"), When::afterOpening, &DatabaseService::applyAttendeesRepairV1Migration},
        {QLatin1String("migration.processedAtV1"), When::afterOpening, &DatabaseService::applyProcessedAtV1Migration, "P78"},
        // Adds one empty column inside the opening transaction: no copy of
        // the whole library is made to try it first.
        {QLatin1String("migration.cloudJobIdV1"), When::afterOpening, &DatabaseService::applyCloudJobIdV1Migration},
    };
    return migrations;
}

// Reads the flags and does none of the work itself. The answer fits only the moment of the call,
// since running the migrations sets the same flags; ask before runOneTimeMigrations.
StoreStartChecks::Ahead DatabaseService::workAhead()
{
    StoreStartChecks::Ahead ahead;
    ahead.harvest = !flag(SettingsKeys::migrationAttendeesLegacyHarvestV1);
    for (const OneTimeMigration& m : oneTimeMigrations()) {
        if (migrated(m.flag))
            continue;
        // A pending harvest sets this too, as it is an entry of the same list.
        ahead.migrations = true;
        // One pending entry with a tag is enough. With aiContextV1 (P71) and cloudJobIdV1 pending
        // this is true, with cloudJobIdV1 alone it stays false.
        ahead.smoke = ahead.smoke || m.smokeTag;
    }
    return ahead;
}

// Has to run with beforeOpening first: that pass may fill startupEnd_ and unguarded_, and the
// afterOpening pass reads unguarded_ to know what to hold back. False comes only from the first
// pass, with the reason in startupEnd_, and means the library is not to be opened.
bool DatabaseService::runOneTimeMigrations(OneTimeMigration::When when)
{
    if (when == OneTimeMigration::When::beforeOpening) {
        for (const OneTimeMigration& m : oneTimeMigrations()) {
            if (m.when == when && !migrated(m.flag))
                (this->*m.apply)(m.flag);
            // The harvest returns nothing, so a stop or a lack of room shows only in startupEnd_.
            // A harvest that failed for another reason leaves it alone, and the start goes on.
            if (startupEnd_)
                return false;
        }
        // Tagged entries are handed over whether done or not; runMigrationSmokeIfNeeded drops
        // those already migrated.
        QList<MigrationSmoke> smoke;
        for (const OneTimeMigration& m : oneTimeMigrations())
            if (m.smokeTag)
                smoke.append({m.flag, QLatin1String(m.smokeTag)});
        return runMigrationSmokeIfNeeded(smoke);
    }
    for (const OneTimeMigration& m : oneTimeMigrations()) {
        if (m.when != when || migrated(m.flag))
            continue;
        // Skipping leaves the flag unset, which is what makes the next start take up both the try
        // and the migration again.
        if (unguarded_.contains(m.flag)) {
            logWarning(QStringLiteral("%1 not applied: its try on a copy failed; the next start tries again").arg(m.flag));
            continue;
        }
        (this->*m.apply)(m.flag);
    }
    return true;
}

// Counts and logs; no row is changed here. A junction count of -1 in the log means the store could
// not be opened for counting.
void DatabaseService::applyProfileFieldsV30Migration(const QString& flagKey)
{
    once(flagKey, [&] {
        return QStringLiteral("M4 P11 migration: %1 participants now have profile fields v3.0; junction-table Z_1TRANSCRIPTIONS count = %2")
            .arg(modelContext().fetchCount<StoredParticipant>())
            .arg(countJunctionEntries());
    });
}

void DatabaseService::applySpeakerMappingUserLockedMigration(const QString& flagKey)
{
    once(flagKey, [&] {
        return QStringLiteral("M4 P13 migration: %1 SpeakerMappings now have userLocked flag (default false)")
            .arg(modelContext().fetchCount<SpeakerMapping>());
    });
}

void DatabaseService::applyReviewItemsV1Migration(const QString& flagKey)
{
    once(flagKey, [&] {
        // has_value() also counts a field that is set but holds nothing, so the second number is
        // that of set fields, not of meetings with review items.
        return QStringLiteral("P66 migration: %1 Transcriptions, reviewItemsData non-nil: %2")
            .arg(modelContext().fetchCount<Transcription>())
            .arg(modelContext().fetchCount<Transcription>([](const Transcription& t) { return t.reviewItemsData().has_value(); }));
    });
}

void DatabaseService::applySpeakerAttributionV1Migration(const QString& flagKey)
{
    once(flagKey, [&] {
        return QStringLiteral("P73 migration: %1 Transcriptions, speakerAttributionUnreliable true: %2")
            .arg(modelContext().fetchCount<Transcription>())
            .arg(modelContext().fetchCount<Transcription>([](const Transcription& t) { return t.speakerAttributionUnreliable(); }));
    });
}

void DatabaseService::applyAiContextV1Migration(const QString& flagKey)
{
    once(flagKey, [&] {
        return QStringLiteral("P71 migration: %1 Customers, aiContext non-nil: %2")
            .arg(modelContext().fetchCount<Customer>())
            .arg(modelContext().fetchCount<Customer>([](const Customer& c) { return c.aiContext().has_value(); }));
    });
}

void DatabaseService::applyAttendeesV2Migration(const QString& flagKey)
{
    once(flagKey, [&] {
        // Three meetings with 3, 0 and 2 attendees give with = 2 and links = 5. The meetings are
        // fetched as objects, as the links have to be counted through each one's attendees.
        qsizetype with = 0, links = 0;
        const auto all = modelContext().fetch<Transcription>();
        for (const auto& t : all) {
            const qsizetype n = t->attendees().size();
            links += n;
            with += n > 0 ? 1 : 0;
        }
        return QStringLiteral("P77 migration: %1 Transcriptions, %2 mit Anwesenden, %3 Verknuepfungen").arg(all.size()).arg(with).arg(links);
    });
}

// Changes data, where the other migrations run after opening only count and log. It joins three
// sources: the pairs the harvest put into the settings, the meetings and the known people.
void DatabaseService::applyAttendeesRepairV1Migration(const QString& flagKey)
{
    const auto data = defaults().data(SettingsKeys::migrationAttendeesLegacyPairsV1);
    // Pairs that are absent or cannot be decoded become an empty list, and the repair still runs
    // on the meetings and people alone.
    const QList<AttendeeLegacyHarvest::Paar> pairs = data ? AttendeeLegacyHarvest::decode(*data).value_or(QList<AttendeeLegacyHarvest::Paar>{})
                                                          : QList<AttendeeLegacyHarvest::Paar>{};
    const auto transcriptions = modelContext().fetch<Transcription>();
    const auto people = modelContext().fetch<StoredParticipant>();
    const int added = AttendeeUnionApply::repariereAlle(transcriptions, people, pairs);
    // Saved before the flag is set: a crash in between repeats the repair, while the other order
    // could mark it done with its additions lost.
    save();
    logInfo(QStringLiteral("P77 repair: %1 Transcriptions, %2 Anwesende ergaenzt").arg(transcriptions.size()).arg(added));
    defaults().setBool(flagKey, true);
}

void DatabaseService::applyProcessedAtV1Migration(const QString& flagKey)
{
    once(flagKey, [&] {
        return QStringLiteral("P78 processedAt migration: %1 Transcriptions, markiert: %2")
            .arg(modelContext().fetchCount<Transcription>())
            .arg(modelContext().fetchCount<Transcription>([](const Transcription& t) { return t.processedAt().has_value(); }));
    });
}

void DatabaseService::applyCloudJobIdV1Migration(const QString& flagKey)
{
    // The job a retry continues has a column of its own; the former column
    // may name jobs of another service and is left as it is, unread.
    once(flagKey, [&] {
        // The second number tells how many meetings still hold a value in the former column. They
        // are counted for the log and not carried over.
        return QStringLiteral("cloudJobId migration: %1 Transcriptions, Altwerte in assemblyAITranscriptId (ignoriert): %2")
            .arg(modelContext().fetchCount<Transcription>())
            .arg(modelContext().fetchCount<Transcription>([](const Transcription& t) { return t.assemblyAITranscriptId().has_value(); }));
    });
}
