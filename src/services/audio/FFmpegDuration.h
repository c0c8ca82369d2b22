#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <optional>

// Playing time of a media file: from the header for WAV files (a header whose
// sizes were never patched is measured by the file's length), from ffprobe
// where the container states the length exactly, and by decoding the file once
// where it does not (ffprobe guessed from the bitrate, found the file shorter
// than its header claims, or knows no length at all). A cut-off MP3 would
// otherwise count with the length its first frames promise.
namespace FFmpegDuration {
// Blocking; nothing when the file cannot be read or holds no audio. A decoded
// length is remembered for the file as it is, so a second call decodes nothing.
std::optional<double> seconds(const QString& path);
// The same, off the main thread.
QFuture<std::optional<double>> load(const QString& path);
// WAV only: nothing for other files.
std::optional<double> wavSeconds(const QString& path);
// ffprobe's JSON answer for "stream=duration:format=duration" of the first
// audio stream, with its warnings: the length when the container states it
// exactly, nothing when it only guessed or knows none.
std::optional<double> fromProbeOutput(const QByteArray& json, const QByteArray& warnings = {});
// Blocking: decodes the first audio stream to nowhere (ffmpeg -f null) and
// answers how long it played; nothing when ffmpeg cannot read the file.
std::optional<double> decodedSeconds(const QString& path);
// The length in ffmpeg's "-progress" output: the last "out_time_us".
std::optional<double> fromProgressOutput(const QByteArray& output);
}
