#pragma once

#include "services/audio/ConverterError.h"

#include <QString>

#include <optional>

// Whether the file an ffmpeg run produced holds the whole sound, judged before
// anything relies on it (a source deleted or replaced, a file uploaded).
// ffmpeg can end with status 0 on a full disk: its trailer or its last buffers
// never reached the file, and the header may still promise the full length.
namespace ConversionCheck {
enum class Complaint { none, diskFull, writeFailed };

// What one line of ffmpeg's error output says about the file it writes.
Complaint complaintIn(const QString& line);

// What a product should decode to: the source's length, or the part of it
// between `from` and `to` (a trim).
struct Expectation {
    QString source;
    double from = 0;
    std::optional<double> to;
    // The length due where the source's first sound stream does not tell it
    // (a mix of its tracks, as long as the longest): the source is then not read.
    std::optional<double> length = std::nullopt;
    // The length the source states for a product that holds its sound's
    // packets as they are (a stream copy): packets that reach it are proof
    // enough, read without decoding, and neither file is decoded. Short of
    // it, the product is judged by its decoded sound as any other.
    std::optional<double> copiedLength = std::nullopt;
};

// Decoded lengths this close count as the same: encoders pad, and a copied
// MP3 stream is cut at its frames.
bool sameLength(double decoded, double expected);

// Blocking (runs ffprobe and ffmpeg): nothing when the product is whole.
std::optional<ConverterError> verify(const QString& output, const Expectation& expected);
}
