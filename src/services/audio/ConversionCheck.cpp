#include "services/audio/ConversionCheck.h"

#include "services/audio/FFmpegDuration.h"

#include <QFileInfo>

#include <cmath>

ConversionCheck::Complaint ConversionCheck::complaintIn(const QString& line)
{
    // The system's own words for ENOSPC and EDQUOT, as ffmpeg prints them.
    static const char* const kFull[] = { "No space left on device", "Disk quota exceeded" };
    // Lines ffmpeg writes when the output did not take what it was given.
    static const char* const kWrite[] = { "Error writing trailer", "Error closing file", "av_interleaved_write_frame()",
        "Error muxing a packet", "Error submitting a packet to the muxer" };
    for (const char* marker : kFull) {
        if (line.contains(QLatin1String(marker)))
            return Complaint::diskFull;
    }
    for (const char* marker : kWrite) {
        if (line.contains(QLatin1String(marker)))
            return Complaint::writeFailed;
    }
    return Complaint::none;
}

bool ConversionCheck::sameLength(double decoded, double expected)
{
    return std::abs(decoded - expected) <= 0.5 + expected * 0.002;
}

std::optional<ConverterError> ConversionCheck::verify(const QString& output, const Expectation& expected)
{
    if (QFileInfo(output).size() <= 0)
        return ConverterError(ConverterError::Case::outputFileMissing);
    // The packets' reach is remembered for the product: the check that
    // takes it next reads nothing of it again.
    if (expected.copiedLength) {
        const std::optional<double> reached = FFmpegDuration::seconds(output);
        if (reached && sameLength(*reached, *expected.copiedLength))
            return std::nullopt;
    }
    const double decoded = FFmpegDuration::decodedSeconds(output).value_or(0);
    if (expected.length)
        return sameLength(decoded, *expected.length) ? std::nullopt : std::optional(ConverterError::incomplete(decoded, *expected.length));
    const auto due = [&](std::optional<double> sourceLength) -> std::optional<double> {
        if (!sourceLength)
            return std::nullopt;
        const double end = expected.to ? std::min(*expected.to, *sourceLength) : *sourceLength;
        return std::max(0.0, end - std::max(0.0, expected.from));
    };
    const std::optional<double> stated = due(FFmpegDuration::seconds(expected.source));
    if (stated && sameLength(decoded, *stated))
        return std::nullopt;
    // A container may state a length its sound does not have: what the
    // source itself decodes to is the last word.
    const std::optional<double> played = due(FFmpegDuration::decodedSeconds(expected.source));
    if (!played) {
        if (stated)
            return ConverterError::incomplete(decoded, *stated);
        // Nothing to measure against: the product must at least play.
        return decoded > 0 ? std::nullopt : std::optional(ConverterError::incomplete(decoded, 0));
    }
    if (sameLength(decoded, *played))
        return std::nullopt;
    return ConverterError::incomplete(decoded, *played);
}
