#pragma once

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

// Damage as a disk leaves it: the pages of a closed SQLite file that hold a
// marker are overwritten with noise.
namespace DamagedPages {

// Overwrites every overflow page that holds `marker`: such a page starts with
// the number of the next one (zero bytes in a small file), where a b-tree
// page starts with its type. The rows themselves, and with them a list of
// them, stay readable. The number of pages overwritten, -1 when the file
// cannot be opened.
inline int overwriteOverflowPagesHolding(const QString& storeFile, const QByteArray& marker)
{
    QFile f(storeFile);
    if (!f.open(QIODevice::ReadWrite))
        return -1;
    const QByteArray bytes = f.readAll();
    const int pageSize = (quint8(bytes[16]) << 8) | quint8(bytes[17]);
    QRandomGenerator rng(65);
    int damaged = 0;
    for (qint64 at = pageSize; at + pageSize <= bytes.size(); at += pageSize) {
        const QByteArray page = bytes.mid(at, pageSize);
        if (page[0] != '\0' || !page.contains(marker))
            continue;
        QByteArray noise(pageSize, '\0');
        for (char& c : noise)
            c = char(rng.bounded(256));
        f.seek(at);
        f.write(noise);
        ++damaged;
    }
    return damaged;
}
}
