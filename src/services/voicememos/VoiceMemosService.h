#pragma once

#include "services/voicememos/VoiceMemo.h"

#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Lists the recordings of the Voice Memos folder for import: from its
// catalogue when that works, else by scanning the folder for audio files.
namespace VoiceMemosService {
const QStringList& knownPaths();
const QSet<QString>& supportedExtensions();
std::optional<QString> findRecordingsDirectory();
// Off the main thread; never fails.
QFuture<QList<VoiceMemo>> listMemos();
QList<VoiceMemo> listMemosBlocking();

// The display name of a file: an ISO date-time stem as a local date, else the
// stem with "_" as blanks, else "Sprachmemo".
QString displayName(const QString& fileUrl);
std::optional<QString> humanReadableISO8601Name(const QString& stem);
QStringList collectAudioFiles(const QString& folder);
}
