#pragma once

#include "services/audio/StreamLayout.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// How the one sound stream of a single-stream copy is made from a file's
// sound streams (StreamLayout::sounds), doing only the work the file needs.
// One stream of a codec every road takes as it is (the player, the upload,
// the length's reader) is copied without decoding, in a container that
// holds that codec: a phone video's sound in seconds where a re-encode takes
// minutes. Several sound streams are mixed into one, each at its own level
// and its own place in time,
// as long as the longest: a screen recording keeps the microphone's voice
// beside the system's sound. Any other codec is encoded anew.
namespace SingleStreamPlan {
struct Plan {
    // How often the file is opened as an input: once for each track mixed.
    // ffmpeg 5 ends a mix of one input's tracks with its last track, the
    // longer ones cut there.
    int inputs = 1;
    // ffmpeg's options between the inputs and the output: the streams taken
    // and how they are written.
    QStringList arguments;
    // The copy's extension, which names its container to ffmpeg.
    QString extension;
    // The longest length the source's container states for a sound stream
    // taken, or the file's where it states none: what the copy holds,
    // priced. An AAC decodes, and a copy out of its container reads, to
    // whole frames past the end the container states.
    std::optional<double> statedSeconds;
};

// The extension of a container that holds `codec` (ffprobe's codec name)
// as it is, or nothing for a codec that is encoded anew.
std::optional<QString> containerFor(const QString& codec);
// The plan for a file with `sounds` (at least one).
// `fileSeconds`: the length the container states for the whole file.
Plan plan(const QList<StreamLayout::Sound>& sounds, std::optional<double> fileSeconds = std::nullopt);
// The sound streams of the file at `path`, each placed in time by its first
// packet where that comes later than the start its container states:
// Matroska states 0 for a track that joins late, whose first packet comes
// at the time it joined. Only where there are several to lay side by side.
// Blocking: runs ffprobe once for each, which reads up to its first packet.
QList<StreamLayout::Sound> placed(const QString& path, QList<StreamLayout::Sound> sounds);
// The plan for the file at `path`, by the sound streams ffprobe finds in
// it; where it finds none, the first sound stream encoded anew (ffmpeg then
// says why there is none). Blocking: runs ffprobe.
Plan forFile(const QString& path);
// The length a copy is priced by: the stated length where the copy reaches
// past it by no more than an encoder's padding.
double pricedSeconds(const Plan& plan, double copySeconds);
}
