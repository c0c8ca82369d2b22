#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <variant>

// The decision behind turning a typed company name into a company: reuse the
// first company of the same name (ignoring case, diacritics and surrounding
// blanks), create a new one, or ignore a blank text.
namespace CompanyQuickCreate {
struct Kandidat {
    QUuid id;
    QString name; // as stored, untrimmed
    friend bool operator==(const Kandidat&, const Kandidat&) = default;
};

struct Bestehende {
    QUuid id;
    friend bool operator==(const Bestehende&, const Bestehende&) = default;
};
struct NeuAnlegen {
    QString name;
    friend bool operator==(const NeuAnlegen&, const NeuAnlegen&) = default;
};
struct Ignorieren {
    friend bool operator==(const Ignorieren&, const Ignorieren&) = default;
};
using Ergebnis = std::variant<Bestehende, NeuAnlegen, Ignorieren>;

// Pure: no store access.
Ergebnis entscheide(const QString& name, const QList<Kandidat>& kandidaten);
}
