#pragma once

#include "platform/WorkStop.h"
#include "services/voicememos/VoiceMemo.h"

#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Lists the recordings of the Voice Memos folder for import: from its
// catalogue when that works, else by scanning the folder for audio files.
namespace VoiceMemosService {
const QStringList& knownPaths();
const QSet<QString>& supportedExtensions();
std::optional<QString> findRecordingsDirectory();
// Off the main thread; never fails. The recordings come one by one, newest
// first, each as soon as its length is known (ffprobe, one file at a time
// where there is no catalogue): whoever watches the future shows them as
// they come. Raising `stop` ends the scan at once.
QFuture<VoiceMemo> scanMemos(WorkStopPtr stop);
// Blocking: hands each recording to `found`, newest first; ends early when
// the work's stop (WorkStop::current()) is raised.
void scanMemosBlocking(const std::function<void(const VoiceMemo&)>& found);
QList<VoiceMemo> listMemosBlocking();
// The whole listing at once, off the main thread.
QFuture<QList<VoiceMemo>> listMemos();

// The display name of a file: an ISO date-time stem as a local date, else the
// stem with "_" as blanks, else "Sprachmemo".
QString displayName(const QString& fileUrl);
std::optional<QString> humanReadableISO8601Name(const QString& stem);
QStringList collectAudioFiles(const QString& folder);
}
