#include "services/analysis/TranscriptShortener.h"

#include "core/TextRules.h"

namespace TranscriptShortener {

QString shorten(const QString& text)
{
    // Cheap exit: fewer UTF-16 units than the limit means fewer characters too.
    if (text.size() <= limit || TextRules::graphemeCount(text) <= limit)
        return text;
    return TextRules::graphemePrefix(text, headLength) + QLatin1String(marker) + TextRules::graphemeSuffix(text, tailLength);
}
}
