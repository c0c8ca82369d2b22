/*
 * Checks how a level becomes a bar colour and how it enters the scrolling history, first through
 * barColor and the history's samples, then by rendering one view for each mode. Colours depend on
 * level, mode and palette. The history depends on the order of calls, because a level counts only
 * if it differs from the one before and the view is not idle.
 */
#include "support/ui/ScreenShots.h"
#include "views/recorder/WaveformView.h"
#include "views/shared/Color.h"
#include "views/shared/Theme.h"

#include <QApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {
QColor faded(QColor c, qreal opacity)
{
    // Multiplies the alpha already there, so a colour that is partly transparent keeps its share.
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}
}

TEST(WaveformViewTest, BarColoursByLevelAndMode)
{
    for (const QPalette& palette : {Theme::lightPalette(), Theme::darkPalette()}) {
        const QColor primary = Color::briselPrimary(palette);
        const QColor red = WaveformView::barColor(0.85f, WaveformMode::recording, palette);
        EXPECT_GT(red.red(), 240);
        EXPECT_LT(red.green(), 80);
        EXPECT_EQ(WaveformView::barColor(0.85f, WaveformMode::preview, palette), faded(red, 0.45));
        // The level that is red while recording is plain faded primary here, so idle disregards
        // loudness.
        EXPECT_EQ(WaveformView::barColor(0.85f, WaveformMode::idle, palette), faded(primary, 0.15));
        // 0.8 still belongs to the accent band; red starts above it.
        EXPECT_EQ(WaveformView::barColor(0.8f, WaveformMode::recording, palette), Color::briselAccent());
        EXPECT_EQ(WaveformView::barColor(0.5f, WaveformMode::recording, palette), primary);
        EXPECT_EQ(WaveformView::barColor(0.1f, WaveformMode::recording, palette), faded(primary, 0.3));
        // Both fades apply: 0.3 for a quiet bar times 0.45 for preview gives 0.135.
        EXPECT_EQ(WaveformView::barColor(0.1f, WaveformMode::preview, palette), faded(primary, 0.3 * 0.45));
    }
}

TEST(WaveformViewTest, LevelsMoveTheBarsOnlyOutsideIdle)
{
    WaveformView view(0.3f, WaveformMode::recording, 60);
    EXPECT_EQ(view.history().samples(), QList<float>(60, 0.0f)) << "the first level is not a change";
    view.setLevel(1.2f);
    EXPECT_FLOAT_EQ(view.history().samples().last(), 1.0f);
    view.setLevel(1.2f);
    // Had the repeated 1.2 scrolled, the first 1.0 would have moved from index 59 to 58.
    EXPECT_FLOAT_EQ(view.history().samples().at(58), 0.0f) << "an unchanged level does not scroll";
    view.setLevel(0.0f);
    EXPECT_GE(view.history().samples().last(), 0.0f);
    EXPECT_LE(view.history().samples().last(), 0.05f);

    view.setMode(WaveformMode::idle);
    EXPECT_EQ(view.history().samples(), QList<float>(60, 0.0f)) << "idle starts from silence";
    view.setLevel(0.6f);
    EXPECT_EQ(view.history().samples(), QList<float>(60, 0.0f)) << "levels while idle are ignored";

    view.setMode(WaveformMode::preview);
    auto* badge = view.findChild<QWidget*>(QStringLiteral("previewBadge"));
    ASSERT_NE(badge, nullptr);
    // isHidden reads the badge's own flag. isVisible would be false in any case, as the view is
    // never shown.
    EXPECT_FALSE(badge->isHidden());
    view.setLevel(0.7f);
    // The margin is slightly over 0.05 to leave room for float rounding.
    EXPECT_NEAR(view.history().samples().last(), 0.7f, 0.0501f);
    view.setMode(WaveformMode::recording);
    EXPECT_TRUE(badge->isHidden());
    EXPECT_NEAR(view.history().samples().last(), 0.7f, 0.0501f) << "the history goes on";
}

TEST(WaveformViewTest, TheBarsAreLookedAt)
{
    const QStringList paths = ScreenShots::render(QStringLiteral("level-bars"), []() -> QWidget* {
        auto* panel = new QWidget;
        auto* layout = new QVBoxLayout(panel);
        // The margins take 24 in each direction and the two gaps another 24 in height, hence 358 +
        // 24 by 3 * 48 + 48 for the render.
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(12);
        for (WaveformMode mode : {WaveformMode::recording, WaveformMode::preview, WaveformMode::idle}) {
            auto* view = new WaveformView(0, mode, 60, panel);
            // Steps of 37 modulo 100 give 0.37, 0.74, 0.11 and so on without a repeat in 60 steps,
            // so no level is dropped as unchanged.
            for (int i = 1; i <= 60; ++i)
                view->setLevel(float((i * 37) % 100) / 100.0f);
            layout->addWidget(view);
        }
        return panel;
    }, QSize(358 + 24, 3 * 48 + 48));
    EXPECT_EQ(paths.size(), 4);
}
