/*
 * Holds the rules behind editing a company's key terms and spelling corrections, as free functions
 * that keep no state of their own. An import runs from file to bytes, text, terms and vocabulary,
 * and ends in a result that importTitle() and importMessage() put into words. A correction is
 * judged by the company's guard, then checked for people's names it would rewrite, and stored only
 * when the caller has confirmed all of them. The outcome carries refusals and open questions back,
 * and nameQuestion() and refusalText() turn them into text for the user.
 */
#include "presentation/companies/CompanyEditorRules.h"

#include "app/pipeline/TranscriptionVocabulary.h"
#include "core/TextRules.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/OutsideFile.h"
#include "platform/persistence/ModelContext.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>

namespace CompanyEditorRules {

QString trimmedBlanks(const QString& text) { return TextRules::trimWhitespace(text); }

bool addTerm(Customer& customer, const QString& typed)
{
    const QString term = trimmedBlanks(typed);
    if (term.isEmpty())
        return false;
    // True means that the entry was not blank, not that the vocabulary grew.
    customer.addToVocabulary({term});
    return true;
}

namespace {
bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    // Covers LF, VT, FF and CR as one range, then NEL and the Unicode line and paragraph
    // separators.
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QStringList lines(const QString& text)
{
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text[i])) {
            out << text.mid(start, i - start);
            start = i + 1;
        }
    }
    // The rest after the last break is added even when empty, so there is at least one line. CR LF
    // counts as two breaks with an empty line between them, which parseCSV() drops.
    out << text.mid(start);
    return out;
}

// Blanks first, then quotes: blanks inside a quoted value stay.
QString cleanedTerm(const QString& piece)
{
    const QString trimmed = trimmedBlanks(piece);
    qsizetype b = 0, e = trimmed.size();
    auto quote = [](QChar c) { return c == QLatin1Char('"') || c == QLatin1Char('\''); };
    while (b < e && quote(trimmed[b]))
        ++b;
    while (e > b && quote(trimmed[e - 1]))
        --e;
    return trimmed.mid(b, e - b);
}
}

QStringList parseCSV(const QString& text)
{
    // One comma anywhere makes the whole text comma-separated; without one, each line is a single
    // term, inner blanks included. So "a, b\nc" gives a, b and c, while "a b\nc" gives "a b" and
    // c.
    const bool commaMode = text.contains(QLatin1Char(','));
    QStringList terms;
    for (const QString& line : lines(text)) {
        const QStringList pieces = commaMode ? line.split(QLatin1Char(',')) : QStringList {line};
        for (const QString& piece : pieces) {
            const QString term = cleanedTerm(piece);
            if (!term.isEmpty())
                terms << term;
        }
    }
    return terms;
}

std::optional<QString> decodeText(const QByteArray& bytes)
{
    // UTF-8 is tried first because it is strict: text in a single-byte encoding with accented
    // letters rarely passes as valid UTF-8, whereas the fallback below would accept most UTF-8
    // bytes and garble them.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString asUtf8 = utf8.decode(bytes);
    if (!utf8.hasError())
        return asUtf8;
    // 0x80..0x9F; 0 marks the five bytes Windows-1252 leaves undefined.
    static constexpr char16_t high[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
        0x0160, 0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
        0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b <= 0x9F) {
            const char16_t u = high[b - 0x80];
            if (u == 0)
                return std::nullopt;
            out.append(QChar(u));
        } else {
            // Outside 0x80..0x9F, Windows-1252 agrees with the first 256 Unicode code points, so
            // the byte value is the character: 0xE4 becomes U+00E4, "ä".
            out.append(QChar(char16_t(b)));
        }
    }
    return out;
}

ImportAdded importTerms(Customer& customer, const QStringList& terms)
{
    const QStringList held = customer.customVocabulary();
    // Compared exactly, as a typed term is: a repeat within the file counts
    // as already there.
    QSet<QString> present(held.cbegin(), held.cend());
    QStringList fresh;
    for (const QString& t : terms) {
        if (present.contains(t))
            continue;
        present.insert(t);
        fresh << t;
    }
    customer.addToVocabulary(fresh);
    // Everything not added counts as skipped: with A already held, the terms A, B, B give 1 added
    // and 2 skipped.
    return {int(fresh.size()), int(terms.size() - fresh.size())};
}

ImportResult importFile(Customer& customer, const QString& path)
{
    // The picked file may be anything the file dialog lets through by name: a
    // FIFO would hold the window up, a file of gigabytes fill the memory. A
    // list of key terms is a few kilobytes.
    constexpr qint64 maxBytes = 1024 * 1024;
    // The messages name the file without its folder.
    const QString name = QFileInfo(path).fileName();
    OutsideFile file(path, maxBytes);
    if (file.refusal() == OutsideFile::Refusal::notRegular)
        return ImportFailed {localized("„%1“ ist keine gewöhnliche Datei und kann nicht importiert werden.").arg(name)};
    if (file.refusal() == OutsideFile::Refusal::tooLarge)
        return ImportFailed {localized("„%1“ ist zu groß für eine Liste von Schlüsselbegriffen (höchstens 1 MB).").arg(name)};
    // A file that cannot be opened or read says so; the encoding is only
    // blamed for bytes that were read.
    const QString unreadable = localized("Die Datei „%1“ kann nicht gelesen werden.").arg(name);
    if (file.refusal() == OutsideFile::Refusal::missing)
        return ImportFailed {localized("Die Datei „%1“ wurde nicht gefunden.").arg(name)};
    if (!file.isOpen())
        return ImportFailed {unreadable};
    const QByteArray bytes = file.file().readAll();
    // readAll() has no error result of its own and may return too little, so the error state is
    // checked before the bytes are used. Otherwise a failed read could pass for a short or empty
    // list.
    if (file.file().error() != QFileDevice::NoError)
        return ImportFailed {unreadable};
    const std::optional<QString> text = decodeText(bytes);
    if (!text)
        return ImportFailed {localized("Die Datei „%1“ konnte nicht geöffnet werden, weil die Textkodierung ihres Inhalts nicht bestimmt werden kann.")
                                 .arg(name)};
    return importTerms(customer, parseCSV(*text));
}

QString importTitle(const ImportResult& result)
{
    return std::holds_alternative<ImportAdded>(result) ? localized("Import erfolgreich") : localized("Import fehlgeschlagen");
}

QString importMessage(const ImportResult& result)
{
    if (const auto* ok = std::get_if<ImportAdded>(&result))
        return L10n::addedTerms(ok->added, ok->skipped);
    return std::get<ImportFailed>(result).message;
}

QStringList wrongSpellings(const QString& typed)
{
    QStringList out;
    // Empty pieces are dropped, so "Maier, , Meyr" gives two spellings and a lone comma gives
    // none.
    for (const QString& piece : typed.split(QLatin1Char(','))) {
        const QString t = trimmedBlanks(piece);
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

bool canAddCorrection(const QString& from, const QString& to) { return !from.isEmpty() && !to.isEmpty(); }

namespace {
// A rule is applied to every meeting of its company, and another company's
// people take part in some of them: their names are asked about as well.
QList<CorrectionOutcome::Name> namesRewritten(const Customer& customer, const QStringList& wrong, const QString& right)
{
    // Collects names in three steps: those the company itself reports, then stored people whose
    // main company is another one or none, then names known only from the company's meetings. The
    // first group stays in front and the rest is sorted behind it.
    QList<CorrectionOutcome::Name> out;
    for (const QString& name : customer.namesRewrittenBy(wrong, right))
        out.append({name, {}});
    // A customer outside any store has no other people or meetings to look up, so the company's
    // own names are the whole answer.
    ModelContext* context = customer.modelContext();
    if (!context || wrong.isEmpty())
        return out;
    QList<CorrectionOutcome::Name> others;
    for (const auto& person : context->fetch<StoredParticipant>()) {
        const Customer* home = person->customer();
        // Her name as carelessly as it was stored: "jan berg" is Jan Berg.
        const bool touched = std::any_of(wrong.begin(), wrong.end(),
            [&](const QString& from) { return !TranscriptionVocabulary::namesTouched({person->name()}, from, right).isEmpty(); });
        // People whose main company is this one are left to namesRewrittenBy() above.
        if (home == &customer || !touched)
            continue;
        // The company is part of the entry, so two people of the same name in different companies
        // are both listed, while an exact repeat is not.
        const CorrectionOutcome::Name entry {person->name(), home ? home->name() : QString()};
        if (!out.contains(entry) && !others.contains(entry))
            others.append(entry);
    }
    // A meeting of the company may know a person by her name alone: the
    // names of its people are asked about as a new transcription keeps them.
    const auto listed = [&](const QString& name) {
        // Compares names only and ignores the company, so a person already listed with a company
        // is not asked about again under the bare name.
        const auto same = [&name](const CorrectionOutcome::Name& n) { return TranscriptionVocabulary::sameName(n.name, name); };
        return std::any_of(out.begin(), out.end(), same) || std::any_of(others.begin(), others.end(), same);
    };
    QStringList meetingNames;
    for (Transcription* meeting : customer.transcriptions())
        if (meeting)
            meetingNames << TranscriptionVocabulary::meetingNames(*meeting, *context);
    meetingNames.removeDuplicates();
    for (const QString& from : wrong)
        for (const QString& name : TranscriptionVocabulary::namesTouched(meetingNames, from, right))
            if (!listed(name))
                others.append({name, {}});
    // A fixed order matters beyond looks: the question is built from this list, and yesAnswers()
    // compares questions as text, so a changed order would make the same names look like a new
    // question.
    std::sort(others.begin(), others.end(), [](const CorrectionOutcome::Name& a, const CorrectionOutcome::Name& b) {
        if (const int byName = TextRules::localizedStandardCompare(a.name, b.name))
            return byName < 0;
        return TextRules::localizedStandardCompare(a.company, b.company) < 0;
    });
    return out + others;
}
}

CorrectionOutcome addCorrection(Customer& customer, const QString& from, const QString& to,
    const QList<CorrectionOutcome::Name>& confirmed)
{
    // Only the wrong side is split at commas; the right spelling is one value and may contain
    // them.
    return addCorrection(customer, wrongSpellings(from), trimmedBlanks(to), confirmed);
}

CorrectionOutcome addCorrection(Customer& customer, const QStringList& wrong, const QString& right,
    const QList<CorrectionOutcome::Name>& confirmed)
{
    CorrectionOutcome outcome;
    // Returns with attempted still unset, which tells a missing input apart from a rule that was
    // judged and refused.
    if (wrong.isEmpty() || right.isEmpty())
        return outcome;
    outcome.attempted = true;
    outcome.to = right;
    // The same judgement the company makes when it stores the rule, asked
    // first so that the editor can say why.
    const SpellingCorrectionGuard::Ergebnis verdict = customer.judgeSpellingCorrection(wrong, right);
    // Recorded before the names are checked, so an outcome that asks a question can carry refusals
    // as well.
    outcome.refused = verdict.abgelehnt;
    // Weighed again at the yes: it agrees to the names that were shown.
    const QList<CorrectionOutcome::Name> names = namesRewritten(customer, verdict.akzeptiert, right);
    // With no names this is true at once and the rule goes straight through. Otherwise each
    // current name must be among the confirmed ones: if A was confirmed and the rule now touches A
    // and B, nothing is stored and the question comes back with both.
    const bool agreed = std::all_of(names.begin(), names.end(), [&confirmed](const CorrectionOutcome::Name& n) { return confirmed.contains(n); });
    if (!agreed) {
        outcome.namesToConfirm = names;
        return outcome;
    }
    customer.addSpellingCorrection(wrong, right, !names.isEmpty());
    // One accepted spelling is enough, so an outcome can be stored and still list refusals for the
    // others.
    outcome.stored = !verdict.akzeptiert.isEmpty();
    return outcome;
}

// A yes counts only for the very question that was on screen. With no question open, the answer is
// false even if both texts are empty.
bool yesAnswers(const QString& shown, const QString& asked) { return !asked.isEmpty() && shown == asked; }

bool emptiesFields(const CorrectionOutcome& outcome) { return outcome.stored; }

QString nameQuestion(const CorrectionOutcome& outcome)
{
    if (outcome.namesToConfirm.isEmpty())
        return {};
    QStringList quoted;
    // The form of arg() with two values fills both places in one pass, so a name that happens to
    // contain "%2" is not filled in again.
    for (const CorrectionOutcome::Name& n : outcome.namesToConfirm)
        quoted << (n.company.isEmpty() ? localized("„%1“").arg(n.name) : localized("„%1“ (%2)").arg(n.name, n.company));
    const QString names = quoted.join(QStringLiteral(", "));
    if (quoted.size() == 1)
        return localized("Diese Regel ändert auch den Namen %1. Trotzdem hinzufügen?").arg(names);
    return localized("Diese Regel ändert auch die Namen %1. Trotzdem hinzufügen?").arg(names);
}

QString refusalText(const CorrectionOutcome& outcome)
{
    if (outcome.refused.isEmpty())
        return {};
    QStringList lines {localized("Nicht übernommen:")};
    for (const SpellingCorrectionGuard::Ablehnung& r : outcome.refused) {
        // There is no default branch: a reason added to Grund needs its own case here, or its
        // entry leaves no line under the heading.
        switch (r.grund) {
        case SpellingCorrectionGuard::Grund::selbstMapping:
            lines << localized("„%1“ ist schon die richtige Schreibweise.").arg(r.eintrag);
            break;
        case SpellingCorrectionGuard::Grund::kurzform:
            lines << localized("„%1“ würde einen Namen auf „%2“ kürzen.").arg(r.eintrag, outcome.to);
            break;
        case SpellingCorrectionGuard::Grund::expansion:
            lines << localized("„%1“ ist nur ein Teil von „%2“ und würde überall ergänzt.").arg(r.eintrag, outcome.to);
            break;
        case SpellingCorrectionGuard::Grund::fremdnameKollision:
            lines << localized("„%1“ gehört zum Namen einer Person dieser Firma.").arg(r.eintrag);
            break;
        case SpellingCorrectionGuard::Grund::vokabularKollision:
            lines << localized("„%1“ ist ein Schlüsselbegriff oder der Name dieser Firma.").arg(r.eintrag);
            break;
        case SpellingCorrectionGuard::Grund::beliebig:
            lines << localized("„%1“ enthält weder Buchstaben noch Ziffern und würde beliebigen Text treffen.").arg(r.eintrag);
            break;
        case SpellingCorrectionGuard::Grund::einzelnesZeichen:
            lines << localized("„%1“ ist nur ein Zeichen und würde zu viele Stellen treffen.").arg(r.eintrag);
            break;
        case SpellingCorrectionGuard::Grund::widerspruch:
            lines << localized("„%1“ wird schon zu „%2“ korrigiert.").arg(r.eintrag, r.gegenstueck);
            break;
        case SpellingCorrectionGuard::Grund::umkehrung:
            lines << localized("„%1“ ist die richtige Schreibweise der Regel „%2 → %1“ und würde sie aufheben.")
                         .arg(r.eintrag, r.gegenstueck);
            break;
        case SpellingCorrectionGuard::Grund::kette:
            // Unlike the other reasons, this one is about the right spelling and does not mention
            // the refused entry, so several entries can produce the same line.
            lines << localized("„%1“ wird selbst zu „%2“ korrigiert.").arg(outcome.to, r.gegenstueck);
            break;
        }
    }
    // Folds such repeated lines into one and keeps the first of each, so the heading stays on top.
    lines.removeDuplicates();
    return lines.join(QLatin1Char('\n'));
}
}
