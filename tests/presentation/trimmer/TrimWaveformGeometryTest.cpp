#include "presentation/trimmer/TrimWaveformGeometry.h"

#include <cmath>

#include <gtest/gtest.h>

namespace G = TrimWaveformGeometry;

namespace {
enum class Drag { start, end, playhead, click };

struct Case {
    const char* what;
    Drag drag;
    double pointerX;
    double width;
    double duration;
    double otherBound; // end for a start drag, start for an end drag
    double expected;
};
}

TEST(TrimWaveformGeometryTest, DragsAndClicksKeepTheirBounds)
{
    // 600 points for 60 s: 10 points a second; a handle's outer edge lies 11.5 points from the pointer.
    const Case cases[] = {
        { "start follows its outer edge", Drag::start, 111.5, 600, 60, 60, 10 },
        { "start dragged past the end stops a second before it", Drag::start, 590, 600, 60, 20, 19 },
        { "start dragged beyond the left edge stops at 0", Drag::start, -50, 600, 60, 20, 0 },
        { "end follows its outer edge", Drag::end, 188.5, 600, 60, 0, 20 },
        { "end dragged past the start stops a second after it", Drag::end, 0, 600, 60, 30, 31 },
        { "end dragged beyond the right edge stops at the duration", Drag::end, 900, 600, 60, 0, 60 },
        { "under a second, a start drag always gives 0", Drag::start, 500, 600, 0.8, 0.8, 0 },
        { "under a second, an end drag always gives the duration", Drag::end, 0, 600, 0.8, 0, 0.8 },
        { "duration 0: a start drag gives 0", Drag::start, 300, 600, 0, 0, 0 },
        { "duration 0: an end drag gives 0", Drag::end, 300, 600, 0, 0, 0 },
        { "width 0: a start drag gives 0", Drag::start, 300, 0, 60, 60, 0 },
        { "width 0: an end drag is held a second after the start", Drag::end, 300, 0, 60, 5, 6 },
        { "playhead beyond the right edge seeks to the duration", Drag::playhead, 800, 600, 60, 0, 60 },
        { "playhead beyond the left edge seeks to 0", Drag::playhead, -30, 600, 60, 0, 0 },
        { "a click at the right edge seeks to the duration", Drag::click, 600, 600, 60, 0, 60 },
        { "a click at the left edge seeks to 0", Drag::click, 0, 600, 60, 0, 0 },
        { "a click in the middle", Drag::click, 150, 600, 60, 0, 15 },
        { "a click with duration 0 seeks to 0", Drag::click, 150, 600, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        double got = 0;
        switch (c.drag) {
        case Drag::start: got = G::startForDrag(c.pointerX, c.width, c.duration, c.otherBound); break;
        case Drag::end: got = G::endForDrag(c.pointerX, c.width, c.duration, c.otherBound); break;
        case Drag::playhead: got = G::playheadSeek(c.pointerX, c.width, c.duration); break;
        case Drag::click: got = G::clickSeek(c.pointerX, c.width, c.duration); break;
        }
        EXPECT_NEAR(got, c.expected, 1e-9) << c.what;
    }
}

TEST(TrimWaveformGeometryTest, PositionsAndHandlesSitOnTheirBounds)
{
    EXPECT_EQ(G::x(15, 60, 600), 150);
    EXPECT_EQ(G::x(15, 0, 600), 0);
    // Not clamped: a bound beyond the duration lies beyond the edge.
    EXPECT_EQ(G::x(66, 60, 600), 660);
    // The start handle covers startX … startX + 23, the end handle endX − 23 … endX.
    EXPECT_EQ(G::startHandleCenter(100) - 11.5, 100);
    EXPECT_EQ(G::endHandleCenter(300) + 11.5, 300);
}

TEST(TrimWaveformGeometryTest, EnvelopeIsSymmetricAboutTheCentreLine)
{
    EXPECT_TRUE(G::waveformPath({}, 600, 150).isEmpty());

    const QPainterPath full = G::waveformPath({ 1.0f, 0.0f, 1.0f }, 600, 150);
    const QRectF box = full.boundingRect();
    EXPECT_DOUBLE_EQ(box.left(), 0);
    EXPECT_DOUBLE_EQ(box.right(), 600);
    EXPECT_DOUBLE_EQ(box.top(), 7.5);
    EXPECT_DOUBLE_EQ(box.bottom(), 142.5);
    // A silent sample lies on the centre line: the middle column is not filled away from it.
    EXPECT_FALSE(full.contains(QPointF(300, 40)));
    EXPECT_TRUE(full.contains(QPointF(20, 75)));

    // A single value is drawn as a flat band over the whole width.
    const QRectF one = G::waveformPath({ 0.5f }, 600, 150).boundingRect();
    EXPECT_DOUBLE_EQ(one.width(), 600);
    EXPECT_DOUBLE_EQ(one.top(), 75 - 0.45 * 150 * 0.5);
}
