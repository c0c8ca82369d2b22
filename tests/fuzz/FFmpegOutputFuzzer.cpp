// What ffmpeg and ffprobe print, and the WAV header read in their place. The
// first byte picks the reader.
#include "FuzzSupport.h"

#include "services/audio/AudioMergeService.h"
#include "services/audio/FFmpegDuration.h"
#include "services/audio/FFmpegRunner.h"
#include "services/audio/FFmpegSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::prepare();
    if (size == 0)
        return 0;
    const QByteArray rest = FuzzSupport::bytes(data + 1, size - 1);
    switch (data[0] % 5) {
    case 0:
        // One chunk of a conversion's progress, as the runner reads it.
        if (const auto text = FFmpegSupport::decodeUtf8(rest))
            (void)FFmpegRunner::parseFFmpegTime(*text);
        break;
    case 1:
        if (const auto text = FFmpegSupport::decodeUtf8(rest))
            (void)FFmpegRunner::filterFFmpegError(*text, 1);
        break;
    case 2: {
        // A merge's error stream in the chunks it arrived in.
        AudioMergeService::ProgressParser parser(120.0, [](const MergeProgress&) {});
        for (const QByteArray& chunk : FuzzSupport::pieces(rest))
            parser.handleData(chunk);
        break;
    }
    case 3:
        (void)FFmpegDuration::fromProbeOutput(rest);
        (void)FFmpegDuration::fromPacketList(rest);
        break;
    default:
        (void)FFmpegDuration::wavSeconds(FuzzSupport::writeFile(QStringLiteral("input.wav"), rest));
        break;
    }
    return 0;
}
