#include "services/speakers/AddressingHeuristic.h"

#include "core/TextRules.h"

#include <QTextBoundaryFinder>

namespace AddressingHeuristic {

namespace {

// Calls fn(cluster) for every user-perceived character of s.
template <typename Fn>
void forEachGrapheme(const QString& s, Fn fn)
{
    if (s.isEmpty())
        return;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype start = 0;
    qsizetype next;
    while ((next = finder.toNextBoundary()) != -1) {
        fn(s.mid(start, next - start));
        start = next;
    }
}

char32_t firstScalar(const QString& cluster)
{
    return cluster.isEmpty() ? 0 : cluster.toUcs4().value(0);
}

bool isLetter(const QString& cluster)
{
    // A character is a letter by its base scalar; combining marks on it
    // belong to the same character.
    const char32_t c = firstScalar(cluster);
    return QChar::isLetter(c) || QChar::category(c) == QChar::Number_Letter;
}

bool isWhitespace(const QString& cluster)
{
    return QChar::isSpace(firstScalar(cluster));
}
}

QString normalize(const QString& text)
{
    const QString lower = text.toLower();
    QString out;
    out.reserve(lower.size() + 4);
    forEachGrapheme(lower, [&out](const QString& cluster) {
        // A decomposed "u + combining diaeresis" is the same character as "ü".
        const QString c = cluster.normalized(QString::NormalizationForm_C);
        if (c == QStringLiteral("ä"))
            out += QStringLiteral("ae");
        else if (c == QStringLiteral("ö"))
            out += QStringLiteral("oe");
        else if (c == QStringLiteral("ü"))
            out += QStringLiteral("ue");
        else if (c == QStringLiteral("ß"))
            out += QStringLiteral("ss");
        else
            out += cluster;
    });
    // The text is lower case already, so the shared fold only removes the
    // remaining accents here.
    return TextRules::fold(out);
}

QStringList nameTokens(const QString& name)
{
    QStringList tokens;
    QString piece;
    const auto flush = [&] {
        if (piece.isEmpty())
            return;
        const QString token = normalize(piece);
        if (TextRules::graphemeCount(token) >= 3)
            tokens.append(token);
        piece.clear();
    };
    forEachGrapheme(name, [&](const QString& cluster) {
        if (isWhitespace(cluster))
            flush();
        else
            piece += cluster;
    });
    flush();
    return tokens;
}

QStringList words(const QString& text)
{
    QStringList out;
    QString piece;
    const auto flush = [&] {
        if (piece.isEmpty())
            return;
        const QString word = normalize(piece);
        if (!word.isEmpty())
            out.append(word);
        piece.clear();
    };
    forEachGrapheme(text, [&](const QString& cluster) {
        if (isLetter(cluster))
            piece += cluster;
        else
            flush();
    });
    flush();
    return out;
}

bool wordMatchesToken(const QString& word, const QString& token)
{
    if (TextRules::canonicallyEqual(word, token))
        return true;
    const int wordLength = TextRules::graphemeCount(word);
    const int tokenLength = TextRules::graphemeCount(token);
    // Prefix matching catches inflected and shortened forms ("Annas",
    // "Thomas" for "Thom") but needs four characters on both sides: a short
    // token like "tim" would otherwise match every word that starts with it.
    if (wordLength < 4 || tokenLength < 4)
        return false;
    if (tokenLength >= wordLength)
        return TextRules::canonicallyEqual(TextRules::graphemePrefix(token, wordLength), word);
    return TextRules::canonicallyEqual(TextRules::graphemePrefix(word, tokenLength), token);
}

int countMentionsInTexts(const QStringList& nameTokens, const QStringList& texts)
{
    if (nameTokens.isEmpty())
        return 0;
    int count = 0;
    for (const QString& text : texts) {
        for (const QString& word : words(text)) {
            for (const QString& token : nameTokens) {
                if (wordMatchesToken(word, token)) {
                    ++count;
                    break;
                }
            }
        }
    }
    return count;
}
}
