#pragma once

#include <QPainterPath>
#include <QVector>

// Where the trim waveform draws its range and what a drag or a click on it
// means. Times are seconds, positions logical pixels from the waveform's left
// edge; `width` is the width the waveform was given (its visible width times
// the zoom), so every rule holds at any magnification.
namespace TrimWaveformGeometry {

constexpr double handleWidth = 20;
constexpr double handleHitArea = 32;
constexpr double waveformHeight = 150;
// The handle's line beside its grip; the handle's outer edge sits on its bound.
constexpr double handleLineWidth = 3;
// A press becomes a drag once the pointer has moved this far.
constexpr double dragThreshold = 10;

// Not clamped to the width: a bound beyond the duration lies beyond the edge.
double x(double time, double duration, double width);

// The time under the handle's outer edge while its centre follows the pointer,
// kept at least one second before the end and never below 0 (0 wins).
double startForDrag(double pointerX, double width, double duration, double endTime);
// The same for the end handle: at least one second after the start, never
// beyond the duration (the duration wins).
double endForDrag(double pointerX, double width, double duration, double startTime);

// A playhead drag: the pointer's time, held inside 0 … duration.
double playheadSeek(double pointerX, double width, double duration);
// A click: the pointer's time, unclamped.
double clickSeek(double pointerX, double width, double duration);

// The centre of a handle: the start handle covers startX … startX + 23, the
// end handle endX − 23 … endX.
double startHandleCenter(double startX);
double endHandleCenter(double endX);

// The envelope, symmetric about the centre line: a sample of 1 reaches 5 % of
// the height from the edges, 0 lies on the line. Empty for no samples; a single
// sample is drawn as a flat band across the width.
QPainterPath waveformPath(const QVector<float>& samples, double width, double height);
}
