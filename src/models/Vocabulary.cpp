/*
 * Compares words by canonical equivalence, so differently encoded accents match while upper and
 * lower case stay distinct.
 */
#include "models/Vocabulary.h"

#include "core/TextRules.h"

#include <QSet>

namespace Vocabulary {

QStringList missingWords(const QStringList& vocabulary, const QStringList& words)
{
    QSet<QString> present;
    // In composed form, an e followed by a combining accent equals the single character é.
    for (const QString& w : vocabulary)
        present.insert(w.normalized(QString::NormalizationForm_C));
    QStringList missing;
    // The set holds only the vocabulary's words, so a new word given twice is returned twice.
    for (const QString& w : words)
        if (!w.isEmpty() && !present.contains(w.normalized(QString::NormalizationForm_C)))
            missing << w;
    return missing;
}

bool remove(QStringList& vocabulary, const QString& word)
{
    return vocabulary.removeIf([&](const QString& w) { return TextRules::canonicallyEqual(w, word); }) > 0;
}

QStringList withName(const QStringList& vocabulary, const QString& name)
{
    for (const QString& w : vocabulary)
        if (TextRules::canonicallyEqual(w, name))
            return vocabulary;
    return QStringList{name} + vocabulary;
}

}
