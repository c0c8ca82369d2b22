/*
 * Maps the stored status and the running job's progress to one display state. evaluate() tests its
 * cases from the most specific to the most general and returns at the first match: unreadable
 * values, upload with known bytes, running transcription, waiting, other work in progress, plain
 * badge. A live case that lacks its data therefore falls through to the plain spinner. The current
 * time comes in with the input, so elapsed time and estimate follow from the arguments.
 */
#include "presentation/DetailStatusBadgeState.h"

#include "core/DurationFormatter.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/TranscriptionStatus.h"
#include "services/pricing/TranscriptionEtaEstimator.h"
#include "services/pricing/TranscriptionProgress.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {
bool isInProgress(TranscriptionStatus s)
{
    switch (s) {
    case TranscriptionStatus::recording:
    case TranscriptionStatus::converting:
    case TranscriptionStatus::uploading:
    case TranscriptionStatus::transcribing:
    case TranscriptionStatus::analyzing:
        return true;
    default:
        return false;
    }
}

std::optional<TranscriptionProgress> progressOf(const QVariant& v)
{
    // QVariant::value() would hand back a default-built progress for a value it cannot convert,
    // which could pass for real progress.
    if (!v.isValid() || !v.canConvert<TranscriptionProgress>())
        return std::nullopt;
    return v.value<TranscriptionProgress>();
}

// SI units count in thousands: 1,500,000 bytes read as 1.5 MB, with the decimal sign of the
// locale.
QString bytes(qint64 n) { return QLocale().formattedDataSize(n, 1, QLocale::DataSizeSIFormat); }
}

DetailStatusBadgeState::Tint DetailStatusBadgeState::statusTint(const QString& statusRaw)
{
    // A status text that is not recognised counts as failed, here and in evaluate(), so colour and
    // text agree.
    const TranscriptionStatus s = TranscriptionStatuses::fromRawValue(statusRaw).value_or(TranscriptionStatus::failed);
    switch (s) {
    case TranscriptionStatus::failed: return Tint::error;
    case TranscriptionStatus::needsSpeakerAssignment: return Tint::warning;
    case TranscriptionStatus::complete: return Tint::success;
    default: return Tint::primary;
    }
}

std::optional<double> DetailStatusBadgeState::expectedTotal(double currentDuration, const std::optional<double>& estimated)
{
    // The length of the job's meeting goes before the estimate passed in, which is used only when
    // that length is unknown.
    if (currentDuration > 0)
        return TranscriptionEtaEstimator::estimatedTotalDuration(currentDuration);
    if (estimated && *estimated > 0)
        return *estimated;
    return std::nullopt;
}

QString DetailStatusBadgeState::etaRemainingText(double remaining, bool overdue)
{
    const bool german = LocalizationService::shared().isGerman();
    if (overdue)
        return german ? QStringLiteral("Dauert länger als geschätzt …") : QStringLiteral("Taking longer than estimated …");
    // Minutes are cut, not rounded: 60 and 119 seconds both give 1, and 59 falls to the line
    // below.
    if (remaining >= 60)
        return L10n::estimatedRemaining(int(remaining / 60));
    return german ? QStringLiteral("ca. < 1 Min. verbleibend") : QStringLiteral("approx. < 1 min remaining");
}

DetailStatusBadgeState DetailStatusBadgeState::evaluate(const Input& in)
{
    DetailStatusBadgeState out;
    const TranscriptionStatus status = TranscriptionStatuses::fromRawValue(in.statusRaw).value_or(TranscriptionStatus::failed);
    out.tint = statusTint(in.statusRaw);
    const std::optional<TranscriptionProgress> progress = progressOf(in.progress);
    // A damaged meeting is no finished one, whatever its status says; no job
    // runs on it (nothing paid starts while its values cannot be read).
    if (in.unreadable) {
        out.kind = Kind::badge;
        out.tint = Tint::error;
        out.text = MeetingReadGate::badgeText(*in.unreadable);
        return out;
    }

    // A total of 0 is kept out because it divides below. Such an upload gets the spinner pill
    // until its size is known.
    if (status == TranscriptionStatus::uploading && in.isCurrent && progress
        && progress->kind == TranscriptionProgress::Case::uploading && progress->totalBytes() > 0) {
        const qint64 b = progress->bytesUploaded();
        const qint64 t = progress->totalBytes();
        out.kind = Kind::uploadPill;
        out.spinning = true;
        // 3 MB of 12 MB give 0.25 and so 25; the fraction of a percent is cut.
        out.text = L10n::uploadProgress(int(double(b) / double(t) * 100.0));
        out.showsUploadBar = true;
        out.bytesUploaded = b;
        out.totalBytes = t;
        out.bytesText = bytes(b) + QStringLiteral(" / ") + bytes(t);
        return out;
    }
    if (status == TranscriptionStatus::transcribing && in.isCurrent && in.transcriptionStartedAt) {
        out.kind = Kind::livePill;
        out.spinning = true;
        const double elapsed = in.transcriptionStartedAt->msecsTo(in.now) / 1000.0;
        // While the connection is retried, the pill names the attempt and returns before any
        // estimate is set.
        if (progress && progress->kind == TranscriptionProgress::Case::retrying) {
            out.text = L10n::connectionRetry(progress->attempt(), progress->maxAttempts());
            return out;
        }
        out.text = L10n::transcribeProgress(DurationFormatter::hms(elapsed));
        if (const auto total = expectedTotal(in.currentDuration, in.estimatedTranscriptionTotal)) {
            double fraction = elapsed / *total;
            // A start time later than now makes the fraction negative, and a total of 0 makes it
            // infinite or no number; the bar then stands at 0.
            if (!std::isfinite(fraction) || fraction < 0)
                fraction = 0;
            out.showsEta = true;
            // The bar stops at 95 percent while the job runs. With a total of 200 s, 50 s elapsed
            // give 0.25 and 2 minutes left; 250 s give 1.25, shown as 0.95 and overdue.
            out.etaFraction = std::min(fraction, 0.95);
            out.overdue = *total < elapsed;
            out.etaText = etaRemainingText(std::max(0.0, *total - elapsed), out.overdue);
        }
        return out;
    }
    // The status says work, but the running job is on another meeting, or there is none: this one
    // waits and gets no spinner.
    if (isInProgress(status) && !in.isCurrent) {
        out.kind = Kind::waitingPill;
        out.text = in.awaitsStartAnswer ? localized("Wartet auf Antwort…") : localized("Wartet…");
        return out;
    }
    if (isInProgress(status)) {
        out.kind = Kind::spinnerPill;
        out.spinning = true;
        out.text = TranscriptionStatuses::displayName(status);
        return out;
    }
    out.kind = Kind::badge;
    out.text = TranscriptionStatuses::displayName(status);
    return out;
}
