#pragma once

#include <QString>

// A library whose meetings the store could read only in part, as a network
// home that answers some reads with an I/O error leaves it: through the real
// store and its own read, so every screen shows what such a read leaves.
namespace PartlyReadLibrary {

// Saves `meetings` meetings, each of the company `company` (made here),
// into the shared store, starts the store again with its meetings waiting
// to be read, and reads them while the page in the middle of their
// covering index fails every read: the meetings before it are read, the
// rest not, their links to companies and people are not read, and nothing
// is written any more. False, with the reason in `why`, when the read did
// not fail part-way.
bool open(int meetings, const QString& company, QString* why);

}
