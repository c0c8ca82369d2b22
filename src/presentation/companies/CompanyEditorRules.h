#pragma once

#include "core/SpellingCorrectionGuard.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

class Customer;

// The rules behind a company's key-term and spelling-rule editors.
namespace CompanyEditorRules {
// Blanks (the tab and the space separators) trimmed; line breaks stay.
QString trimmedBlanks(const QString& text);

// Key terms -------------------------------------------------------------
// Appends the typed term unless the list holds it exactly; whether the field
// is emptied (always, unless the term was blank).
bool addTerm(Customer& customer, const QString& typed);

// A comma anywhere splits every line at its commas; otherwise each line is
// one term. Pieces lose blanks, then quotes and apostrophes at both ends;
// empty pieces are dropped.
QStringList parseCSV(const QString& text);
// The file's text as UTF-8, else as Windows-1252; nothing when it is
// neither (Windows-1252 leaves five bytes undefined).
std::optional<QString> decodeText(const QByteArray& bytes);

struct ImportAdded {
    int added = 0;
    int skipped = 0;
    friend bool operator==(const ImportAdded&, const ImportAdded&) = default;
};
struct ImportFailed {
    QString message;
    friend bool operator==(const ImportFailed&, const ImportFailed&) = default;
};
using ImportResult = std::variant<ImportAdded, ImportFailed>;
// Adds each term the company lacks once, and counts the rest as skipped.
ImportAdded importTerms(Customer& customer, const QStringList& terms);
// Reads, decodes, parses and adds; a failed read changes nothing.
ImportResult importFile(Customer& customer, const QString& path);
QString importTitle(const ImportResult& result);
QString importMessage(const ImportResult& result);

// Spelling rules --------------------------------------------------------
// The wrong spellings as typed, split at commas, trimmed, empty ones dropped.
QStringList wrongSpellings(const QString& typed);
// Both fields hold something as typed (untrimmed).
bool canAddCorrection(const QString& from, const QString& to);
struct CorrectionOutcome {
    // Both sides held text after trimming, so the rule reached the guard.
    bool attempted = false;
    // The company gained a rule (or already held the same one).
    bool stored = false;
    // The wrong spellings the guard refused, with its reasons.
    QList<SpellingCorrectionGuard::Ablehnung> refused;
    QString to;
    // A name the rule would rewrite; `company` is that of a person of
    // another company, empty for the company's own name and people.
    struct Name {
        QString name;
        QString company;
        bool operator==(const Name&) const = default;
    };
    // The company's own name, its people's and those of the people of every
    // other company that the rule would rewrite: nothing is stored until the
    // user confirms them.
    QList<Name> namesToConfirm;
};
// Hands the rule to the company's guard; one that would rewrite a name is
// stored only when every name it would rewrite now is among `confirmed`, the
// names of the question the user said yes to. A name added or renamed since
// that question was shown is asked about again (`namesToConfirm`).
CorrectionOutcome addCorrection(Customer& customer, const QString& from, const QString& to,
    const QList<CorrectionOutcome::Name>& confirmed = {});
// The same for wrong spellings already taken apart (each one whole, commas
// included) and a right spelling already trimmed.
CorrectionOutcome addCorrection(Customer& customer, const QStringList& wrong, const QString& right,
    const QList<CorrectionOutcome::Name>& confirmed);
// The question put before such a rule is stored; empty when none is asked.
QString nameQuestion(const CorrectionOutcome& outcome);
// Whether a "Trotzdem hinzufügen" pressed while `shown` was the question on
// screen agrees to `asked`, the question put now. A press whose yes has
// already been taken (a second press queued behind the first, which asked
// again about a name added since) finds another question and does nothing
// but leave that one on screen.
bool yesAnswers(const QString& shown, const QString& asked);
// The fields are emptied once a rule was stored; a blank side or a rule the
// guard refused whole keeps what the user typed.
bool emptiesFields(const CorrectionOutcome& outcome);
// Why spellings were refused, one line each under a heading; empty when
// none was.
QString refusalText(const CorrectionOutcome& outcome);
}
