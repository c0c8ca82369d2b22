#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

class QFileInfo;

// What the program leaves in its temporary folder only when it ends at a bad
// moment: compressed copies made for an upload, and the empty reservation of
// a conversion that never wrote its file. The folder also holds meetings'
// audio (a converted import, a dropped recording), which is never touched.
namespace TempFolderSweep {
// Whether the program made a file of this name and size only for a passing purpose.
bool isLeftover(const QFileInfo& file);
// Removes each leftover directly in `folder` that no path of `inUse` names;
// returns the names removed.
QStringList sweep(const QString& folder, const QSet<QString>& inUse);
// At start, before any job runs: the temporary folder against every
// meeting's audio. Nothing without an open library.
void sweepAtStart();
}
