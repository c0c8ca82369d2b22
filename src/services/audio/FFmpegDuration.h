#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <optional>

// Playing time of a media file: from the headers for WAV files (WavLayout: a
// header whose sizes were never patched, or say 0xFFFFFFFF past 4 GiB, is
// measured by the file's length), and for every other kind by how far the
// first audio stream's packets reach, read by a stream copy (no decoding). A
// cut-off file would otherwise count with the length its header or its first
// frames promise. Where the packets reach the end ffprobe states exactly,
// that stated length is taken.
namespace FFmpegDuration {
// The length that counts, and the one the container claims where it claims
// one (exact or not: what a reader that trusts the header takes).
struct Measured {
    double seconds = 0;
    std::optional<double> stated;
    // The container claims more than its sound reaches (a cut file whose
    // header still promises the whole): a backend that trusts the header
    // would count the missing part.
    bool overstated() const;
};
// Blocking; nothing when the file cannot be read or holds no audio. The
// length is remembered for the file as it is, so a second call reads nothing.
std::optional<double> seconds(const QString& path);
std::optional<Measured> measure(const QString& path);
// The same, off the main thread.
QFuture<std::optional<double>> load(const QString& path);
// A file renamed from `from` to `to` keeps the length remembered for it.
void renamed(const QString& from, const QString& to);
// WAVE files only (by their first bytes): nothing for other files, and for
// a WAVE file whose headers cannot be read.
std::optional<double> wavSeconds(const QString& path);
// ffprobe's JSON answer for "stream=duration:format=duration" of the first
// audio stream, with its warnings: the length when the container states it
// exactly, nothing when it only guessed or knows none.
std::optional<double> fromProbeOutput(const QByteArray& json, const QByteArray& warnings = {});
// Blocking: decodes the first audio stream to nowhere (ffmpeg -f null) and
// answers how long it played; nothing when ffmpeg cannot read the file.
std::optional<double> decodedSeconds(const QString& path);
// Blocking: copies the first audio stream's packets, without decoding them,
// and answers where the last one ends; nothing when ffmpeg cannot read the file.
std::optional<double> packetSeconds(const QString& path);
// The end of the last packet in ffmpeg's "framecrc" packet list; 0 when it
// lists none, nothing when it is no such list.
std::optional<double> fromPacketList(const QByteArray& output);
// The length that counts: the packets' reach, or the stated length where the
// two agree within kPacketSlackSeconds.
double countedLength(std::optional<double> stated, double reached);
inline constexpr double kPacketSlackSeconds = 1.0;
// The length in ffmpeg's "-progress" output: the last "out_time_us".
std::optional<double> fromProgressOutput(const QByteArray& output);
}
