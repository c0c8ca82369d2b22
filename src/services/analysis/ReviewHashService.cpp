/*
 * Trims and lower-cases before hashing, so texts differing only there share a hash, while a change
 * in inner spacing gives another.
 */
#include "services/analysis/ReviewHashService.h"

#include "core/TextRules.h"

#include <QCryptographicHash>

namespace ReviewHashService {

QString hash(const QString& text)
{
    const QString prepared = TextRules::trimWhitespaceAndNewlines(text).toLower();
    return QString::fromLatin1(QCryptographicHash::hash(prepared.toUtf8(), QCryptographicHash::Sha256).toHex());
}

}
