#pragma once

#include <QString>
#include <QStringList>

// Where ffmpeg lives. Looked up afresh on every call, so a program installed
// while Halvora runs is found by the next run; existence alone counts.
namespace FFmpegLocator {
// HALVORA_FFMPEG (tests and packagers), next to our executable,
// <prefix>/libexec/halvora/ffmpeg, /usr/bin/ffmpeg, /usr/local/bin/ffmpeg, then
// every absolute folder of PATH.
QStringList candidates();
// The first existing candidate, or "ffmpeg-not-found".
QString ffmpegPath();
// ffprobe beside the ffmpeg found, else the one on the usual places; empty when none.
QString ffprobePath();
inline const QString notFound = QStringLiteral("ffmpeg-not-found");
}
