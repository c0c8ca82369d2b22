#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <optional>

// Playing time of a media file: from the header for WAV files (a header whose
// sizes were never patched is measured by the file's length), from ffprobe for
// everything else.
namespace FFmpegDuration {
// Blocking; nothing when the file cannot be read or has no duration.
std::optional<double> seconds(const QString& path);
// The same, off the main thread.
QFuture<std::optional<double>> load(const QString& path);
// WAV only: nothing for other files.
std::optional<double> wavSeconds(const QString& path);
// ffprobe's answer to "format=duration" without keys: one number of seconds.
std::optional<double> fromProbeOutput(const QByteArray& output);
}
