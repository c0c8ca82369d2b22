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
// The catalogue is outside input: its work is bounded, and a catalogue that
// needs more than these is treated as damaged. Both lie far above any real
// library (a few thousand memos); tests pass smaller ones.
struct Limits {
    int maxRows = 100000;
    // SQLite's virtual machine steps for the whole listing.
    qint64 maxSteps = 50000000;
};

std::optional<QList<VoiceMemo>> loadFromDatabase(const QString& recordingsDir, const Limits& limits = {});

struct Columns {
    bool ok = false;
    QStringList titleColumns;
};
// Whether ZCLOUDRECORDING is an ordinary table: a view or a virtual table
// could make the listing run without end.
bool isOrdinaryTable(sqlite3* db);
Columns readableColumns(sqlite3* db);
std::optional<QList<VoiceMemo>> queryMemos(sqlite3* db, const QString& recordingsDir, const QStringList& titleColumns,
    const Limits& limits = {});
QString titleExpression(const QStringList& titleColumns);
}
