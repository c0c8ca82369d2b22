#include "presentation/UtteranceTracker.h"

#include <algorithm>

namespace UtteranceTracker {

Position track(const QList<Utterance>& utterances, double t, Scan scan)
{
    const int n = int(utterances.size());
    if (n == 0)
        return {std::nullopt, std::nullopt, {scan.lastScanIndex, t}};
    if (t < scan.lastSearchTime)
        scan.lastScanIndex = 0;
    const int s = std::clamp(scan.lastScanIndex, 0, n - 1);
    int i = t < utterances[s].start ? 0 : s;
    if (t < utterances[i].start)
        return {0, std::nullopt, {0, t}};
    while (i + 1 < n && utterances[i + 1].start <= t)
        ++i;
    const std::optional<int> highlighted = t < utterances[i].end ? std::optional<int>(i) : std::nullopt;
    return {i, highlighted, {i, t}};
}

}
