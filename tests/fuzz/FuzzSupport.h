#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

// Shared by the fuzz targets: each runs its inputs in one process with a
// private temporary home (as the tests do), so nothing a reader writes or
// logs lands in the user's folders.
namespace FuzzSupport {
// Once per process: the temporary home, a core application object and Qt's
// own warnings silenced (every odd input would print one).
void prepare();
QString home();

QByteArray bytes(const uint8_t* data, size_t size);

// Splits an input into pieces at a marker line, so one input can carry
// several files or parts; the marker is chosen to be rare in real fixtures.
QList<QByteArray> pieces(const QByteArray& input, const QByteArray& marker = QByteArrayLiteral("\n@@@\n"));

// Writes a file below the home, creating its folders; returns its path.
QString writeFile(const QString& relativePath, const QByteArray& content);
// An empty folder below the home, emptied when it existed.
QString freshDir(const QString& relativePath);
}
