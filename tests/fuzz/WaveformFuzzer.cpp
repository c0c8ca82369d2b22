// The waveform's reading of a file: ffprobe's JSON about it (with the file's
// size, which bounds the duration a header may claim) and the decoded PCM in
// the chunks the decoder writes. The input is the JSON, a marker line and the
// PCM; the PCM's first byte sets the chunk size and the window count.
#include "FuzzSupport.h"

#include "services/audio/WaveformGenerator.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::prepare();
    const QList<QByteArray> parts = FuzzSupport::pieces(FuzzSupport::bytes(data, size));
    const QByteArray pcm = parts.value(1);
    const quint8 shape = pcm.isEmpty() ? 0 : quint8(pcm[0]);
    // A file as large as the whole input, or a good deal larger.
    const qint64 fileSize = qint64(size) << (shape % 24);
    const WaveformGenerator::StreamInfo info = WaveformGenerator::readProbe(parts.value(0), fileSize);
    if (!(info.duration >= 0 && info.duration <= double(fileSize)))
        abort();

    const int sampleCount = 1 + shape % 200;
    WaveformGenerator::PcmWindows windows(info, sampleCount);
    // Windows start where the one before did or later, never before the file.
    for (int i = 0; i < sampleCount; ++i) {
        if (windows.windowStart(i) < 0 || windows.windowEnd(i) < windows.windowStart(i)
            || (i > 0 && windows.windowStart(i) < windows.windowStart(i - 1)))
            abort();
    }
    const qsizetype chunk = 1 + (shape * 7) % 61;
    for (qsizetype at = 0; at < pcm.size(); at += chunk)
        windows.consume(pcm.mid(at, chunk));
    for (const float level : WaveformGenerator::normalize(windows.levels())) {
        if (!(level >= 0 && level <= 1))
            abort();
    }
    return 0;
}
