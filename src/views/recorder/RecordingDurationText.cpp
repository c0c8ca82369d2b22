/*
 * Fills the label from the clock at construction and again on each durationChanged, so one made
 * mid-recording shows the right time.
 */
#include "views/recorder/RecordingDurationText.h"

#include "app/RecordingClock.h"

RecordingDurationText::RecordingDurationText(RecordingClock& clock, std::function<QString(double)> format, QWidget* parent)
    : KitLabel(QString(), parent)
    , clock_(clock)
    , format_(std::move(format))
{
    auto update = [this] { setText(format_(clock_.duration())); };
    update();
    connect(&clock_, &RecordingClock::durationChanged, this, update);
}
