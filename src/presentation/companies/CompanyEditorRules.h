#pragma once

#include <QByteArray>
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
// Adds the terms the company lacks, once per mention, and counts the rest.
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
// Hands the rule to the company's guard; whether the fields are emptied
// (false, and nothing stored, when either side is blank).
bool addCorrection(Customer& customer, const QString& from, const QString& to);
}
