#pragma once

#include "views/shared/KitLabel.h"

#include <functional>

class RecordingClock;

// The time of the running recording as plain text. It is the only widget that
// follows the clock, so the tick every second redraws this text alone.
class RecordingDurationText : public KitLabel {
    Q_OBJECT
public:
    using Format = std::function<QString(double seconds)>;

    RecordingDurationText(RecordingClock& clock, Format format, QWidget* parent = nullptr);

private:
    void refresh();

    RecordingClock& clock_;
    Format format_;
};
