/*
 * Converts between times and pixel positions and builds the waveform's outline. The drag functions
 * shift the pointer by the same kEdgeOffset that the handle centres apply the other way, so a
 * handle grabbed at its centre gives back the time it is drawn at, within the limits. A width or
 * duration of 0 or below yields 0 where it would be the divisor.
 */
#include "presentation/trimmer/TrimWaveformGeometry.h"

#include <algorithm>

namespace TrimWaveformGeometry {
namespace {
// Half the grip plus half the line: 10 + 1.5 = 11.5 pixels, the middle of the 23 a handle covers.
constexpr double kEdgeOffset = handleWidth / 2 + 1.5;

double timeAt(double pointerX, double width, double duration)
{
    return width > 0 ? pointerX / width * duration : 0;
}
}

double x(double time, double duration, double width)
{
    return duration > 0 ? width * time / duration : 0;
}

double startForDrag(double pointerX, double width, double duration, double endTime)
{
    const double t = width > 0 ? duration * (pointerX - kEdgeOffset) / width : 0;
    // The floor is applied last: an end at 0.4 s gives −0.6, then 0.
    return std::max(std::min(t, endTime - 1), 0.0);
}

double endForDrag(double pointerX, double width, double duration, double startTime)
{
    const double t = width > 0 ? duration * (pointerX + kEdgeOffset) / width : 0;
    // The duration is applied last: a start at 99.5 of 100 s gives 100.5, then 100.
    return std::min(std::max(t, startTime + 1), duration);
}

double playheadSeek(double pointerX, double width, double duration)
{
    return std::max(std::min(timeAt(pointerX, width, duration), duration), 0.0);
}

double clickSeek(double pointerX, double width, double duration)
{
    return timeAt(pointerX, width, duration);
}

double startHandleCenter(double startX)
{
    return startX + kEdgeOffset;
}

double endHandleCenter(double endX)
{
    return endX - kEdgeOffset;
}

QPainterPath waveformPath(const QVector<float>& samples, double width, double height)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const qsizetype n = samples.size();
    if (n == 0)
        return path;
    const double mid = height * 0.5;
    const double amp = height * 0.45;
    // A single sample has no step: n - 1 would divide by 0 below.
    if (n == 1) {
        const double a = amp * samples.first();
        path.addRect(QRectF(0, mid - a, width, 2 * a));
        return path;
    }
    const double step = width / double(n - 1);
    path.moveTo(0, mid - amp * samples[0]);
    for (qsizetype i = 0; i < n; ++i)
        path.lineTo(double(i) * step, mid - amp * samples[i]);
    // Back from right to left along the mirrored lower edge, so the closing line joins the two
    // left ends.
    for (qsizetype i = n - 1; i >= 0; --i)
        path.lineTo(double(i) * step, mid + amp * samples[i]);
    path.closeSubpath();
    return path;
}
}
