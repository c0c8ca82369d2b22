#pragma once

#include "platform/WorkStop.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Whether a file may go to the import form at all: its name must be one of the
// audio kinds (AudioFileKinds), ffprobe must find an audio stream in it, and
// the sound must last at least half a second, judged by how far its packets
// reach, not by what its header states (FFmpegDuration). A text
// file named ".mp3", an empty file, random bytes or the first kilobytes of an
// MP3 would otherwise be uploaded and charged as a meeting.
namespace AudioImportCheck {
enum class Problem {
    notAudioFile, // its name is none of the audio kinds
    notFound,   // no such file
    notRegular, // a FIFO, a socket, a device or a folder under an audio name
    unreadable, // there, but it cannot be opened or read (permissions, I/O)
    empty,      // 0 bytes
    noAudio,    // ffprobe cannot read it, or it holds no audio stream
    damaged,    // it begins as an audio file does, but ffprobe cannot read it (cut off, broken)
    noSound,    // an audio stream of which (almost) nothing plays
    noProbe,    // ffprobe is not installed, so nothing can be checked
    notSingled, // several streams or chains, and no single-stream copy could be made of it
    diskFull,   // several streams or chains, and the disk had no room for the single-stream copy
    copyNotWritten, // several streams or chains, and the temporary folder took no single-stream copy (read-only, no rights)
};

struct Rejection {
    Problem problem;
    // ffprobe's own words, for the log only.
    QString detail;
};

// The verdict with the length it was judged by, in seconds (0 when refused):
// the length a form shows and prices before anything is uploaded.
struct Measurement {
    std::optional<Rejection> rejection;
    double seconds = 0;
    // The file to take when it passed: the one checked, or the single-stream
    // copy made of it (Layers::single). The copy is named in PartialFiles
    // until an import keeps it; whoever drops it discards it.
    QString file = {};
    // The size of the file checked as the check opened it, whatever its
    // name is by the time a form shows it (renamed meanwhile); -1 when it
    // was not opened.
    qint64 bytes = -1;
};

// What becomes of a file of several streams or chains (StreamLayout), which
// a player must never meet: a copy holding one sound stream, in one piece
// (its sound streams mixed into one, SingleStreamPlan; an Ogg file's chains
// one after another), in a folder of its own in the
// temporary folder (`single`), or the file as it is, for a reader that is
// no player (a list, the merge's decoder). Either way its length is the
// copy's: a reader of the file itself counts a later chain's time on top of
// the first one's, beyond a day.
// `copy`: a copy whatever the file holds, for an unusual kind in an Ogg
// container that a road converts anyway (the converter reads a later chain
// of another codec as nothing).
enum class Layers { single, copy, asTheyAre };

// Less than this is no meeting, whatever the container claims.
inline constexpr double minimumSeconds = 0.5;

// The verdict alone, for a caller that takes no file: as measure with
// Layers::asTheyAre. Blocking.
std::optional<Rejection> check(const QString& path);
// The check with the length that decides it; blocking (runs ffprobe, and
// ffmpeg for a copy), and off the main thread, where raising `stop` ends it
// at once. A check that the work's stop (WorkStop::current()) ended refuses
// the file. `minimum`: the shortest sound that passes (a part to be joined
// with others may be shorter than a meeting); nothing that plays for no time
// passes. A road that takes the file takes `Measurement::file`.
// `progress`: how far a copy has come (0 to 1), told now and then while it
// is made, on the check's thread.
using Progress = std::function<void(double fraction)>;
Measurement measure(const QString& path, double minimum = minimumSeconds, Layers layers = Layers::single, const Progress& progress = {});
// The future's progress value counts a copy's way in thousandths (0 to
// progressSteps) while it is made.
QFuture<Measurement> runMeasured(const QString& path, WorkStopPtr stop = WorkStop::create(), double minimum = minimumSeconds,
    Layers layers = Layers::single);
inline constexpr int progressSteps = 1000;
// Hands each figure of the check's copy to onFraction (0 to 1) on owner's
// thread, none before the copy reports its first: a check that makes no copy
// would otherwise stand at "0 %" for as long as it measures.
void watchProgress(const QFuture<Measurement>& check, QObject* owner, std::function<void(double fraction)> onFraction);
// Lets go of what a check made for a file no road takes: the single-stream
// copy, where one was made. Main thread.
void dropCopy(const Measurement& measured, const QString& checked);
// The part of the check that reads only the name: a rejection when it is none of the audio kinds.
std::optional<Rejection> byName(const QString& path);
// What stands at the path, looked at through the door for outside files before
// any reader (ffprobe, ffmpeg) is started on it: a rejection when it is
// missing, no regular file, unreadable or empty. Never blocks.
std::optional<Rejection> atTheDoor(const QString& path);
// Whether the file begins as an Ogg file does, after an ID3 tag where one
// stands; reads a few bytes. Never blocks.
bool beginsAsOgg(const QString& path);
// Whether the first bytes are those of an audio container (MP4/M4A, FLAC,
// MP3, AIFF, WAVE, Ogg, CAF, …).
bool beginsAsAudio(const QByteArray& head);
// ffprobe's JSON answer for "stream=codec_type": a rejection when it lists no audio stream.
std::optional<Rejection> fromProbeOutput(const QByteArray& json);
// The judged length of the sound: a rejection when (almost) nothing plays.
std::optional<Rejection> fromLength(std::optional<double> seconds, double minimum = minimumSeconds);

// The reason as the user reads it, in the interface language.
QString reason(Problem problem);
// The whole message: the file's name and the reason.
QString message(const QString& path, Problem problem);
}
