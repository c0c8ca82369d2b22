/*
 * Makes titles fit for file names in two independent steps: cleaning the text to one line, and
 * cutting it to a limit counted in UTF-8 bytes. The cut does not clean, so a caller needing both
 * calls both.
 */
#include "core/FileNameBounds.h"

#include "core/TextRules.h"

#include <QTextBoundaryFinder>

QString FileNameBounds::oneLine(const QString& text)
{
    // Tabs are white space and trimmed as such; every other control
    // character, the line and paragraph separators and NEL break a line.
    const auto breaks = [](char16_t c) { return c != u'\t' && (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029); };
    QString out;
    out.reserve(text.size());
    bool inRun = false;
    for (const QChar c : text) {
        if (breaks(c.unicode())) {
            if (!inRun)
                out += QLatin1Char(' ');
            inRun = true;
        } else {
            out += c;
            inRun = false;
        }
    }
    return out;
}

QString FileNameBounds::fileNameLine(const QString& text)
{
    QString out = oneLine(text);
    out.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
    });
    return out;
}

QString FileNameBounds::boundedBytes(const QString& base, qsizetype maxBytes)
{
    if (base.toUtf8().size() <= maxBytes)
        return base;
    // Walks whole graphemes so that no accent or joined emoji is torn apart. With maxBytes 4,
    // "aé€" adds up to 1, 3, then 6 bytes, and "aé" remains. If even the first grapheme is too
    // long, the result is empty.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, base);
    qsizetype fits = 0;
    qsizetype bytes = 0;
    for (qsizetype start = 0, end = finder.toNextBoundary(); end != -1; start = end, end = finder.toNextBoundary()) {
        bytes += QStringView(base).mid(start, end - start).toUtf8().size();
        if (bytes > maxBytes)
            break;
        fits = end;
    }
    return TextRules::trimWhitespace(base.left(fits));
}

QString FileNameBounds::boundedTitle(const QString& title, qsizetype addedBytes)
{
    // With 20 added bytes the title may take 235.
    return boundedBytes(title, maxFileNameBytes - addedBytes);
}
