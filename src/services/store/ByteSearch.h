#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>

// Searching the stored bytes of the library's texts as they are, without
// converting them to text: the library's search field, its SQL function and
// the weighing of the text index against a scan of the forms all go through
// here.
namespace ByteSearch {

// Where needle first starts in text, or null.
const char* find(const char* text, size_t length, const char* needle, size_t n);

// Where the first find of needle in text ends, -1 when there is none. A null
// text (SQLite's empty column) holds nothing.
qsizetype findEnd(const char* text, qsizetype length, const QByteArray& needle);

// How often part stands in text.
qint64 occurrences(QByteArrayView text, const QByteArray& part);

// The search text, prepared once per statement rather than once per row.
struct Needle {
    explicit Needle(QString t);
    QString text;
    bool plain;
    QByteArray lowerAscii;
};

// Whether UTF-8 bytes contain the needle the way the library's search field
// means it (case and canonical forms ignored).
bool contains(const char* bytes, qsizetype length, const Needle& needle);

}
