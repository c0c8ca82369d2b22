/*
 * Predicts how long a transcription takes from the ratio of elapsed to audio time in earlier jobs.
 * recordThroughput appends each accepted ratio to a short list in the user defaults;
 * estimatedTotalDuration reads it back through storedSamples and uses the median, so a single
 * outlying job shifts the forecast little.
 */
#include "services/pricing/TranscriptionEtaEstimator.h"
#include "core/SettingsKeys.h"

#include "platform/UserDefaults.h"


#include <algorithm>
#include <cmath>

namespace {
const QString kSamples = SettingsKeys::transcriptionThroughputSamples;
const QString kOldFactor = SettingsKeys::transcriptionThroughputFactor;
}

QVector<double> TranscriptionEtaEstimator::storedSamples()
{
    // One element that is not a number makes the whole list unusable.
    const QVector<double> values = UserDefaults::standard().doubleList(kSamples).value_or(QVector<double>());
    QVector<double> usable;
    for (double v : values)
        if (std::isfinite(v) && v > 0)
            usable << v;
    return usable;
}

double TranscriptionEtaEstimator::median(QVector<double> values)
{
    if (values.isEmpty())
        return defaultFactor;
    // values is a copy, so sorting leaves the caller's order alone. The samples 0.1, 0.2, 0.3 and
    // 0.4 give 0.25.
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    if (n % 2 == 1)
        return values[n / 2];
    return (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double TranscriptionEtaEstimator::estimatedTotalDuration(double audioSeconds)
{
    UserDefaults::standard().remove(kOldFactor);
    const QVector<double> samples = storedSamples();
    const double factor = samples.isEmpty() ? defaultFactor : median(samples);
    // Without samples, 600 s of audio give 600 * 0.08 + 25 = 73 s; 60 s give 29.8, which is raised
    // to 30.
    const double estimate = audioSeconds * factor + overheadSeconds;
    // std::max would return a NaN first argument unchanged, so it is caught before.
    if (std::isnan(estimate))
        return minimumSeconds;
    return std::max(estimate, minimumSeconds);
}

void TranscriptionEtaEstimator::recordThroughput(double audioSeconds, double elapsedSeconds)
{
    if (!std::isfinite(audioSeconds) || !std::isfinite(elapsedSeconds) || audioSeconds < 10 || elapsedSeconds < 5)
        return;
    double ratio = elapsedSeconds / audioSeconds;
    if (!std::isfinite(ratio) || ratio <= 0)
        return;
    // 5 s for 2000 s of audio give 0.0025, stored as 0.005.
    ratio = std::clamp(ratio, 0.005, 3.0);
    QVector<double> samples = storedSamples();
    samples << ratio;
    // New ratios go to the end, so cutting at the front drops the oldest.
    if (samples.size() > maxSamples)
        samples = samples.mid(samples.size() - maxSamples);
    UserDefaults::standard().setDoubleList(kSamples, samples);
}
