/*
 * Builds three comparable forms of a text by folding it more or less first and then passing it
 * through one shared step that leaves words parted by single blanks.
 */
#include "core/TextNormalForm.h"

#include "core/TextRules.h"

#include <QTextBoundaryFinder>

namespace TextNormalForm {

namespace {
// Every run of characters that are neither letters nor digits made one blank.
QString wordsOnly(const QString& folded)
{
    QString out;
    out.reserve(folded.size());
    bool lastWasWordChar = false;
    // Whole grapheme clusters are judged by their first code point, so an accent stored as a
    // separate mark stays with its letter and does not split the word.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, folded);
    qsizetype start = 0;
    while (start < folded.size()) {
        qsizetype next = finder.toNextBoundary();
        if (next < 0 || next <= start)
            next = folded.size();
        const QString cluster = folded.mid(start, next - start);
        const char32_t first = cluster.at(0).isHighSurrogate() && cluster.size() > 1
            ? QChar::surrogateToUcs4(cluster.at(0), cluster.at(1))
            : cluster.at(0).unicode();
        if (QChar::isLetterOrNumber(first)) {
            out += cluster;
            lastWasWordChar = true;
        } else if (lastWasWordChar) {
            out += QLatin1Char(' ');
            lastWasWordChar = false;
        }
        start = next;
    }
    if (out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out;
}
}

QString of(const QString& text) { return wordsOnly(TextRules::fold(text)); }

QString spelling(const QString& text)
{
    // Composed again after folding, because case folding can leave a sequence that is no longer in
    // NFC and would not compare equal.
    return wordsOnly(text.normalized(QString::NormalizationForm_C).toCaseFolded().normalized(QString::NormalizationForm_C));
}

QString written(const QString& text) { return wordsOnly(text.normalized(QString::NormalizationForm_C)); }

QStringList tokens(const QString& text) { return of(text).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

int length(const QString& normalForm) { return TextRules::graphemeCount(normalForm); }

}
