#include "services/store/TranscriptSearch.h"

#include "core/TextRules.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContainer.h"

#include <QFutureWatcher>
#include <QtConcurrent>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace {
bool isAscii(const QString& s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80; });
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// A combining mark of the common block (U+0300 to U+036F) starts here: a match
// that ends before one ends inside a character.
bool combiningMarkAt(const char* p, const char* end)
{
    if (p >= end)
        return false;
    const auto b0 = static_cast<unsigned char>(p[0]);
    return (b0 == 0xCC || (b0 == 0xCD && p + 1 < end && static_cast<unsigned char>(p[1]) <= 0xAF));
}

// A letter outside ASCII that folds into ASCII letters starts here: ß, ẞ,
// ſ or the Kelvin sign.
bool foldingLetterAt(const unsigned char* p, const unsigned char* end)
{
    switch (p[0]) {
    case 0xC3:
        return p + 1 < end && p[1] == 0x9F;
    case 0xC5:
        return p + 1 < end && p[1] == 0xBF;
    case 0xE1:
        return p + 2 < end && p[1] == 0xBA && p[2] == 0x9E;
    case 0xE2:
        return p + 2 < end && p[1] == 0x84 && p[2] == 0xAA;
    default:
        return false;
    }
}

// Case-insensitive search of a plain needle in UTF-8 text, on the bytes and in
// one pass. Only what this cannot judge goes through the full rule: text that
// holds a letter folding into ASCII.
bool utf8Contains(const char* text, qsizetype length, const QByteArray& needle, const QString& needleText)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const auto* end = bytes + length;
    const qsizetype n = needle.size();
    const char first = needle[0];
    bool folding = false;
    for (const unsigned char* p = bytes; p < end; ++p) {
        if (*p >= 0xC3) {
            folding = folding || foldingLetterAt(p, end);
            continue;
        }
        if (lower(char(*p)) != first || end - p < n)
            continue;
        qsizetype i = 1;
        while (i < n && lower(char(p[i])) == needle[i])
            ++i;
        if (i == n && !combiningMarkAt(text + (p - bytes) + n, text + length))
            return true;
    }
    return folding && TextRules::caseInsensitiveContains(QString::fromUtf8(text, length), needleText);
}
}

TranscriptSearch::TranscriptSearch(ModelContext& context, QObject* parent)
    : QObject(parent)
    , context_(context)
{
}

QSet<QUuid> TranscriptSearch::searchFile(const QString& path, const QString& text)
{
    QSet<QUuid> ids;
    SqliteDatabase db;
    if (text.isEmpty() || !db.open(path, SqliteDatabase::Mode::ReadOnly))
        return ids;
    SqliteStatement st = db.prepare(QStringLiteral("SELECT ZID, ZTRANSCRIPTTEXT FROM ZTRANSCRIPTION WHERE ZTRANSCRIPTTEXT IS NOT NULL"));
    // A plain needle is searched in the stored bytes, so no transcript is
    // converted; anything else through the full rule.
    const bool plain = isAscii(text);
    const QByteArray needle = text.toLatin1().toLower();
    while (st.isValid() && st.step()) {
        bool found = false;
        if (plain) {
            const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(st.handle(), 1));
            found = bytes && utf8Contains(bytes, sqlite3_column_bytes(st.handle(), 1), needle, text);
        } else {
            found = TextRules::caseInsensitiveContains(st.columnText(1), text);
        }
        if (found)
            ids.insert(QUuid::fromRfc4122(st.columnBlob(0)));
    }
    return ids;
}

void TranscriptSearch::search(const QString& text)
{
    const quint64 generation = ++generation_;
    if (text.isEmpty()) {
        emit found(text, {});
        return;
    }
    // What the file does not know yet: meetings changed or added since the last
    // save are judged by their text in memory.
    QSet<QUuid> unsaved;
    QSet<QUuid> unsavedMatches;
    for (const auto& t : context_.fetch<Transcription>([](const Transcription& t) { return t.hasChanges(); })) {
        unsaved.insert(t->id());
        if (const auto transcript = t->transcriptText(); transcript && TextRules::caseInsensitiveContains(*transcript, text))
            unsavedMatches.insert(t->id());
    }
    auto* watcher = new QFutureWatcher<QSet<QUuid>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, text, unsaved, unsavedMatches] {
        watcher->deleteLater();
        if (generation != generation_)
            return;
        QSet<QUuid> ids = watcher->result();
        ids.subtract(unsaved);
        ids.unite(unsavedMatches);
        emit found(text, ids);
    });
    watcher->setFuture(QtConcurrent::run(&TranscriptSearch::searchFile, context_.container().path(), text));
}
