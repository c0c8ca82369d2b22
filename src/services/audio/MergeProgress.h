#pragma once

// Where a running merge stands: the position ffmpeg reached in the joined
// audio, the sum of the inputs' durations and ffmpeg's speed (0 when unknown).
struct MergeProgress {
    double currentTime = 0;
    double totalDuration = 0;
    double speed = 0;
};
