/*
 * Picks the text and tone of a row's status badge. The function content tries its cases from the
 * most specific to the most general: live upload, transcription or conversion values first, then
 * waiting, then the plain status name, so their order matters. The transcription clock measures
 * from the job's start to the passed time and hands audio length and elapsed seconds to etaSuffix
 * for the estimate.
 */
#include "presentation/library/TranscriptionStatusBadge.h"

#include "core/DurationFormatter.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "services/pricing/TranscriptionEtaEstimator.h"

#include <algorithm>
#include <cmath>

namespace TranscriptionStatusBadge {
namespace {
bool german() { return LocalizationService::shared().isGerman(); }

// Caps only the top: 400 days become 366, while negative values and not-a-number pass unchanged.
double clampedAudio(double seconds) { return std::min(seconds, maxAudioSeconds); }

// Needs transcriptionStartedAt to be set, which content checks before the call. A retry replaces
// both clock and estimate.
Badge transcribingClock(const Input& in)
{
    const double elapsed = double(in.transcriptionStartedAt->msecsTo(in.now)) / 1000.0;
    if (in.progress && in.progress->kind == TranscriptionProgress::Case::retrying)
        return {L10n::connectionRetry(in.progress->attempt(), in.progress->maxAttempts()), Tone::warning, true};
    QString text = L10n::transcribeProgress(DurationFormatter::hms(elapsed));
    // Not a number fails this test as well.
    if (!(in.duration > 0))
        return {text, statusTone(in.status), true};
    const double audio = clampedAudio(in.duration);
    // Elapsed time equal to the estimate is not overdue yet; etaSuffix then has 0 seconds left and
    // says less than a minute.
    const bool overdue = TranscriptionEtaEstimator::estimatedTotalDuration(audio) < elapsed;
    text += QStringLiteral(" · ") + etaSuffix(audio, elapsed, overdue);
    return {text, overdue ? Tone::warning : statusTone(in.status), true};
}
}

Tone statusTone(TranscriptionStatus status)
{
    switch (status) {
    case TranscriptionStatus::failed:
        return Tone::error;
    case TranscriptionStatus::needsSpeakerAssignment:
        return Tone::warning;
    default:
        return Tone::primary;
    }
}

QString etaSuffix(double audioSeconds, double elapsedSeconds, bool overdue)
{
    if (overdue)
        return german() ? QStringLiteral("Dauert länger als geschätzt …") : QStringLiteral("Taking longer than estimated …");
    const double remaining = TranscriptionEtaEstimator::estimatedTotalDuration(clampedAudio(audioSeconds)) - elapsedSeconds;
    // Minutes are cut, not rounded: 119 seconds left give 1, and 59 take the text below.
    if (remaining >= 60)
        return L10n::estimatedRemaining(int(remaining / 60));
    return german() ? QStringLiteral("ca. < 1 Min. verbleibend") : QStringLiteral("approx. < 1 min remaining");
}

std::optional<Badge> content(const Input& in)
{
    const TranscriptionStatus s = in.status;
    const bool currentJob = in.currentJobId && *in.currentJobId == in.id;
    if (s == TranscriptionStatus::complete)
        return std::nullopt;
    // At least one total byte is required because it is the divisor below. Until then the current
    // job's upload falls through to the plain status name.
    if (s == TranscriptionStatus::uploading && currentJob && in.progress && in.progress->kind == TranscriptionProgress::Case::uploading
        && in.progress->totalBytes() >= 1) {
        const double percent = double(in.progress->bytesUploaded()) / double(in.progress->totalBytes()) * 100.0;
        return Badge{L10n::uploadProgress(int(percent)), statusTone(s)};
    }
    if (s == TranscriptionStatus::transcribing && currentJob && in.transcriptionStartedAt)
        return transcribingClock(in);
    if (s == TranscriptionStatus::converting && in.convertingTranscriptionId && *in.convertingTranscriptionId == in.id) {
        double fraction = in.convertProgress.value_or(0.0);
        // Converting infinity or not-a-number to int is undefined, so either counts as 0 percent.
        if (!std::isfinite(fraction))
            fraction = 0;
        return Badge{L10n::convertingToMP3(int(fraction * 100.0)), statusTone(s)};
    }
    const bool waits = s == TranscriptionStatus::recording || s == TranscriptionStatus::converting || s == TranscriptionStatus::uploading
        || s == TranscriptionStatus::transcribing || s == TranscriptionStatus::analyzing;
    // A converting meeting gets here when another one, or none, is being converted. The current
    // job skips this and shows its status name.
    if (waits && !currentJob)
        return Badge{in.awaitsStartAnswer ? localized("Wartet auf Antwort…") : localized("Wartet…"), statusTone(s)};
    return Badge{TranscriptionStatuses::displayName(s), statusTone(s)};
}
}
