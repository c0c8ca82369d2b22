#include "support/ui/ShowActive.h"
#include "views/shared/Theme.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {
// A window with a page in a scroll area and a button after it; the page holds
// a button and a text field when `withControls`, else only its height.
struct PageWindow {
    QWidget window;
    QScrollArea* area;
    QPushButton* inPage = nullptr;
    QLineEdit* field = nullptr;
    QPushButton* after;

    explicit PageWindow(bool withControls)
    {
        Theme::shared().install();
        auto* layout = new QVBoxLayout(&window);
        area = new QScrollArea(&window);
        area->setWidgetResizable(true);
        auto* page = new QWidget;
        if (withControls) {
            auto* column = new QVBoxLayout(page);
            inPage = new QPushButton(QStringLiteral("Im Inhalt"), page);
            field = new QLineEdit(QStringLiteral("Text"), page);
            column->addWidget(inPage);
            column->addWidget(field);
            column->addStretch(1);
        }
        area->setWidget(page);
        after = new QPushButton(QStringLiteral("Danach"), &window);
        layout->addWidget(area);
        layout->addWidget(after);
    }
    void pageHeight(int height)
    {
        area->widget()->setMinimumHeight(height);
        QApplication::processEvents();
    }
    bool show() { return UiTest::showActive(window, {300, 400}); }
    // Whether the highlight's colour is on the area's edge, where the ring is drawn.
    bool ringShows()
    {
        const QImage shot = area->grab().toImage();
        const QColor ring = window.palette().color(QPalette::Highlight);
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, 1) == ring)
                return true;
        return false;
    }
};
}

// A page's scroll area takes the Tab key only while it has something to
// scroll, and then its keys move the page; one told to take no keyboard keeps that.
TEST(PageScrollFocusTest, APageScrollAreaIsATabStopOnlyWhileItScrolls)
{
    Theme::shared().install();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* page = new QScrollArea(&window);
    page->setWidgetResizable(true);
    page->setWidget(new QWidget);
    auto* quiet = new QScrollArea(&window);
    quiet->setFocusPolicy(Qt::NoFocus);
    quiet->setWidget(new QWidget);
    quiet->widget()->setMinimumHeight(2000);
    layout->addWidget(page);
    layout->addWidget(quiet);
    window.resize(300, 400);
    const auto pageHeight = [&](int height) {
        page->widget()->setMinimumHeight(height);
        window.show();
        QApplication::processEvents();
    };
    pageHeight(20);
    EXPECT_EQ(page->focusPolicy(), Qt::NoFocus) << "nothing to scroll, yet a Tab stop";
    pageHeight(2000);
    EXPECT_EQ(page->focusPolicy(), Qt::TabFocus);
    page->setFocus(Qt::TabFocusReason);
    QTest::keyClick(page, Qt::Key_PageDown);
    EXPECT_GT(page->verticalScrollBar()->value(), 0) << "Page Down did not move the page";
    EXPECT_EQ(quiet->focusPolicy(), Qt::NoFocus);
    pageHeight(20);
    EXPECT_EQ(page->focusPolicy(), Qt::NoFocus);
}

// While the area has the keyboard, the ring shows where it is, and Home and
// End take the page to either end; a control on the page keeps those keys.
TEST(PageScrollFocusTest, AFocusedPageShowsItsRingAndEndsAreOneKeyAway)
{
    PageWindow w(true);
    ASSERT_TRUE(w.show());
    w.pageHeight(3000);
    QScrollBar* bar = w.area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_FALSE(w.ringShows());

    w.inPage->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.inPage, Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), w.area) << "Shift+Tab from the page's first control is the page";
    EXPECT_TRUE(w.ringShows()) << "the keyboard is on the page, and nothing shows it";

    for (const auto& [key, mods, at] : {std::tuple{Qt::Key_End, Qt::NoModifier, bar->maximum()}, {Qt::Key_Home, Qt::NoModifier, 0},
             {Qt::Key_End, Qt::ControlModifier, bar->maximum()}, {Qt::Key_Home, Qt::ControlModifier, 0}}) {
        QTest::keyClick(w.area, key, mods);
        EXPECT_EQ(bar->value(), at) << QKeySequence(key | mods).toString().toStdString();
    }

    QTest::keyClick(w.area, Qt::Key_End);
    w.field->setFocus(Qt::TabFocusReason);
    w.field->setCursorPosition(2);
    const int value = bar->value();
    QTest::keyClick(w.field, Qt::Key_Home);
    EXPECT_EQ(w.field->cursorPosition(), 0);
    EXPECT_EQ(bar->value(), value) << "Home in a field moved the page";
    EXPECT_FALSE(w.ringShows()) << "the ring stayed after the keyboard left";
}

// A page that stops scrolling under the keyboard hands it on to the next
// control, its own first one or, without one, what follows it; never nowhere.
TEST(PageScrollFocusTest, APageThatStopsScrollingHandsTheKeyboardOn)
{
    for (const bool withControls : {true, false}) {
        PageWindow w(withControls);
        ASSERT_TRUE(w.show());
        w.pageHeight(3000);
        w.area->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), w.area);
        w.pageHeight(10);
        QApplication::processEvents();
        QWidget* expected = withControls ? static_cast<QWidget*>(w.inPage) : w.after;
        EXPECT_EQ(QApplication::focusWidget(), expected) << "with controls: " << withControls;
        EXPECT_FALSE(w.ringShows());
    }
}
