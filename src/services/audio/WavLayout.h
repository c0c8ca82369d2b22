#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

class QIODevice;

// Where the samples of a RIFF/WAVE file (or its 64-bit form RF64) lie and how
// fast they play, read from its chunk headers alone.
//
// The bytes come from outside (a pending recording any program may have
// replaced, a picked file, a Voice Memos folder), so the walk has a bound:
// it ends at a chunk whose id is not four letters (a run of zeros would
// otherwise be stepped through eight bytes at a time, minutes for a few GB),
// looks no further than kHeaderLimit into the file and at no more than
// kMaxChunks chunks, and gives up as soon as its work's stop
// (WorkStop::current()) is raised.
struct WavLayout {
    // Bytes of the samples per second ("fmt " chunk); never 0.
    quint32 byteRate = 0;
    // Where the samples begin.
    qint64 dataOffset = 0;
    // The samples' size as the headers state it, when they state one: a
    // recording cut off before its header was patched says 0, and a writer
    // that streams past 4 GiB leaves 0xFFFFFFFF; neither is a size.
    std::optional<qint64> statedBytes;
    // The samples that are there: the stated size cut to what the file
    // holds, or everything after dataOffset where no size is stated.
    qint64 bytes = 0;

    double seconds() const { return double(bytes) / byteRate; }
    std::optional<double> statedSeconds() const
    {
        return statedBytes ? std::optional<double>(double(*statedBytes) / byteRate) : std::nullopt;
    }

    // Whether the first twelve bytes are those of a WAVE file (RIFF, RF64 or BW64).
    static bool isWave(const QByteArray& head);
    // Reads the headers from the start of `file`, which holds `fileSize`
    // bytes. Nothing when it is no WAVE file, when its headers cannot be read
    // within the bounds, or when the stop was raised.
    static std::optional<WavLayout> read(QIODevice& file, qint64 fileSize);

    static constexpr qint64 kHeaderLimit = 16LL * 1024 * 1024;
    static constexpr int kMaxChunks = 1024;
};
