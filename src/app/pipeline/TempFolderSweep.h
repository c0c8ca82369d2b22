#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

class QFileInfo;

// What the program leaves only when it ends at a bad moment: every partial
// file an earlier run named (PartialFiles), compressed copies made for an
// upload, and the empty reservation of a conversion that never wrote its
// file. The temporary folder also holds meetings' audio (a converted import,
// a dropped recording), which is never touched.
namespace TempFolderSweep {
// Whether the program made a file of this name and size only for a passing purpose.
bool isLeftover(const QFileInfo& file);
// Removes each leftover directly in `folder` that no path of `inUse` names;
// returns the names removed.
QStringList sweep(const QString& folder, const QSet<QString>& inUse);
// Every path a meeting uses as its audio, as written and as resolved.
QSet<QString> meetingAudio();
// Whether a meeting uses `path` as its audio (true without an open library).
bool isMeetingAudio(const QString& path);
// At start, before any job runs: the partial files and the temporary folder
// against every meeting's audio. Nothing without an open library; from then
// on PartialFiles asks isMeetingAudio before it removes a file.
void sweepAtStart();
}
