#pragma once

#include <QByteArray>

// A file copied whole onto another disk, where a rename cannot take it.
namespace DurableCopy {
// Copies `from` to the new file `to` (created 0600, never replacing one) and
// makes it durable; the system's error number on failure, 0 on success. A
// failure leaves no `to`. The copy watches its work's stop
// (WorkStop::current()): once it is raised, the copy ends with ECANCELED,
// its partial file removed.
int copyWhole(const QByteArray& from, const QByteArray& to);
}
