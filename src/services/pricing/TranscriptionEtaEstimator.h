#pragma once

#include <QVector>

// Learns from finished jobs how many seconds of real time the backend needs
// per second of audio, and predicts the duration of a new job.
namespace TranscriptionEtaEstimator {
constexpr double defaultFactor = 0.08;
constexpr double overheadSeconds = 25;
constexpr double minimumSeconds = 30;
constexpr int maxSamples = 8;

// Expected elapsed seconds of a whole job for the given audio length.
double estimatedTotalDuration(double audioSeconds);
// Records one finished job (audio length, then elapsed time), when it is long
// enough to say anything.
void recordThroughput(double audioSeconds, double elapsedSeconds);

// The usable stored samples, oldest first (exposed for tests).
QVector<double> storedSamples();
double median(QVector<double> values);
}
