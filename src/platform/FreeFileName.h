#pragma once

#include <QString>

#include <functional>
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

// Names nobody may take though no file stands there yet (a meeting's
// recording whose file is still being written, or was never written).
using Reserved = std::function<bool(const QString& path)>;
// Moves the whole file `from` to `to`, or, where a file stands there or the
// name is reserved, to the first free "<name> (1).<ext>", "<name> (2).<ext>",
// …, by one rename that replaces nothing (a file that comes to stand at a
// name meanwhile stays). The name taken; nothing (errno set) when none could
// be, and `from` stays.
std::optional<QString> moveToFree(const QString& from, const QString& to, const Reserved& reserved = {});
}
