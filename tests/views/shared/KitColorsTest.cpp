#include "support/TestEnvironment.h"
#include "views/shared/BriselButton.h"
#include "views/shared/Color.h"
#include "views/shared/DateFields.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include "platform/UserDefaults.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QDateEdit>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QProxyStyle>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>
#include <cmath>

namespace {
struct HexCase {
    const char* text;
    int r, g, b, a;
};

int opaquePixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}
}

TEST(KitColorsTest, HexTextsGiveTheirColours)
{
    const HexCase cases[] = {
        {"ffc600", 255, 198, 0, 255},
        {"FFC600", 255, 198, 0, 255},
        {"#ffc600", 255, 198, 0, 255},
        {"  #ffc600  ", 255, 198, 0, 255},
        {"80ff0000", 255, 0, 0, 128},
        {"fc0", 255, 204, 0, 255},
        {"", 0, 0, 0, 255},
        {"#", 0, 0, 0, 255},
        {"12345", 0, 0, 0, 255},
        {"1234567", 0, 0, 0, 255},
        {"zzzzzz", 0, 0, 0, 255},
        {"ff-c600", 0, 0, 0, 255},
        // The scanner skips the prefix, so the alpha byte of the value is 0.
        {"0xffc600", 255, 198, 0, 0},
        // Leading digits only: "12zz56" reads 0x12, split as six characters.
        {"12zz56", 0, 0, 0x12, 255},
        {"10b981", 16, 185, 129, 255},
    };
    for (const HexCase& c : cases) {
        const QColor color = Color::fromHex(QString::fromUtf8(c.text));
        EXPECT_EQ(color.red(), c.r) << c.text;
        EXPECT_EQ(color.green(), c.g) << c.text;
        EXPECT_EQ(color.blue(), c.b) << c.text;
        EXPECT_EQ(color.alpha(), c.a) << c.text;
    }
}

TEST(KitColorsTest, NamedColoursAndPrimaryPerAppearance)
{
    EXPECT_EQ(Color::briselAccent(), QColor(255, 198, 0));
    EXPECT_EQ(Color::briselSuccess(), QColor(16, 185, 129));
    EXPECT_EQ(Color::briselError(), QColor(239, 68, 68));
    EXPECT_EQ(Color::briselWarning(), QColor(245, 158, 11));
    EXPECT_EQ(Color::briselPlayhead(), QColor(255, 107, 53));
    EXPECT_EQ(&Color::briselAccent(), &Color::briselAccent());

    const QColor dark = Color::briselPrimary(Theme::darkPalette());
    EXPECT_NEAR(dark.redF(), 0.36, 0.005);
    EXPECT_NEAR(dark.greenF(), 0.54, 0.005);
    EXPECT_NEAR(dark.blueF(), 1.0, 0.005);
    const QColor light = Color::briselPrimary(Theme::lightPalette());
    EXPECT_NEAR(light.redF(), 0.0, 0.005);
    EXPECT_NEAR(light.blueF(), 0.67, 0.005);
    EXPECT_EQ(light.alpha(), 255);
}

namespace {
// Widgets take the new application palette on the next pass of the event loop.
void setScheme(const char* value)
{
    UserDefaults::standard().setString(QStringLiteral("appearance.colorScheme"), QString::fromLatin1(value));
    QApplication::processEvents();
}
}

TEST(KitColorsTest, ColorSchemeSettingSwitchesOpenWindowsAtOnce)
{
    Theme::shared().install();
    QWidget window;
    KitLabel label(QStringLiteral("Anna"), &window);
    window.show();
    EXPECT_FALSE(Theme::isDark(window.palette()));
    const QColor lightText = label.textColor();

    setScheme("dark");
    EXPECT_TRUE(Theme::isDark(window.palette()));
    EXPECT_EQ(Color::briselPrimary(&window), Color::briselPrimary(true));
    // A kit label re-resolves its colour when the palette changes.
    EXPECT_NE(label.textColor(), lightText);
    EXPECT_EQ(label.textColor(), Theme::color(Theme::Role::label, Theme::darkPalette()));

    setScheme("light");
    EXPECT_FALSE(Theme::isDark(window.palette()));
    EXPECT_EQ(label.textColor(), lightText);

    // Any other value hands the palette back to the desktop (light here).
    setScheme("dark");
    setScheme("system");
    EXPECT_FALSE(Theme::isDark(window.palette()));
    // The kit's outlines are drawn over Fusion.
    auto* kitStyle = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_NE(kitStyle, nullptr);
    EXPECT_EQ(kitStyle->baseStyle()->name().toLower(), QStringLiteral("fusion"));
}

// In the dark appearance Qt's own controls lie on the fields' colour: the
// drop-down arrow of a date field, the arrows of a spin box and a plain push
// button, where Fusion draws a grey that stands out from every field.
TEST(KitColorsTest, DarkArrowButtonsAndPlainButtonsTakeTheFieldColour)
{
    Theme::shared().install();
    setScheme("dark");
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* popup = new QDateEdit(QDate(2026, 3, 14));
    popup->setCalendarPopup(true);
    auto* arrows = new QDateEdit(QDate(2026, 3, 14));
    arrows->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    auto* button = new QPushButton(QStringLiteral("Wählen…"));
    for (QWidget* w : {static_cast<QWidget*>(popup), static_cast<QWidget*>(arrows), static_cast<QWidget*>(button)})
        layout->addWidget(w);
    window.show();
    QApplication::processEvents();
    const int field = Theme::darkPalette().color(QPalette::Base).lightness();
    struct Spot {
        const char* what;
        QWidget* widget;
        QPoint at;
    };
    // Inside the arrow buttons and the button, clear of outline, arrow and text.
    for (const Spot& s : {Spot {"date drop-down", popup, QPoint(popup->width() - 5, 4)},
             Spot {"spin arrows", arrows, QPoint(arrows->width() - 5, 4)}, Spot {"push button", button, QPoint(5, button->height() / 2)}}) {
        const QColor seen = s.widget->grab().toImage().pixelColor(s.at * s.widget->devicePixelRatioF());
        EXPECT_LE(seen.lightness(), field + 16) << s.what << " " << seen.name().toStdString();
    }
    // The plain button is the kit's secondary button (a standard question's
    // buttons, a small "Auswählen…"), not Fusion's square frame.
    const QColor inside = button->grab().toImage().pixelColor(QPoint(8, button->height() / 2) * button->devicePixelRatioF());
    EXPECT_EQ(inside.name(), BriselButton::backgroundColor(BriselButton::ButtonStyle::secondary, Theme::darkPalette()).name());
    // A standard question's symbol is the kit's warning triangle, not Fusion's picture.
    QMessageBox question(QMessageBox::Warning, QString(), QStringLiteral("Aufnahme verwerfen?"));
    const QImage symbol = question.iconPixmap().toImage();
    const QColor kit = Color::briselWarning();
    bool kitColour = false;
    for (int y = 0; y < symbol.height() && !kitColour; ++y)
        for (int x = 0; x < symbol.width() && !kitColour; ++x) {
            const QColor c = symbol.pixelColor(x, y);
            kitColour = c.alpha() > 200 && std::abs(c.red() - kit.red()) <= 8 && std::abs(c.green() - kit.green()) <= 8
                && std::abs(c.blue() - kit.blue()) <= 8;
        }
    EXPECT_TRUE(kitColour);
    setScheme("light");
}

// In the dark appearance the scroll bar's handle stands out from its track
// (Fusion draws both from one grey, about 1.1:1), tabs lie on the window's
// colour instead of Fusion's lighter grey, and a date field's pop-up
// calendar keeps no bright blue month bar and no green arrows: the bar lies
// on the fields' colour, the arrows are drawn in the text colour.
TEST(KitColorsTest, DarkScrollBarTabsAndCalendarBarTakeTheKitsColours)
{
    Theme::shared().install();
    setScheme("dark");
    const auto luminance = [](const QColor& c) {
        const auto channel = [](qreal v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const auto contrast = [&](const QColor& a, const QColor& b) {
        const qreal la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 300);
    bar.setPageStep(100);
    bar.resize(14, 300);
    bar.show();
    QApplication::processEvents();
    const QImage shot = bar.grab().toImage();
    const qreal ratio = bar.devicePixelRatioF();
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.pageStep = bar.pageStep();
    option.sliderPosition = option.sliderValue = 0;
    const QRect slider = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
    const QRect groove = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, &bar);
    ASSERT_GT(groove.bottom(), slider.bottom() + 20);
    const QColor handleSeen = shot.pixelColor(slider.center() * ratio);
    const QColor trackSeen = shot.pixelColor(QPoint(groove.center().x(), (slider.bottom() + groove.bottom()) / 2) * ratio);
    EXPECT_GE(contrast(handleSeen, trackSeen), 3.0) << handleSeen.name().toStdString() << " on " << trackSeen.name().toStdString();

    QTabWidget tabs;
    tabs.addTab(new QWidget, QStringLiteral("Konto"));
    tabs.addTab(new QWidget, QStringLiteral("Über"));
    tabs.resize(300, 120);
    tabs.show();
    QApplication::processEvents();
    const QRect other = tabs.tabBar()->tabRect(1);
    const QColor tabSeen = tabs.tabBar()->grab().toImage().pixelColor(QPoint(other.left() + 4, other.center().y()) * ratio);
    const int window = Theme::darkPalette().color(QPalette::Window).lightness();
    EXPECT_LE(tabSeen.lightness(), window + 12) << tabSeen.name().toStdString();

    QDateEdit field(QDate(2026, 3, 14));
    field.setCalendarPopup(true);
    DateFields::followInterface(&field);
    QCalendarWidget* calendar = field.calendarWidget();
    calendar->resize(calendar->sizeHint());
    auto* monthBar = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"));
    ASSERT_NE(monthBar, nullptr);
    calendar->show();
    QApplication::processEvents();
    const QColor barSeen = monthBar->grab().toImage().pixelColor(QPoint(3, monthBar->height() / 2) * ratio);
    const QColor fieldColour = Theme::color(Theme::Role::controlBackground, Theme::darkPalette());
    EXPECT_LE(std::abs(barSeen.lightness() - fieldColour.lightness()), 12) << barSeen.name().toStdString();
    EXPECT_LE(barSeen.hslSaturation(), 40) << barSeen.name().toStdString();
    auto* previous = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth"));
    ASSERT_NE(previous, nullptr);
    const QImage arrow = previous->icon().pixmap(16).toImage();
    int inked = 0;
    for (int y = 0; y < arrow.height(); ++y)
        for (int x = 0; x < arrow.width(); ++x)
            if (const QColor c = arrow.pixelColor(x, y); c.alpha() > 128) {
                ++inked;
                EXPECT_GE(c.lightness(), 180) << "an arrow pixel " << c.name().toStdString();
                EXPECT_LE(c.hslSaturation(), 40) << "an arrow pixel " << c.name().toStdString();
            }
    EXPECT_GT(inked, 0);
    calendar->hide();
    setScheme("light");
}

TEST(KitColorsTest, KitLabelsShowOutsideTextLiterally)
{
    KitLabel label(QStringLiteral("<b>Anna</b> & <a href='x'>Co</a>"));
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
}

TEST(KitColorsTest, EveryMappedSymbolDrawsTintedAndCrisp)
{
    const QStringList names = SymbolIcon::mappedNames();
    EXPECT_GE(names.size(), 100);
    for (const QString& name : names) {
        const QString path = SymbolIcon::resourcePath(name);
        ASSERT_TRUE(QFile::exists(path)) << qPrintable(name) << " " << qPrintable(path);
        EXPECT_TRUE(QFile::exists(SymbolIcon::resourcePath(name, SymbolWeight::semibold))) << qPrintable(name);
        const QImage image = SymbolIcon::pixmap(name, 16, Qt::red).toImage();
        EXPECT_GT(opaquePixels(image), 8) << qPrintable(name);
    }
    // The shape is filled with the colour asked for.
    const QImage fill = SymbolIcon::pixmap(QStringLiteral("circle.fill"), 20, QColor(16, 185, 129)).toImage();
    const QRgb centre = fill.pixel(10, 10);
    EXPECT_EQ(qAlpha(centre), 255);
    EXPECT_EQ(QColor(centre).rgb(), QColor(16, 185, 129).rgb());
    // At a device pixel ratio of 2 the symbol is drawn with twice the pixels.
    const QPixmap hi = SymbolIcon::icon(QStringLiteral("mic.fill")).pixmap(QSize(16, 16), 2.0);
    EXPECT_EQ(hi.size(), QSize(32, 32));
    EXPECT_DOUBLE_EQ(hi.devicePixelRatio(), 2.0);
}

TEST(KitColorsTest, UnknownSymbolIsEmptyAndLoggedOnce)
{
    EXPECT_FALSE(SymbolIcon::isMapped(QStringLiteral("no.such.symbol")));
    EXPECT_TRUE(SymbolIcon::icon(QStringLiteral("no.such.symbol")).isNull());
    const QImage image = SymbolIcon::pixmap(QStringLiteral("no.such.symbol"), 16, Qt::black).toImage();
    EXPECT_EQ(opaquePixels(image), 0);
    SymbolIcon::resourcePath(QStringLiteral("no.such.symbol"));
    SymbolIcon::resourcePath(QStringLiteral("other.unknown"));
    const QString log = TestEnvironment::readLog();
    EXPECT_EQ(log.count(QStringLiteral("\"no.such.symbol\"")), 1);
    EXPECT_EQ(log.count(QStringLiteral("\"other.unknown\"")), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("SymbolIcon")));
}
