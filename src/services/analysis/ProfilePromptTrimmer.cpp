/*
 * Collects lines until one "## " heading too many appears, then joins them with plain line feeds
 * whatever breaks the text had.
 */
#include "services/analysis/ProfilePromptTrimmer.h"

#include "core/TextRules.h"

#include <QRegularExpression>
#include <QStringList>

namespace ProfilePromptTrimmer {

QString trim(const QString& text, int maxH2Sections)
{
    if (text.isEmpty())
        return QString();
    // "\r\n" stands first so that the pair counts as one break and adds no blank line.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\n\r\v\f\u0085\u2028\u2029]"));
    QStringList kept;
    int sections = 0;
    for (const QString& line : text.split(lineBreak)) {
        if (line.startsWith(QStringLiteral("## ")) && ++sections > maxH2Sections)
            break;
        kept << line;
    }
    return TextRules::trimWhitespaceAndNewlines(kept.join(QLatin1Char('\n')));
}
}
