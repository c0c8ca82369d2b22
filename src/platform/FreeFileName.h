#pragma once

#include <QString>

#include <optional>

// Files that become a meeting's audio must never replace one an earlier
// meeting still points at, so writers in shared folders take a name nobody
// holds yet.
namespace FreeFileName {
// The first of "<name>.<ext>", "<name> (2).<ext>", "<name> (3).<ext>", … that
// does not exist in `dir`, created there empty (exclusively), so two writers
// never get the same name. Nothing when the folder cannot take a new file.
std::optional<QString> reserve(const QString& dir, const QString& fileName);
// "<name> (n).<ext>" for n ≥ 2; the name itself for n < 2.
QString numbered(const QString& fileName, int n);
}
