#include "core/SpellingCorrectionGuard.h"

#include "core/TextNormalForm.h"

#include <QSet>

namespace {
// The words of a text already in normal form.
QStringList wordsOf(const QString& normalForm) { return normalForm.split(QLatin1Char(' '), Qt::SkipEmptyParts); }
}

QString SpellingCorrectionGuard::grundRawValue(Grund grund)
{
    switch (grund) {
    case Grund::selbstMapping:
        return QStringLiteral("selbstMapping");
    case Grund::kurzform:
        return QStringLiteral("kurzform");
    case Grund::expansion:
        return QStringLiteral("expansion");
    case Grund::fremdnameKollision:
        return QStringLiteral("fremdnameKollision");
    case Grund::vokabularKollision:
        return QStringLiteral("vokabularKollision");
    }
    return {};
}

std::optional<SpellingCorrectionGuard::Grund> SpellingCorrectionGuard::grundFromRawValue(const QString& raw)
{
    for (Grund g : {Grund::selbstMapping, Grund::kurzform, Grund::expansion, Grund::fremdnameKollision, Grund::vokabularKollision})
        if (grundRawValue(g) == raw)
            return g;
    return std::nullopt;
}

QStringList SpellingCorrectionGuard::tokens(const QString& text) { return TextNormalForm::tokens(text); }

bool SpellingCorrectionGuard::istTeilfolge(const QStringList& a, const QStringList& b)
{
    if (a.isEmpty() || a.size() > b.size())
        return false;
    for (qsizetype i = 0; i + a.size() <= b.size(); ++i) {
        bool match = true;
        for (qsizetype j = 0; j < a.size() && match; ++j)
            match = a[j] == b[i + j];
        if (match)
            return true;
    }
    return false;
}

bool SpellingCorrectionGuard::kapertFremdnamen(const QStringList& eintragTokens, const QString& zielNorm, const QStringList& bekannteNamen)
{
    if (eintragTokens.size() != 1 || bekannteNamen.isEmpty())
        return false;
    for (const QString& name : bekannteNamen) {
        const QString nameNorm = TextNormalForm::of(name);
        if (nameNorm == zielNorm)
            continue;
        if (wordsOf(nameNorm).contains(eintragTokens.first()))
            return true;
    }
    return false;
}

SpellingCorrectionGuard::Ergebnis SpellingCorrectionGuard::pruefe(
    const QStringList& from, const QString& to, const QStringList& bekannteNamen, const QStringList& vokabular)
{
    const QString zielNorm = TextNormalForm::of(to);
    const QStringList zielTokens = wordsOf(zielNorm);
    QSet<QString> vocab;
    for (const QString& v : vokabular) {
        const QString n = TextNormalForm::of(v);
        if (!n.isEmpty())
            vocab.insert(n);
    }

    Ergebnis result;
    for (const QString& eintrag : from) {
        const QString norm = TextNormalForm::of(eintrag);
        const QStringList eintragTokens = wordsOf(norm);
        std::optional<Grund> grund;
        if (norm == zielNorm)
            grund = Grund::selbstMapping;
        else if (zielTokens.size() < eintragTokens.size() && istTeilfolge(zielTokens, eintragTokens))
            grund = Grund::kurzform;
        else if (eintragTokens.size() == 1 && zielTokens.size() == 1 && norm.startsWith(zielNorm) && norm != zielNorm
            && TextNormalForm::length(norm) >= TextNormalForm::length(zielNorm) + 3)
            grund = Grund::kurzform;
        else if (eintragTokens.size() < zielTokens.size() && istTeilfolge(eintragTokens, zielTokens))
            grund = Grund::expansion;
        else if (kapertFremdnamen(eintragTokens, zielNorm, bekannteNamen))
            grund = Grund::fremdnameKollision;
        else if (vocab.contains(norm))
            grund = Grund::vokabularKollision;

        if (grund)
            result.abgelehnt.append({eintrag, *grund});
        else
            result.akzeptiert.append(eintrag);
    }
    return result;
}
