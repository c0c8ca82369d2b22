/*
 * Shows the clock's duration through the caller's formatter, once on construction and again at
 * each durationChanged, so the formatter must be callable.
 */
#include "views/RecordingDurationText.h"

#include "app/RecordingClock.h"

RecordingDurationText::RecordingDurationText(RecordingClock& clock, Format format, QWidget* parent)
    : KitLabel(QString(), parent)
    , clock_(clock)
    , format_(std::move(format))
{
    connect(&clock_, &RecordingClock::durationChanged, this, &RecordingDurationText::refresh);
    refresh();
}

void RecordingDurationText::refresh()
{
    setText(format_(clock_.duration()));
}
