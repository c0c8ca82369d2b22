/*
 * Checks the row-wrapping arithmetic twice, first as plain numbers and then on real widgets. The
 * table test builds a FlowResult from sizes, width and spacing, with no widget involved, and
 * compares positions and total size. The widget test then asks a layout for its heights and sets
 * its geometry directly, so the host window is never shown.
 */
#include "views/shared/FlowLayout.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace {
struct FlowCase {
    const char* what;
    qreal maxWidth;
    qreal spacing;
    QList<QSizeF> sizes;
    QList<QPointF> positions;
    // The width here is the proposed maxWidth, even when an item is wider: a 150 wide item in 100
    // still reports 100.
    QSizeF size;
};
}

TEST(FlowLayoutTest, FlowResultOverTheEdgeCases)
{
    // An item wraps when its right edge passes maxWidth: 46 + 8 + 46 = 100 stays, 46 + 8 + 46.5 =
    // 100.5 wraps.
    const FlowCase cases[] = {
        {"no items", 200, 8, {}, {}, {200, 0}},
        {"exact fit stays in the row", 100, 8, {{46, 20}, {46, 20}}, {{0, 0}, {54, 0}}, {100, 20}},
        {"third item after an exact fit wraps", 100, 8, {{46, 20}, {46, 20}, {1, 20}},
            {{0, 0}, {54, 0}, {0, 28}}, {100, 48}},
        {"half a point over wraps", 100, 8, {{46, 20}, {46.5, 20}}, {{0, 0}, {0, 28}}, {100, 48}},
        {"right edge exactly on the width", 100, 0, {{60, 10}, {40, 10}}, {{0, 0}, {60, 0}}, {100, 10}},
        {"no width: one item per row, width 0", 0, 4, {{30, 10}, {20, 12}, {10, 8}},
            {{0, 0}, {0, 14}, {0, 30}}, {0, 38}},
        {"a wide item gets its own row and the next starts another", 100, 8, {{20, 10}, {150, 10}, {20, 10}},
            {{0, 0}, {0, 18}, {0, 36}}, {100, 46}},
        {"a wide first item is never wrapped", 100, 8, {{150, 10}}, {{0, 0}}, {100, 10}},
        {"mixed heights share the top; next row below the tallest", 100, 5, {{30, 10}, {30, 25}, {30, 15}, {30, 10}},
            {{0, 0}, {35, 0}, {70, 0}, {0, 30}}, {100, 40}},
        {"reported width is the proposed width", 500, 8, {{20, 10}}, {{0, 0}}, {500, 10}},
    };
    for (const FlowCase& c : cases) {
        const FlowLayout::FlowResult r(c.maxWidth, c.sizes, c.spacing);
        EXPECT_EQ(r.positions, c.positions) << c.what;
        EXPECT_EQ(r.size, c.size) << c.what;
    }
}

TEST(FlowLayoutTest, PlacesWidgetsAtTheirSizeHintAndReportsHeightForWidth)
{
    QWidget host;
    auto* flow = new FlowLayout(8, &host);
    QList<QWidget*> chips;
    for (int i = 0; i < 3; ++i) {
        auto* chip = new QWidget();
        // A bare QWidget has no size hint of its own; the fixed size gives its layout item one.
        chip->setFixedSize(46, 20 + i * 5);
        flow->addWidget(chip);
        chips.append(chip);
    }
    EXPECT_TRUE(flow->hasHeightForWidth());
    EXPECT_EQ(flow->heightForWidth(100), 25 + 8 + 30);
    // Without a proposed width each chip takes its own row, as with width 0.
    EXPECT_EQ(flow->sizeThatFits(std::nullopt), QSizeF(0, 20 + 8 + 25 + 8 + 30));
    EXPECT_EQ(flow->sizeThatFits(100.0), QSizeF(100, 63));

    flow->setGeometry(QRect(10, 5, 100, 63));
    EXPECT_EQ(chips[0]->geometry(), QRect(10, 5, 46, 20));
    // Positions include the rectangle's origin: x is 10 + 46 + 8 = 64, and the next row's y is 5 +
    // 25 + 8 = 38.
    EXPECT_EQ(chips[1]->geometry(), QRect(64, 5, 46, 25));
    EXPECT_EQ(chips[2]->geometry(), QRect(10, 38, 46, 30));

    // Wider: all three in one row.
    flow->setGeometry(QRect(0, 0, 200, 30));
    EXPECT_EQ(chips[2]->geometry().topLeft(), QPoint(108, 0));
}
