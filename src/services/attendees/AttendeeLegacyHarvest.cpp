/*
 * Reads links between meetings and people from an SQLite store and carries them as JSON.
 * konsolidiereKopie needs write access and brings the copy into a single file; the counting and
 * reading functions open it read-only, each with its own connection. encode and decode are the two
 * directions of the same JSON form.
 */
#include "services/attendees/AttendeeLegacyHarvest.h"

#include "platform/persistence/SqliteDatabase.h"
#include "core/TextRules.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace AttendeeLegacyHarvest {

QByteArray encode(const QList<Paar>& pairs)
{
    QJsonArray arr;
    for (const Paar& p : pairs) {
        QJsonObject o;
        o.insert(QLatin1String("transkript"), TextRules::uuidString(p.transkript));
        o.insert(QLatin1String("person"), TextRules::uuidString(p.person));
        arr.append(o);
    }
    return QJsonDocument(arr).toJson(QJsonDocument::Compact);
}

std::optional<QList<Paar>> decode(const QByteArray& data)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QList<Paar> out;
    // One bad entry rejects the whole array, so a caller never gets a partial list. An empty array
    // is valid and gives an empty list, not nullopt.
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        const QUuid t = QUuid::fromString(o.value(QLatin1String("transkript")).toString());
        const QUuid p = QUuid::fromString(o.value(QLatin1String("person")).toString());
        if (!v.isObject() || t.isNull() || p.isNull())
            return std::nullopt;
        out.append({t, p});
    }
    return out;
}

bool konsolidiereKopie(const QString& storePfad)
{
    if (!QFile::exists(storePfad))
        return false;
    SqliteDatabase db;
    if (!db.open(storePfad, SqliteDatabase::Mode::ReadWrite))
        return false;
    // Leaving write-ahead mode makes SQLite copy the log into the main file and remove it, after
    // which the main file is complete by itself.
    return db.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
}

namespace {
qint64 count(const QString& storePfad, const QString& sql)
{
    if (!QFile::exists(storePfad))
        return -1;
    SqliteDatabase db;
    if (!db.open(storePfad, SqliteDatabase::Mode::ReadOnly))
        return -1;
    // A query that yields no value becomes -1, which keeps it apart from a real count of 0.
    return db.scalarInt(sql).value_or(-1);
}

// Ids are accepted only as 16 raw bytes in RFC 4122 order; text, NULL or another length gives
// nullopt.
std::optional<QUuid> uuidOf(const SqliteStatement& st, int column)
{
    if (st.columnType(column) != 4 /* SQLITE_BLOB */)
        return std::nullopt;
    const QByteArray b = st.columnBlob(column);
    if (b.size() != 16)
        return std::nullopt;
    return QUuid::fromRfc4122(b);
}
}

qint64 zaehleTranskripte(const QString& storePfad) { return count(storePfad, QStringLiteral("SELECT COUNT(*) FROM ZTRANSCRIPTION")); }

qint64 zaehlePaare(const QString& storePfad)
{
    // Counts each person row with a link, even one that lesePaare leaves out because its meeting
    // row is missing or an id is unreadable, so this number can be higher than the pairs read.
    return count(storePfad, QStringLiteral("SELECT COUNT(*) FROM ZSTOREDPARTICIPANT WHERE Z7ATTENDEES IS NOT NULL"));
}

QList<Paar> lesePaare(const QString& storePfad)
{
    // A missing file gives the same empty list as a store without links; zaehlePaare tells them
    // apart with -1.
    if (!QFile::exists(storePfad))
        return {};
    SqliteDatabase db;
    if (!db.open(storePfad, SqliteDatabase::Mode::ReadOnly))
        return {};
    // Sorting by the person's row key makes the order of the pairs repeatable.
    SqliteStatement st = db.prepare(QStringLiteral("SELECT t.ZID, p.ZID FROM ZSTOREDPARTICIPANT p JOIN ZTRANSCRIPTION t ON t.Z_PK = p.Z7ATTENDEES "
                                                   "WHERE p.Z7ATTENDEES IS NOT NULL ORDER BY p.Z_PK"));
    QList<Paar> out;
    while (st.step()) {
        const auto t = uuidOf(st, 0);
        const auto p = uuidOf(st, 1);
        if (t && p)
            out.append({*t, *p});
    }
    return out;
}

}
