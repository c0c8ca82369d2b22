// The start-up repairs and data fixes of DatabaseService (its one-time
// migrations are in DatabaseServiceMigrations.cpp).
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
// stood there, so an earlier start ran them: they (and the copy of the whole
// library before them) are not run again for want of their flags.
bool migrated(const QString& key) { return defaults().unusable() || flag(key); }

// The new UUID in each name keeps a run from meeting a copy that an earlier, interrupted run left
// behind.
QString tempStorePath(const QString& prefix)
{
    return Paths::tempDir() + QLatin1Char('/') + prefix + TextRules::uuidString(QUuid::createUuid()) + QStringLiteral(".store");
}

// Meant for throw-away copies only: it also deletes the kept backups beside the path, which for
// the real library would be the user's own. Files that do not exist are passed over, so it may be
// called after a copy that failed halfway.
void removeStoreFiles(const QString& path)
{
    QFile::remove(path);
    for (const QString& s : kSideFileSuffixes)
        QFile::remove(path + s);
    // A throw-away copy may have kept a copy of its own before columns were dropped.
    const QFileInfo info(path);
    // The pattern starts with the full file name, so for x.store it finds x.store.backup-1 but not
    // y.store.backup-1, and other copies in the same folder stay.
    for (const QString& kept : QDir(info.absolutePath()).entryList({info.fileName() + QStringLiteral(".backup-*")}, QDir::Files))
        QFile::remove(info.absolutePath() + QLatin1Char('/') + kept);
}

const QString kJunctionTable = QStringLiteral("Z_1TRANSCRIPTIONS");
const QString kTableExistsSql = QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='Z_1TRANSCRIPTIONS'");

// A query that yields no value counts as 0, so a schema that cannot be read looks the same as a
// missing table.
bool junctionTableExists(const SqliteDatabase& db) { return db.scalarInt(kTableExistsSql).value_or(0) > 0; }

// Decimal 64-bit integer: optional sign and digits, nothing else.
std::optional<qint64> strictInteger(const QString& text)
{
    // The pattern comes first because toLongLong alone would also take text with spaces around the
    // number. "-12" passes, while " 12", "12.5" and an empty text do not.
    static const QRegularExpression re(QStringLiteral("^[+-]?[0-9]+$"));
    if (!re.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    // Digits alone do not make a number that fits: 9223372036854775808 passes the pattern but is
    // one above the largest 64-bit value, so the conversion fails and the result is empty.
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

const QString kTemplateTitle = CustomPrompt::peopleProfileTemplateTitle();
const QString kTemplateText = CustomPrompt::peopleProfileTemplateText();
}

// MARK: Before the container opens

void DatabaseService::harvestLegacyAttendeesIfNeeded(const QString& flagKey)
{
    // Without a store there is nothing to harvest, and the flag stays unset, so the next start
    // asks again.
    const QString store = databaseURL();
    if (!QFile::exists(store))
        return;
    // The copy and reading it take the whole file and run before the window;
    // the settings are written here, on the main thread, afterwards.
    QString failure;
    StoreCopy::End copyEnd = StoreCopy::End::copied;
    QList<AttendeeLegacyHarvest::Paar> pairs;
    QString note;
    // The lambda fills locals through references and they are read right after this call, so run
    // must not return before the work has ended. The size is doubled because the file is gone
    // through twice, once to copy it and once to read the copy.
    worker_->run(StartupStep::preparing, 2 * StoreCopy::storeBytes(store), [&] {
        const QString copy = tempStorePath(QStringLiteral("Halvora_P77harvest_"));
        // The guard is set before the copy is made, so each way out of the lambda, including a
        // copy cut short, removes the files.
        const auto cleanup = qScopeGuard([&copy] { removeStoreFiles(copy); });
        if (const StoreCopy::Result c = StoreCopy::store(store, copy, worker_->stop()); c.end != StoreCopy::End::copied) {
            copyEnd = c.end;
            failure = QStringLiteral("Store-Kopie fehlgeschlagen: %1").arg(c.error);
            return;
        }
        AttendeeLegacyHarvest::konsolidiereKopie(copy);
        // A negative count marks a copy that cannot be read. Without this test it could pass for a
        // store that simply has no old column, and the harvest would be flagged as done.
        if (AttendeeLegacyHarvest::zaehleTranskripte(copy) < 0) {
            failure = QStringLiteral("Kopie nicht lesbar");
            return;
        }
        // The pairs are counted and read by separate calls so that each checks the other. With 12
        // counted and 11 read, the harvest fails, no pairs are stored and the next start tries
        // again. A negative count stands for a store without the old column, which is a success
        // with no pairs.
        const qint64 expected = AttendeeLegacyHarvest::zaehlePaare(copy);
        pairs = AttendeeLegacyHarvest::lesePaare(copy);
        if (expected < 0) {
            pairs.clear();
            note = QStringLiteral(" (keine Alt-Spalte)");
        } else if (expected != pairs.size()) {
            failure = QStringLiteral("erwartet %1, gelesen %2").arg(expected).arg(pairs.size());
        }
    });
    // Tested before the failure text, since a stop can also end the copy early and is not to be
    // logged as a failed harvest.
    if (worker_->stopped()) {
        startupEnd_ = ModelContainer::Failure::stopped;
        return;
    }
    // Lack of room also ends the start. The failure text is set in that case too, so the branch
    // below logs it and returns with the flag unset.
    if (copyEnd == StoreCopy::End::noRoom)
        startupEnd_ = ModelContainer::Failure::noRoomToPrepare;
    if (!failure.isEmpty()) {
        logError(QStringLiteral("P77 harvest FAILED: %1").arg(failure));
        return;
    }
    // The pairs go in before the flag, and sync comes last. The attendee repair reads them from
    // this key once the library is open, when the file itself may no longer hold them.
    defaults().setData(SettingsKeys::migrationAttendeesLegacyPairsV1, AttendeeLegacyHarvest::encode(pairs));
    QSet<QUuid> meetings;
    for (const auto& p : pairs)
        meetings.insert(p.transkript);
    // The second number counts different meetings: pairs for meetings A, A and B are logged as 3
    // pairs and 2 meetings.
    logInfo(QStringLiteral("P77 harvest: %1 Alt-Paare gesichert, %2 Transkripte%3").arg(pairs.size()).arg(meetings.size()).arg(note));
    defaults().setBool(flagKey, true);
    defaults().sync();
}

// Tries the opening on a copy before the library itself is touched. Returns false only for a stop
// or a lack of room, with startupEnd_ set; a try that failed otherwise returns true and puts the
// flags into unguarded_, so the library opens but those migrations are held back.
bool DatabaseService::runMigrationSmokeIfNeeded(const QList<MigrationSmoke>& checks)
{
    // Every check opens a copy of the same untouched store with the same
    // schema, so one copy opened once answers for all of them: on a large
    // library each copy of its own would cost the whole file again before
    // any window shows. Each still logs its own line.
    QList<MigrationSmoke> pending;
    for (const MigrationSmoke& check : checks)
        if (!migrated(check.flagKey))
            pending << check;
    const QString store = databaseURL();
    if (pending.isEmpty() || !QFile::exists(store))
        return true;
    StoreCopy::Result copied;
    // Stays -1 when the copy cannot be opened or counted. No later count can equal it, so such a
    // try fails even if the container opens.
    qint64 before = -1;
    QString error;
    ModelContainer::Failure openFailure = ModelContainer::Failure::none;
    std::optional<qint64> after;
    worker_->run(StartupStep::preparing, StoreCopy::storeBytes(store), [&] {
        const QString copy = tempStorePath(QStringLiteral("Halvora_%1smoke_").arg(pending.first().tag));
        const auto cleanup = qScopeGuard([&copy] { removeStoreFiles(copy); });
        if ((copied = StoreCopy::store(store, copy, worker_->stop())).end != StoreCopy::End::copied)
            return;
        {
            // This connection lives in a block of its own so that it is gone before the container
            // opens the same file.
            SqliteDatabase db;
            if (db.open(copy, SqliteDatabase::Mode::ReadWrite))
                before = db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM ZTRANSCRIPTION")).value_or(-1);
        }
        // Opening the container may take long on a large copy, so a stop asked during the copy is
        // honoured before it begins.
        if (worker_->stopped())
            return;
        if (auto container = ModelContainer::open(StoreSchema::shared(), copy, &error, &openFailure, worker_->stop() ? worker_->stop()->flag() : nullptr))
            after = container->mainContext().fetchCount<Transcription>();
    });
    // A stopped try proves nothing either way, so it returns before any flag is put into
    // unguarded_.
    if (worker_->stopped()) {
        startupEnd_ = ModelContainer::Failure::stopped;
        return false;
    }
    // Room can run out twice: while the file is copied, or while the container adapts the copy.
    // Both end the start in the same way.
    const bool noRoom = copied.end == StoreCopy::End::noRoom || openFailure == ModelContainer::Failure::diskFull;
    // The one result is judged for each pending entry. With 120 meetings before and 120 after they
    // all pass; with 119 after they all fail, whichever migration caused it.
    for (const MigrationSmoke& check : pending) {
        if (copied.end != StoreCopy::End::copied)
            logError(QStringLiteral("%1 Migrations-Smoke FAILED: Store-Kopie fehlgeschlagen: %2").arg(check.tag, copied.error));
        else if (!after)
            logError(QStringLiteral("%1 Migrations-Smoke FAILED: Temp-Container-Init: %2 (vorher=%3)").arg(check.tag, error).arg(before));
        else if (*after == before)
            logInfo(QStringLiteral("%1 Migrations-Smoke PASS: %2 Transcriptions (vorher == nachher)").arg(check.tag).arg(before));
        else
            logError(QStringLiteral("%1 Migrations-Smoke FAILED: Count-Differenz vorher=%2 nachher=%3").arg(check.tag).arg(before).arg(*after));
        // A migration whose try failed does not run on the library: the
        // next start tries it again.
        if (!after || *after != before)
            unguarded_ << check.flagKey;
    }
    if (noRoom) {
        // Opening the library would adapt it as the copy could not be.
        startupEnd_ = ModelContainer::Failure::noRoomToPrepare;
        return false;
    }
    return true;
}

// Takes the junction table out of the store and parks its rows in the settings;
// restoreJunctionBackup puts them back once the table exists again. No flag guards it: whenever it
// finds the table, it does this. It works on the file directly and so has to run before the
// container opens it.
void DatabaseService::fixJunctionTableIfNeeded()
{
    const QString store = databaseURL();
    if (!QFile::exists(store))
        return;
    SqliteDatabase db;
    if (!db.open(store, SqliteDatabase::Mode::ReadWrite))
        return;
    // Brings what the write-ahead log still holds into the main file and empties the log, so the
    // work below starts from one complete file.
    db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    if (!junctionTableExists(db))
        return;
    const QStringList names = ModelContainer::tableColumns(db, kJunctionTable);
    if (names.size() == 2) {
        const QString first = names[0], second = names[1];
        QStringList rows;
        {
            // The statement ends with this block, before the DROP: SQLite refuses to drop a table
            // that an open SELECT is still reading. Table columns cannot be bound as parameters,
            // so their names are quoted into the text.
            SqliteStatement st = db.prepare(QStringLiteral("SELECT %1, %2 FROM Z_1TRANSCRIPTIONS")
                                                .arg(SqliteDatabase::quoteIdentifier(first), SqliteDatabase::quoteIdentifier(second)));
            while (st.step())
                rows << QStringLiteral("%1,%2").arg(st.columnInt(0)).arg(st.columnInt(1));
        }
        // The rows reach the settings file before the table is dropped, so a
        // crash in between cannot lose the links.
        if (!rows.isEmpty()) {
            // An empty table writes nothing here, so a backup that an earlier start left
            // unrestored is not replaced by an empty one.
            defaults().setString(SettingsKeys::migrationJunctionBackup, rows.join(QLatin1Char(';')));
            defaults().setString(SettingsKeys::migrationJunctionColumns, first + QLatin1Char(',') + second);
            defaults().sync();
        }
        db.exec(QStringLiteral("DROP TABLE IF EXISTS Z_1TRANSCRIPTIONS"));
        db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        logInfo(QStringLiteral("Migration fix: backed up %1 junction entries (cols: %2, %3), dropped Z_1TRANSCRIPTIONS")
                    .arg(rows.size())
                    .arg(first, second));
    } else {
        logWarning(QStringLiteral("Junction table has unexpected columns: %1 - dropping without backup").arg(ModelContainer::formatColumnNames(names)));
        db.exec(QStringLiteral("DROP TABLE IF EXISTS Z_1TRANSCRIPTIONS"));
        db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
}

// MARK: After the container is open

std::optional<std::pair<QString, QString>> DatabaseService::discoverJunctionColumnNames()
{
    // The column names are not fixed in this code; a new, empty store made from the current schema
    // shows which ones the container uses.
    const QString temp = tempStorePath(QStringLiteral("Halvora_schema_"));
    std::optional<std::pair<QString, QString>> result;
    // The container is not kept: it is destroyed once the condition has been evaluated, so the
    // file is closed again before it is read below.
    if (!ModelContainer::open(StoreSchema::shared(), temp)) {
        logError(QStringLiteral("discoverJunctionColumnNames: Temp ModelContainer fehlgeschlagen"));
    } else {
        SqliteDatabase db;
        if (db.open(temp, SqliteDatabase::Mode::ReadWrite)) {
            const QStringList names = ModelContainer::tableColumns(db, kJunctionTable);
            if (names.size() == 2)
                result = std::make_pair(names[0], names[1]);
            else
                logError(QStringLiteral("discoverJunctionColumnNames: Temp-DB hat %1 Columns statt 2").arg(names.size()));
        }
    }
    // Reached on the failed paths as well, and after the connection above has gone out of scope,
    // as an open file cannot be deleted on each platform.
    removeStoreFiles(temp);
    return result;
}

// True only when this call created the table. A table that was already there gives false, just as
// a failure does, so false alone does not tell whether the table exists.
bool DatabaseService::ensureJunctionTableExists()
{
    SqliteDatabase db;
    if (!db.open(databaseURL(), SqliteDatabase::Mode::ReadWrite))
        return false;
    if (junctionTableExists(db))
        return false;
    logWarning(QStringLiteral("Junction table Z_1TRANSCRIPTIONS fehlt - erstelle über Temp-DB"));
    const auto names = discoverJunctionColumnNames();
    if (!names) {
        logError(QStringLiteral("Konnte Junction-Table Column-Namen nicht ermitteln"));
        return false;
    }
    const bool created = db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS Z_1TRANSCRIPTIONS (%1 INTEGER NOT NULL, %2 INTEGER NOT NULL)")
                                     .arg(SqliteDatabase::quoteIdentifier(names->first), SqliteDatabase::quoteIdentifier(names->second)));
    if (!created) {
        logError(QStringLiteral("Junction table CREATE fehlgeschlagen"));
    } else {
        db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        logInfo(QStringLiteral("Junction table erstellt mit Columns: %1, %2").arg(names->first, names->second));
    }
    defaults().remove(SettingsKeys::migrationCustomerRelationshipV24);
    return created;
}

// The counterpart of fixJunctionTableIfNeeded; the junction table has to exist again before it is
// called. Returns the number of inserts that succeeded, and 0 also when there was no backup.
int DatabaseService::restoreJunctionBackup()
{
    const auto backup = defaults().string(SettingsKeys::migrationJunctionBackup);
    if (!backup)
        return 0;
    defaults().remove(SettingsKeys::migrationJunctionBackup);
    defaults().remove(SettingsKeys::migrationJunctionColumns);
    defaults().sync();

    const QStringList pieces = backup->split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // A restore that cannot put every backed-up row back keeps the backup under
    // a key of its own instead of losing the links.
    auto keepUnrestored = [&](const QString& why) {
        // The whole backup text is kept, including rows that did go in, not just the missing ones.
        defaults().setString(SettingsKeys::migrationJunctionBackupUnrestored, *backup);
        defaults().sync();
        logWarning(QStringLiteral("Junction backup kept under migration.junctionBackupUnrestored: %1").arg(why));
    };

    SqliteDatabase db;
    if (!db.open(databaseURL(), SqliteDatabase::Mode::ReadWrite)) {
        keepUnrestored(QStringLiteral("store could not be opened"));
        return 0;
    }
    // The names are read from the table as it stands now. The first number of a pair goes into the
    // first column, the second into the second.
    const QStringList names = ModelContainer::tableColumns(db, kJunctionTable);
    if (names.size() != 2) {
        logWarning(QStringLiteral("Junction table restore: unexpected columns %1, skipping restore").arg(ModelContainer::formatColumnNames(names)));
        keepUnrestored(QStringLiteral("unexpected columns"));
        return 0;
    }
    QList<std::pair<qint64, qint64>> entries;
    for (const QString& piece : pieces) {
        const QStringList parts = piece.split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (parts.size() != 2)
            continue;
        const auto a = strictInteger(parts[0]);
        const auto b = strictInteger(parts[1]);
        if (a && b)
            entries.append({*a, *b});
    }
    SqliteStatement insert = db.prepare(QStringLiteral("INSERT OR IGNORE INTO Z_1TRANSCRIPTIONS (%1, %2) VALUES (?1, ?2)")
                                            .arg(SqliteDatabase::quoteIdentifier(names[0]), SqliteDatabase::quoteIdentifier(names[1])));
    int succeeded = 0;
    for (const auto& [a, b] : entries) {
        // A statement that has run must be reset before SQLite accepts new values for it; without
        // this the second row could not be bound.
        insert.reset();
        insert.bindInt(1, a);
        insert.bindInt(2, b);
        if (insert.isValid() && insert.execute())
            ++succeeded;
    }
    // Assigning an empty statement releases the prepared one while its connection is still open.
    insert = SqliteStatement();
    logInfo(QStringLiteral("Migration fix: restored %1/%2 junction entries (cols: %3, %4)").arg(succeeded).arg(entries.size()).arg(names[0], names[1]));
    // With 5 rows read from the backup and 4 inserted, the backup moves to the key for unrestored
    // links.
    if (succeeded < entries.size())
        keepUnrestored(QStringLiteral("restored %1 of %2").arg(succeeded).arg(entries.size()));
    return succeeded;
}

// Uses a connection of its own to the file. -1 means the store could not be opened; 0 stands for
// an empty table and for a query that gave no value, such as when the table is missing.
qint64 DatabaseService::countJunctionEntries()
{
    SqliteDatabase db;
    if (!db.open(databaseURL(), SqliteDatabase::Mode::ReadWrite))
        return -1;
    return db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM Z_1TRANSCRIPTIONS")).value_or(0);
}

// No flag guards this: the test on the two names picks the participants at each call, and those
// with a first name are left as they are. One save at the end covers them all, and none is made
// when nothing changed.
void DatabaseService::migrateParticipantNames()
{
    int count = 0;
    for (const auto& p : modelContext().fetch<StoredParticipant>()) {
        if (p->firstName().isEmpty() && !p->name().isEmpty()) {
            p->migrateNameIfNeeded();
            ++count;
        }
    }
    if (count > 0) {
        save();
        logInfo(QStringLiteral("Migrated %1 participants: split name into firstName/lastName").arg(count));
    }
}

// Has to run before this session starts any transcription: it goes by the status alone and would
// mark a running one as failed too.
void DatabaseService::cleanupStaleTranscriptions()
{
    if (!hasStaleTranscriptionRows())
        return;
    int count = 0;
    for (const auto& t : modelContext().fetch<Transcription>()) {
        const TranscriptionStatus s = t->status();
        if (s == TranscriptionStatus::uploading || s == TranscriptionStatus::transcribing || s == TranscriptionStatus::converting) {
            t->setStatusRaw(QStringLiteral("failed"));
            // The reason beside Retry, in the interface language. A
            // recording whose MP3 was still being written has no audio at its
            // name: its recording is offered again at this start.
            const std::optional<QUrl> audio = t->audioURL();
            // A meeting without an audio address, or with one that is not a local file, does not
            // count as missing. The test comes first in the choice below, so a missing file
            // decides the message even when a cloud job is known.
            const bool audioMissing = audio && audio->isLocalFile() && !QFileInfo::exists(audio->toLocalFile());
            // A job the backend had started runs on there and is charged: the
            // reason says so, and that the retry takes its result.
            t->setErrorMessage(audioMissing
                    ? localized("Unterbrochen: Halvora wurde beendet, bevor die Aufnahme gespeichert war. Ihre Audiodatei fehlt.")
                    : t->cloudJobId() && !t->cloudJobId()->isEmpty()
                    ? localized("Unterbrochen: Halvora wurde beendet, als die Transkription beim Server schon lief. Sie läuft dort "
                                "womöglich weiter und wird berechnet; „Erneut versuchen“ holt ihr Ergebnis, ohne sie erneut zu bezahlen.")
                    : t->cloudStartUnanswered()
                    ? localized("Unterbrochen: Halvora wurde beendet, bevor die Antwort auf den Start der Transkription da war. "
                                "Sie läuft beim Server womöglich und wird berechnet; „Erneut versuchen“ fragt, bevor eine neue beginnt.")
                    : localized("Unterbrochen: Halvora wurde beendet, bevor die Transkription fertig war."));
            ++count;
        }
    }
    if (count > 0) {
        save();
        logWarning(QStringLiteral("Cleaned up %1 stale transcription(s) from previous session").arg(count));
    }
}

// True means the meetings have to be looked through, not that one is stale: in doubt it answers
// true, as a needless look costs time while a wrong false would leave a meeting shown as running.
bool DatabaseService::hasStaleTranscriptionRows()
{
    const EntityDescription& e = Transcription::entityDescription();
    // The meetings are not waiting to be read, so asking the file first would spare nothing.
    if (!modelContext().waitsToRead(e.index))
        return true;
    // The meetings of a large library are read once the window is up; the
    // file says whether the last run's end cut one of them off.
    const QString status = e.attributes[size_t(e.attributeIndex(QStringLiteral("statusRaw")))].column();
    // LIMIT 1 ends the search at the first match, since the caller needs a yes or no and counts
    // for itself.
    SqliteStatement st = container_->database().prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2 IN (?1, ?2, ?3) LIMIT 1")
                                                            .arg(SqliteDatabase::quoteIdentifier(e.table()), SqliteDatabase::quoteIdentifier(status)));
    if (!st.isValid())
        return true;
    st.bindText(1, TranscriptionStatuses::rawValue(TranscriptionStatus::uploading));
    st.bindText(2, TranscriptionStatuses::rawValue(TranscriptionStatus::transcribing));
    st.bindText(3, TranscriptionStatuses::rawValue(TranscriptionStatus::converting));
    // A row found gives true, and so does a query that broke off; only a search that ended without
    // a match gives false.
    return st.step() || st.failed();
}

// Imports nothing: it sets the default language for a library without customers. Meetings are not
// looked at, so a library that has meetings but no customers comes this far too; a language
// already chosen is kept by the test below.
void DatabaseService::importFromDump()
{
    if (!fetchAllCustomers().empty()) {
        logInfo(QStringLiteral("Database already has data, skipping initial setup"));
        return;
    }
    // A new user transcribes in the language the interface speaks to them:
    // German for a German interface, English for every other one.
    if (!defaults().string(SettingsKeys::assemblyAIDefaultLanguage))
        defaults().setString(SettingsKeys::assemblyAIDefaultLanguage,
            LocalizationService::shared().isGerman() ? QStringLiteral("de") : QStringLiteral("en"));
    logInfo(QStringLiteral("Fresh install - no seed data, user creates own data via UI"));
}

// The title is the key of the search, so a changed title would add a second built-in prompt beside
// the old one. A changed text does not reach libraries that already have the prompt, and a user's
// own prompt of the same title does not count as found.
void DatabaseService::seedPeopleProfileTemplateIfNeeded()
{
    const auto found = modelContext().fetch<CustomPrompt>([](const CustomPrompt& p) { return p.isBuiltIn() && p.title() == kTemplateTitle; });
    if (!found.empty())
        return;
    modelContext().insert(CustomPrompt::create(kTemplateTitle, kTemplateText, true));
    save();
    logInfo(QStringLiteral("Seeded built-in CustomPrompt 'People-Profile-Template'"));
}

// Names the tables whose covering index is worth building before the library opens;
// buildCoveringIndexes then does it. The file is opened for reading only, so asking changes
// nothing, and a bar of 0 or less turns it off.
std::vector<const EntityDescription*> DatabaseService::coveringIndexesAhead()
{
    std::vector<const EntityDescription*> out;
    const qint64 bar = ModelContext::readAfterOpeningFromRows();
    SqliteDatabase db;
    if (bar <= 0 || !QFile::exists(databaseURL()) || !db.open(databaseURL(), SqliteDatabase::Mode::ReadOnly))
        return out;
    for (const EntityDescription* e : StoreSchema::shared().entities()) {
        if (!e->readAfterOpening || e->loadedOnDemand || !e->hasNarrowIndex() || ModelContainer::hasNarrowIndex(db, *e))
            continue;
        // The highest key stands in for the number of rows. Deleted rows leave gaps, so a table
        // with 10 rows left and a highest key of 5000 is treated as one of 5000. A query without a
        // value counts as 0, which stays below the bar.
        const qint64 highest =
            db.scalarInt(QStringLiteral("SELECT MAX(Z_PK) FROM %1").arg(SqliteDatabase::quoteIdentifier(e->table()))).value_or(0);
        if (highest >= bar)
            out.push_back(e);
    }
    return out;
}

// Returns false only for a stop. An index that could not be built is logged and the next one is
// tried, as the library opens without it too.
bool DatabaseService::buildCoveringIndexes(const std::vector<const EntityDescription*>& entities, qint64 bytes)
{
    for (const EntityDescription* e : entities) {
        ModelContainer::UpkeepStep step;
        // The bytes are shared out evenly: 900 MB over 3 tables announces 300 MB for each. An
        // empty list skips the loop, so there is no division by zero.
        worker_->run(StartupStep::indexing, bytes / qint64(entities.size()), [&] {
            // A stop asked as the window showed: nothing begins.
            if (worker_->stopped())
                return;
            SqliteDatabase db;
            if (!db.open(databaseURL())) {
                step.error = db.lastError();
                return;
            }
            // The flag lets a stop end the building partway; the test after run then returns
            // before anything is logged as built.
            step = ModelContainer::buildNarrowIndex(db, *e, worker_->stop() ? worker_->stop()->flag() : nullptr);
        });
        if (worker_->stopped())
            return false;
        // The opening reads the table itself then, as before, and tells of
        // damage in its own way.
        if (!step.error.isEmpty())
            logWarning(QStringLiteral("The covering index was not built before opening: %1").arg(step.error));
        else
            logInfo(QStringLiteral("Built the covering index of %1 before opening").arg(e->table()));
    }
    return true;
}
