#include "services/voicememos/VoiceMemosCatalog.h"

#include "platform/Paths.h"
#include "platform/AppLogger.h"
#include "platform/OutsideFile.h"
#include "platform/PartialFiles.h"
#include "platform/WorkStop.h"
#include "core/TextRules.h"
#include "services/voicememos/VoiceMemosService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

static constexpr auto kLogSource = "Halvora/VoiceMemosCatalog";
static constexpr double kMaxUnixSeconds = 9.2e15;

namespace {
void warn(const QString& text) { AppLogger::shared().warning(text, kLogSource); }
void info(const QString& text) { AppLogger::shared().info(text, kLogSource); }

QString errmsg(sqlite3* db)
{
    const char* m = db ? sqlite3_errmsg(db) : nullptr;
    return m ? QString::fromUtf8(m) : QStringLiteral("unbekannt");
}

QString columnText(sqlite3_stmt* st, int col)
{
    const auto* t = sqlite3_column_text(st, col);
    return t ? QString::fromUtf8(reinterpret_cast<const char*>(t), sqlite3_column_bytes(st, col)) : QString();
}

// Granularity of the step count: the handler runs once per this many steps.
constexpr int kStepsPerProgressCall = 10000;

struct StepBudget {
    qint64 calls = 0;
    qint64 maxCalls = 0;
    bool spent = false;
    // The scan's stop ends the query as the budget does.
    const WorkStop* stop = nullptr;
};

int countSteps(void* context)
{
    auto* budget = static_cast<StepBudget*>(context);
    if (budget->stop && budget->stop->raised())
        return 1;
    if (++budget->calls <= budget->maxCalls)
        return 0;
    budget->spent = true;
    return 1; // interrupts the statement
}

// A catalogue holds well under a kilobyte per memo: even the row limit's
// hundred thousand memos stay far below this, with room for free pages and
// a write-ahead log. A larger file is no catalogue worth a copy of its size.
constexpr qint64 kMaxCatalogueBytes = 512LL * 1024 * 1024;
}

bool VoiceMemosCatalog::isOrdinaryTable(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA table_list(ZCLOUDRECORDING)", -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        warn(QStringLiteral("VoiceMemosCatalog: PRAGMA table_list fehlgeschlagen (") + errmsg(db)
            + QStringLiteral(") — Datei-Scan-Fallback"));
        return false;
    }
    QStringList kinds;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        kinds << columnText(st, 2);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        warn(QStringLiteral("VoiceMemosCatalog: PRAGMA table_list fehlgeschlagen (") + errmsg(db)
            + QStringLiteral(") — Datei-Scan-Fallback"));
        return false;
    }
    // No such object at all is schema drift, reported by the column check.
    for (const QString& kind : kinds) {
        if (kind != QLatin1String("table")) {
            warn(QStringLiteral("VoiceMemosCatalog: ZCLOUDRECORDING ist keine Tabelle (") + kind
                + QStringLiteral(") — Datei-Scan-Fallback"));
            return false;
        }
    }
    return true;
}

VoiceMemosCatalog::Columns VoiceMemosCatalog::readableColumns(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA table_info(ZCLOUDRECORDING)", -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        warn(QStringLiteral("VoiceMemosCatalog: PRAGMA table_info fehlgeschlagen — Datei-Scan-Fallback"));
        return {};
    }
    QSet<QString> names;
    while (sqlite3_step(st) == SQLITE_ROW) {
        if (sqlite3_column_type(st, 1) != SQLITE_NULL)
            names.insert(columnText(st, 1));
    }
    sqlite3_finalize(st);

    QStringList missingRequired;
    for (const char* c : { "ZDATE", "ZDURATION", "ZPATH" }) {
        if (!names.contains(QLatin1String(c)))
            missingRequired << QLatin1String(c);
    }
    if (!missingRequired.isEmpty()) {
        warn(QStringLiteral("VoiceMemosCatalog: Schema-Drift in ZCLOUDRECORDING (harte Spalte fehlt: ")
            + missingRequired.join(QStringLiteral(", ")) + QStringLiteral(") — Datei-Scan-Fallback"));
        return {};
    }
    Columns result { true, {} };
    QStringList missingTitles;
    for (const char* c : { "ZCUSTOMLABEL", "ZENCRYPTEDTITLE" }) {
        if (names.contains(QLatin1String(c)))
            result.titleColumns << QLatin1String(c);
        else
            missingTitles << QLatin1String(c);
    }
    if (!missingTitles.isEmpty()) {
        info(QStringLiteral("VoiceMemosCatalog: Titel-Spalte(n) fehlen (") + missingTitles.join(QStringLiteral(", "))
            + QStringLiteral(") — dynamischer Titel-SELECT"));
    }
    return result;
}

QString VoiceMemosCatalog::titleExpression(const QStringList& titleColumns)
{
    // Only the two fixed column names ever reach the statement.
    if (titleColumns.isEmpty())
        return QStringLiteral("'' AS title");
    QStringList parts;
    for (const QString& c : titleColumns)
        parts << QStringLiteral("NULLIF(") + c + QStringLiteral(",'')");
    return QStringLiteral("COALESCE(") + parts.join(QStringLiteral(", ")) + QStringLiteral(", '') AS title");
}

std::optional<QList<VoiceMemo>> VoiceMemosCatalog::queryMemos(
    sqlite3* db, const QString& recordingsDir, const QStringList& titleColumns, const Limits& limits)
{
    // One row more than allowed tells a catalogue that is too long.
    const QString sql = QStringLiteral("SELECT ") + titleExpression(titleColumns)
        + QStringLiteral(",\n       ZPATH, ZDATE + 978307200 AS unix_date, ZDURATION\n"
                         "FROM ZCLOUDRECORDING WHERE ZPATH IS NOT NULL ORDER BY ZDATE DESC LIMIT %1")
              .arg(qint64(limits.maxRows) + 1);
    sqlite3_stmt* st = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db, utf8.constData(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        warn(QStringLiteral("VoiceMemosCatalog: SELECT-Prepare fehlgeschlagen (") + errmsg(db)
            + QStringLiteral(") — Datei-Scan-Fallback"));
        return std::nullopt;
    }
    // The sort runs before the first row comes back, so the rows alone do not
    // bound the work: the step count does.
    const WorkStop& stop = WorkStop::current();
    StepBudget budget;
    budget.stop = &stop;
    budget.maxCalls = std::max<qint64>(1, limits.maxSteps / kStepsPerProgressCall);
    sqlite3_progress_handler(db, kStepsPerProgressCall, countSteps, &budget);
    struct HandlerOff {
        sqlite3* db;
        ~HandlerOff() { sqlite3_progress_handler(db, 0, nullptr, nullptr); }
    } handlerOff {db};
    const QString root = QFileInfo(recordingsDir).canonicalFilePath();
    QList<VoiceMemo> memos;
    int titled = 0, byFile = 0;
    qint64 rows = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (++rows > limits.maxRows || stop.raised())
            break;
        const QString rel = columnText(st, 1);
        if (rel.isEmpty())
            continue;
        // The catalogue is outside input: a path that leaves the recordings
        // folder ("../../.ssh/...") is not a memo.
        const QFileInfo file(recordingsDir + QLatin1Char('/') + rel);
        const QString resolved = file.canonicalFilePath();
        if (resolved.isEmpty() || root.isEmpty() || !resolved.startsWith(root + QLatin1Char('/')) || !file.isFile())
            continue;
        VoiceMemo memo;
        memo.url = file.absoluteFilePath();
        const QString title = TextRules::trimWhitespace(columnText(st, 0));
        if (!title.isEmpty()) {
            memo.name = title;
            ++titled;
        } else {
            memo.name = VoiceMemosService::displayName(memo.url);
            ++byFile;
        }
        const double unixSeconds = sqlite3_column_type(st, 2) == SQLITE_NULL ? 0 : sqlite3_column_double(st, 2);
        // A date whose milliseconds do not fit in 64 bits is no date, like a missing one.
        const bool dated = unixSeconds > 0 && unixSeconds < kMaxUnixSeconds;
        memo.date = dated ? QDateTime::fromMSecsSinceEpoch(qint64(unixSeconds * 1000), Qt::UTC)
                          : QDateTime::currentDateTimeUtc();
        const double duration = sqlite3_column_type(st, 3) == SQLITE_NULL ? 0 : sqlite3_column_double(st, 3);
        memo.duration = duration < 0 ? 0 : duration;
        memo.fileSize = file.size();
        memo.id = QUuid::createUuid();
        memos << memo;
    }
    sqlite3_finalize(st);
    // Nobody waits for the list any more: no fallback either.
    if (stop.raised()) {
        info(QStringLiteral("VoiceMemosCatalog: Abfrage gestoppt"));
        return std::nullopt;
    }
    if (rows > limits.maxRows) {
        warn(QStringLiteral("VoiceMemosCatalog: mehr als %1 Einträge — Datei-Scan-Fallback").arg(limits.maxRows));
        return std::nullopt;
    }
    if (budget.spent) {
        warn(QStringLiteral("VoiceMemosCatalog: Abfrage nach %1 Schritten abgebrochen — Datei-Scan-Fallback")
                 .arg(limits.maxSteps));
        return std::nullopt;
    }
    if (rc != SQLITE_DONE) {
        warn(QStringLiteral("VoiceMemosCatalog: sqlite3_step-Fehler mitten in der Liste — Datei-Scan-Fallback"));
        return std::nullopt;
    }
    info(QStringLiteral("VoiceMemosCatalog: DB gelesen — %1 Memos, %2 mit DB-Titel, %3 via Dateiname-Fallback")
             .arg(memos.size())
             .arg(titled)
             .arg(byFile));
    return memos;
}

std::optional<QList<VoiceMemo>> VoiceMemosCatalog::loadFromDatabase(const QString& recordingsDir, const Limits& limits)
{
    const QString source = recordingsDir + QStringLiteral("/CloudRecordings.db");
    // Checked (and opened) before anything is copied.
    OutsideFile catalogue(source, kMaxCatalogueBytes);
    if (catalogue.refusal() == OutsideFile::Refusal::missing) {
        info(QStringLiteral("VoiceMemosCatalog: keine CloudRecordings.db — Datei-Scan-Fallback"));
        return std::nullopt;
    }
    if (!catalogue.isOpen()) {
        warn(QStringLiteral("VoiceMemosCatalog: CloudRecordings.db nicht gelesen (") + catalogue.problem()
            + QStringLiteral(") — Datei-Scan-Fallback"));
        return std::nullopt;
    }
    const QString copyDir = Paths::tempDir() + QStringLiteral("/halvora-vm-catalog-") + TextRules::uuidString(QUuid::createUuid());
    // A catalogue may be hundreds of MB: its folder and each copy are named
    // in the journal of partial files before they are made, so a kill while
    // they are written leaves nothing the next start does not find. Removed
    // here, then unnamed (a kill in between leaves only names).
    struct Cleanup {
        QString dir;
        QStringList named;
        ~Cleanup()
        {
            if (named.isEmpty())
                return;
            QDir(dir).removeRecursively();
            for (const QString& path : std::as_const(named))
                PartialFiles::shared().keep(path);
        }
    } cleanup {copyDir, {}};
    // The catalogue and its companions come from a folder that is not ours:
    // each is copied only when it is a regular file of a catalogue's size.
    const auto copyNamed = [&cleanup](OutsideFile& from, const QString& to, QString* error) {
        if (!from.isOpen()) {
            *error = from.problem() + QStringLiteral(": ") + from.path();
            return false;
        }
        if (!PartialFiles::shared().makeNew(to)) {
            *error = QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(": ") + to;
            return false;
        }
        cleanup.named << to;
        return from.copyInto(to, error);
    };

    const QString copy = copyDir + QStringLiteral("/CloudRecordings.db");
    QString error;
    bool ok = Paths::ensurePrivateDir(Paths::tempDir()) && PartialFiles::shared().makeFolder(copyDir);
    if (ok)
        cleanup.named << copyDir;
    else
        error = QStringLiteral("Ordner nicht anlegbar: ") + copyDir;
    ok = ok && copyNamed(catalogue, copy, &error);
    for (const char* suffix : { "-wal", "-shm" }) {
        if (!ok)
            break;
        OutsideFile companion(source + QLatin1String(suffix), kMaxCatalogueBytes);
        if (companion.refusal() != OutsideFile::Refusal::missing)
            ok = copyNamed(companion, copy + QLatin1String(suffix), &error);
    }
    if (!ok) {
        warn(QStringLiteral("VoiceMemosCatalog: DB-Kopie fehlgeschlagen (") + error + QStringLiteral(") — Datei-Scan-Fallback"));
        return std::nullopt;
    }

    sqlite3* db = nullptr;
    const QByteArray path = QFile::encodeName(copy);
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK || !db) {
        warn(QStringLiteral("VoiceMemosCatalog: DB-Kopie nicht read-only oeffenbar (") + errmsg(db)
            + QStringLiteral(") — Datei-Scan-Fallback"));
        sqlite3_close(db);
        return std::nullopt;
    }
    // The schema is outside input too: what it defines (views, triggers,
    // generated columns) may then call only functions without side effects.
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    if (!isOrdinaryTable(db)) {
        sqlite3_close(db);
        return std::nullopt;
    }
    const Columns columns = readableColumns(db);
    if (!columns.ok) {
        sqlite3_close(db);
        return std::nullopt;
    }
    auto result = queryMemos(db, recordingsDir, columns.titleColumns, limits);
    sqlite3_close(db);
    return result;
}
