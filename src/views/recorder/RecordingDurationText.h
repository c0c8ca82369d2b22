#pragma once

#include "views/shared/KitLabel.h"

#include <functional>

class RecordingClock;

// The running time of a recording. The only widget that redraws on the
// clock's per-second tick.
class RecordingDurationText : public KitLabel {
    Q_OBJECT
public:
    RecordingDurationText(RecordingClock& clock, std::function<QString(double)> format, QWidget* parent = nullptr);

private:
    RecordingClock& clock_;
    std::function<QString(double)> format_;
};
