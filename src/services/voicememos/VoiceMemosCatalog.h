#pragma once

#include "services/voicememos/VoiceMemo.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct sqlite3;

// Reads titles, dates and durations from the Voice Memos catalogue
// "CloudRecordings.db", always from a private read-only copy. No result means
// the folder is to be scanned instead; an empty list is an answer.
namespace VoiceMemosCatalog {
std::optional<QList<VoiceMemo>> loadFromDatabase(const QString& recordingsDir);

struct Columns {
    bool ok = false;
    QStringList titleColumns;
};
Columns readableColumns(sqlite3* db);
std::optional<QList<VoiceMemo>> queryMemos(sqlite3* db, const QString& recordingsDir, const QStringList& titleColumns);
QString titleExpression(const QStringList& titleColumns);
}
