#pragma once

#include <QString>

// Billable minutes of an audio length, as the import form shows them.
namespace CostEstimator {
// Minutes rounded up, at least 1: "2 min" for 60.5 s. Not localised.
QString formatDurationMinutes(double seconds);
}
