/*
 * Decides, entry by entry, which wrong spellings of a proposed rule are accepted and which are
 * refused with a single reason. `pruefe` compares each entry with the target in three forms of
 * falling strictness: as written, with case folded, and with diacritics folded too. The first
 * check that matches decides, so the order of the branches is part of the result.
 * `umgeschriebeneNamen` answers a separate question by running the actual correction over each
 * name. Nothing is kept between calls.
 */
#include "core/SpellingCorrectionGuard.h"

#include "core/TextNormalForm.h"
#include "core/TextRules.h"

#include <QSet>

#include <algorithm>

namespace {
// The words of a text already in normal form.
QStringList wordsOf(const QString& normalForm) { return normalForm.split(QLatin1Char(' '), Qt::SkipEmptyParts); }
}

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a reason is added. A value outside the enum gives a null string.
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
    case Grund::beliebig:
        return QStringLiteral("beliebig");
    case Grund::einzelnesZeichen:
        return QStringLiteral("einzelnesZeichen");
    case Grund::widerspruch:
        return QStringLiteral("widerspruch");
    case Grund::umkehrung:
        return QStringLiteral("umkehrung");
    case Grund::kette:
        return QStringLiteral("kette");
    }
    return {};
}

// Runs each reason through `grundRawValue`, so the strings are spelled only once. The list is
// written out by hand: a reason left out of it could be turned into text but not read back.
// Matching is case-sensitive.
std::optional<SpellingCorrectionGuard::Grund> SpellingCorrectionGuard::grundFromRawValue(const QString& raw)
{
    for (Grund g : {Grund::selbstMapping, Grund::kurzform, Grund::expansion, Grund::fremdnameKollision,
             Grund::vokabularKollision, Grund::beliebig, Grund::einzelnesZeichen, Grund::widerspruch, Grund::umkehrung,
             Grund::kette})
        if (grundRawValue(g) == raw)
            return g;
    return std::nullopt;
}

QStringList SpellingCorrectionGuard::tokens(const QString& text) { return TextNormalForm::tokens(text); }

// Looks for `a` as an unbroken run of whole tokens in `b`: [hans, peter] is found in [dr, hans,
// peter] but not in [hans, dr, peter]. An empty `a` is found nowhere, so a target without letters
// or digits does not count as part of an entry.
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

// Tells whether a one-word entry is also a word in a known name other than the target: with the
// target "meier", the entry "maier" is caught by the name "maier gmbh". Entries of several words
// are not tested. The tokens and `zielNorm` must already be in the form that `form` produces, or
// equal words would compare as different.
bool SpellingCorrectionGuard::kapertFremdnamen(const QStringList& eintragTokens, const QString& zielNorm,
    const QStringList& bekannteNamen, QString (*form)(const QString&))
{
    if (eintragTokens.size() != 1 || bekannteNamen.isEmpty())
        return false;
    for (const QString& name : bekannteNamen) {
        const QString nameNorm = form(name);
        if (nameNorm == zielNorm)
            continue;
        if (wordsOf(nameNorm).contains(eintragTokens.first()))
            return true;
    }
    return false;
}

// Makes three passes over all rules, so a contradiction anywhere wins over a reversal, and a
// reversal over a chain. Beside an existing "Maier -> Meier", the new rule "Maier -> Mayer" is a
// contradiction, "Meier -> Mayer" a reversal and "Mayr -> Maier" a chain.
std::optional<SpellingCorrectionGuard::Ablehnung> SpellingCorrectionGuard::widersprichtRegeln(
    const QString& eintrag, const QString& to, const QList<Regel>& bestehend)
{
    const QString wrong = TextNormalForm::spelling(eintrag);
    const QString right = TextNormalForm::spelling(to);
    // A rule of the same right spelling, written alike, is no reversal and no
    // chain: "Sap -> SAP" beside "SAPP -> SAP" adds one more wrong spelling.
    const QString rightAsWritten = TextNormalForm::written(to);
    for (const Regel& regel : bestehend) {
        const QString target = TextNormalForm::spelling(regel.to);
        for (const QString& other : regel.from) {
            if (TextNormalForm::spelling(other) == wrong && target != right)
                return Ablehnung {eintrag, Grund::widerspruch, regel.to};
        }
    }
    for (const Regel& regel : bestehend) {
        if (TextNormalForm::spelling(regel.to) == wrong && TextNormalForm::written(regel.to) != rightAsWritten)
            return Ablehnung {eintrag, Grund::umkehrung, regel.from.join(QStringLiteral(", "))};
    }
    for (const Regel& regel : bestehend) {
        for (const QString& other : regel.from) {
            if (TextNormalForm::spelling(other) == right && TextNormalForm::written(regel.to) != rightAsWritten)
                return Ablehnung {eintrag, Grund::kette, regel.to};
        }
    }
    return std::nullopt;
}

QStringList SpellingCorrectionGuard::umgeschriebeneNamen(const QStringList& from, const QString& to, const QStringList& namen)
{
    // Asked of the rule as it is applied: a name it leaves as written ("Acme
    // GmbH" under "ACME -> Acme", "Jan-Peter" under "Jan -> Johann") is
    // no name it changes.
    QStringList out;
    for (const QString& name : namen) {
        if (TextNormalForm::of(name).isEmpty() || out.contains(name))
            continue;
        // Each entry is tried alone on the untouched name, not on what another entry made of it.
        const bool rewritten = std::any_of(
            from.begin(), from.end(), [&](const QString& eintrag) { return TextRules::correctName(name, eintrag, to) != name; });
        if (rewritten)
            out << name;
    }
    return out;
}

SpellingCorrectionGuard::Ergebnis SpellingCorrectionGuard::pruefe(const QStringList& from, const QString& to,
    const QStringList& bekannteNamen, const QStringList& vokabular, const QList<Regel>& bestehend)
{
    const QString zielNorm = TextNormalForm::of(to);
    const QString zielSchreibung = TextNormalForm::spelling(to);
    const QString zielGeschrieben = TextNormalForm::written(to);
    const QStringList zielTokens = wordsOf(zielNorm);
    // The vocabulary is prepared once in all three forms, so that each branch below can look up
    // the form it compares in. Terms without a letter or digit are left out.
    QSet<QString> vocab, vocabAsWritten, vocabWithCase;
    for (const QString& v : vokabular) {
        if (const QString n = TextNormalForm::of(v); !n.isEmpty())
            vocab.insert(n);
        if (const QString n = TextNormalForm::spelling(v); !n.isEmpty())
            vocabAsWritten.insert(n);
        if (const QString n = TextNormalForm::written(v); !n.isEmpty())
            vocabWithCase.insert(n);
    }

    // An entry equal to the target by spelling or by folded form never reaches the checks for
    // short forms and expansions. For single words, a target that begins the entry counts as a
    // short form once at least three characters are missing: "Katharina -> Kath" is refused (9 >=
    // 4 + 3), while "Meiers -> Meier" (6 < 5 + 3) goes on to the later checks.
    Ergebnis result;
    for (const QString& eintrag : from) {
        const QString norm = TextNormalForm::of(eintrag);
        const QString schreibung = TextNormalForm::spelling(eintrag);
        const QString geschrieben = TextNormalForm::written(eintrag);
        const QStringList eintragTokens = wordsOf(norm);
        std::optional<Grund> grund;
        // Told apart as written: "Strasse -> Straße" and "iphone -> iPhone"
        // correct a spelling.
        if (geschrieben == zielGeschrieben)
            grund = Grund::selbstMapping;
        else if (schreibung.isEmpty())
            grund = Grund::beliebig;
        else if (TextNormalForm::length(schreibung) == 1)
            grund = Grund::einzelnesZeichen;
        else if (const auto gegen = widersprichtRegeln(eintrag, to, bestehend)) {
            // This verdict may already name the other rule's side, so it is added whole, and the
            // shared ending below, which knows only a reason, is skipped.
            result.abgelehnt.append(*gegen);
            continue;
        } else if (schreibung == zielSchreibung) {
            // Only the case differs ("Sap -> SAP"): a name or term written
            // exactly so is at stake.
            if (kapertFremdnamen(wordsOf(geschrieben), zielGeschrieben, bekannteNamen, TextNormalForm::written))
                grund = Grund::fremdnameKollision;
            else if (vocabWithCase.contains(geschrieben))
                grund = Grund::vokabularKollision;
        } else if (norm == zielNorm) {
            // Another spelling of the same word ("Muller", "Mueller" for
            // "Müller"): only a name or term written exactly so is at stake.
            if (kapertFremdnamen(wordsOf(schreibung), zielSchreibung, bekannteNamen, TextNormalForm::spelling))
                grund = Grund::fremdnameKollision;
            else if (vocabAsWritten.contains(schreibung))
                grund = Grund::vokabularKollision;
        } else if (zielTokens.size() < eintragTokens.size() && istTeilfolge(zielTokens, eintragTokens))
            grund = Grund::kurzform;
        else if (eintragTokens.size() == 1 && zielTokens.size() == 1 && norm.startsWith(zielNorm)
            && TextNormalForm::length(norm) >= TextNormalForm::length(zielNorm) + 3)
            grund = Grund::kurzform;
        else if (eintragTokens.size() < zielTokens.size() && istTeilfolge(eintragTokens, zielTokens))
            grund = Grund::expansion;
        else if (kapertFremdnamen(eintragTokens, zielNorm, bekannteNamen, TextNormalForm::of))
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
