#include "support/ui/ScreenShots.h"
#include "views/mainwindow/transcription/DetailTabButton.h"
#include "views/shared/BriselBadge.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselCard.h"
#include "views/shared/BriselCloseButton.h"
#include "views/shared/BriselEmptyState.h"
#include "views/shared/BriselIconButton.h"
#include "views/shared/BriselPill.h"
#include "views/shared/BriselSectionHeader.h"
#include "views/shared/BriselSheetHeader.h"
#include "views/shared/Color.h"
#include "views/shared/GoogleSignInButton.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SegmentedPicker.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include "localization/LocalizationService.h"

#include <QApplication>
#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QtMath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {
int advance(const QFont& font, const QString& text)
{
    return qCeil(QFontMetricsF(font).horizontalAdvance(text));
}

QImage render(QWidget* w)
{
    return w->grab().toImage();
}

// Lays a widget out inside a host of the given width and returns it placed.
template <typename W>
void hostIn(QWidget& host, W* widget, int width)
{
    auto* row = new QHBoxLayout(&host);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(widget);
    row->addStretch(0);
    host.resize(width, 100);
    host.show();
    row->activate();
}

// Shows `widget` alone in `host`, filling it edge to edge, at the given size;
// the layout is returned for checks after a later resize.
QVBoxLayout* fillHost(QWidget& host, QWidget* widget, int width, int height)
{
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(widget);
    host.resize(width, height);
    host.show();
    column->activate();
    return column;
}
}

TEST(KitWidgetsTest, BriselButtonGeometryAndLook)
{
    const QFontMetrics fm(Theme::font(14, QFont::Medium));
    const QString title = QStringLiteral("Speichern");
    BriselButton withIcon(title, QStringLiteral("checkmark"), BriselButton::ButtonStyle::primary, false);
    BriselButton plain(title, QString(), BriselButton::ButtonStyle::secondary, false);
    // Natural width: symbol, gap, title and 2 × 16 padding; no leading gap without a symbol.
    EXPECT_EQ(withIcon.sizeHint().width(), 14 + 8 + advance(Theme::font(14, QFont::Medium), title) + 32);
    EXPECT_EQ(plain.sizeHint().width(), advance(Theme::font(14, QFont::Medium), title) + 32);
    EXPECT_EQ(plain.sizeHint().height(), qMax(fm.height(), 14) + 20);

    // Full width takes the 400 px offered; the natural one keeps its width.
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    auto* full = new BriselButton(title, QStringLiteral("plus"), BriselButton::ButtonStyle::accent, true);
    auto* natural = new BriselButton(title, QString(), BriselButton::ButtonStyle::destructive, false);
    column->addWidget(full);
    column->addWidget(natural, 0, Qt::AlignLeft);
    host.resize(400, 200);
    host.show();
    column->activate();
    EXPECT_EQ(full->width(), 400);
    EXPECT_EQ(natural->width(), natural->sizeHint().width());

    // Fills per style; the primary fill follows the appearance, its text stays white.
    EXPECT_EQ(BriselButton::backgroundColor(BriselButton::ButtonStyle::accent, Theme::lightPalette()), Color::briselAccent());
    EXPECT_EQ(BriselButton::backgroundColor(BriselButton::ButtonStyle::destructive, Theme::darkPalette()), Color::briselError());
    EXPECT_EQ(BriselButton::backgroundColor(BriselButton::ButtonStyle::primary, Theme::darkPalette()), Color::briselPrimary(true));
    EXPECT_EQ(BriselButton::backgroundColor(BriselButton::ButtonStyle::secondary, Theme::lightPalette()),
        Theme::color(Theme::Role::controlBackground, Theme::lightPalette()));
    EXPECT_EQ(withIcon.foregroundColor(), QColor(Qt::white));
    EXPECT_EQ(plain.foregroundColor(), Theme::color(Theme::Role::label, plain.palette()));

    // A squeezed title stays on one line: same height, narrower than natural.
    natural->setTitle(QStringLiteral("Ein sehr langer Titel, der nicht in die Zeile passt"));
    natural->resize(120, natural->sizeHint().height());
    EXPECT_LT(natural->minimumSizeHint().width(), natural->sizeHint().width());
    EXPECT_FALSE(render(natural).isNull());

    int clicks = 0;
    BriselButton counting(title, QString(), BriselButton::ButtonStyle::primary, false, [&] { ++clicks; });
    counting.click();
    counting.setEnabled(false);
    counting.click();
    EXPECT_EQ(clicks, 1);
}

TEST(KitWidgetsTest, BriselIconButtonIsAlways32Square)
{
    for (const char* name : {"trash", "person.crop.circle.fill.badge.checkmark", "no.such.symbol"}) {
        QWidget host;
        auto* button = new BriselIconButton(QString::fromUtf8(name));
        hostIn(host, button, 300);
        EXPECT_EQ(button->size(), QSize(32, 32)) << name;
    }
}

TEST(KitWidgetsTest, BadgeAndPillGeometry)
{
    const QFontMetrics badgeFm(Theme::font(11, QFont::DemiBold));
    BriselBadge badge(QStringLiteral("Fertig"), Color::briselError());
    EXPECT_EQ(badge.sizeHint(), QSize(advance(Theme::font(11, QFont::DemiBold), QStringLiteral("Fertig")) + 16, badgeFm.height() + 8));
    // Red text on the same red at 10 %.
    QImage image(badge.sizeHint(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    badge.resize(badge.sizeHint());
    badge.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor fill = image.pixelColor(image.width() / 2, 1);
    EXPECT_NEAR(fill.alphaF(), 0.1, 0.01);
    EXPECT_NEAR(fill.red(), 239, 12);
    EXPECT_LT(fill.green(), 100);

    const QFontMetrics fm(Theme::font(13));
    BriselPill empty(QString(), QString(), BriselPill::Variant::metadata, false);
    EXPECT_EQ(empty.sizeHint(), QSize(20, 10));
    BriselPill iconOnly(QString(), QStringLiteral("person.2"), BriselPill::Variant::metadata, false);
    EXPECT_EQ(iconOnly.sizeHint(), QSize(11 + 20, 11 + 10));
    BriselPill full(QStringLiteral("Acme"), QStringLiteral("building.2"), BriselPill::Variant::action, true);
    EXPECT_EQ(full.sizeHint(), QSize(20 + 11 + 5 + advance(Theme::font(13), QStringLiteral("Acme")) + 5 + 8, fm.height() + 10));
    EXPECT_EQ(full.foregroundColor(), Color::briselPrimary(full.palette()));
    EXPECT_NEAR(full.borderColor().alphaF(), 0.5, 0.01);
    EXPECT_EQ(BriselPill(QStringLiteral("x"), QString(), BriselPill::Variant::metadata, false).borderColor().alpha(), 0);

    // A long text in a narrow row is shortened; the chip keeps one line's height.
    QWidget host;
    auto* longPill = new BriselPill(QStringLiteral("Eine sehr lange Firmenbezeichnung GmbH & Co. KG"), QString(),
        BriselPill::Variant::metadata, true);
    auto* row = new QHBoxLayout(&host);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(longPill);
    host.resize(120, 60);
    host.show();
    row->activate();
    EXPECT_LE(longPill->width(), 120);
    EXPECT_EQ(longPill->height(), fm.height() + 10);
    // Resting on it shows the whole text, as written; a text shown whole needs no tooltip.
    const auto restOn = [](QWidget* w) {
        QHelpEvent help(QEvent::ToolTip, w->rect().center(), w->mapToGlobal(w->rect().center()));
        QApplication::sendEvent(w, &help);
        // A widget with no tooltip to show leaves the event to its parent.
        return help.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(restOn(longPill), longPill->text());
    host.resize(longPill->sizeHint().width() + 40, 60);
    row->activate();
    EXPECT_EQ(restOn(longPill), QString());
    QToolTip::hideText();
}

TEST(KitWidgetsTest, CardSectionHeaderAndEmptyState)
{
    // The card adds no padding: the content fills it edge to edge.
    QWidget host;
    auto* content = new QLabel(QStringLiteral("Inhalt"));
    content->setMinimumSize(200, 80);
    auto* card = new BriselCard(content);
    hostIn(host, card, 300);
    EXPECT_EQ(content->mapTo(card, QPoint(0, 0)), QPoint(0, 0));
    EXPECT_EQ(content->size(), card->size());

    // Opaque content touching the edges is rounded off at the corners, showing
    // what lies behind the card.
    QWidget window;
    window.setPalette(Theme::lightPalette());
    auto* opaque = new QWidget();
    opaque->setFixedSize(120, 60);
    opaque->setAutoFillBackground(true);
    QPalette yellow = opaque->palette();
    yellow.setColor(QPalette::Window, Color::briselAccent());
    opaque->setPalette(yellow);
    auto* edgeCard = new BriselCard(opaque);
    auto* place = new QVBoxLayout(&window);
    place->setContentsMargins(20, 20, 20, 20);
    place->addWidget(edgeCard, 0, Qt::AlignLeft | Qt::AlignTop);
    window.resize(200, 120);
    window.show();
    place->activate();
    const QImage shot = window.grab().toImage();
    const QPoint origin = edgeCard->pos();
    EXPECT_EQ(shot.pixelColor(origin + QPoint(1, 1)), Theme::lightPalette().color(QPalette::Window));
    EXPECT_EQ(shot.pixelColor(origin + QPoint(60, 30)), Color::briselAccent());
    EXPECT_EQ(shot.pixelColor(origin + QPoint(60, 1)), Color::briselAccent());

    // Without a symbol the title starts right after the 16 px padding.
    BriselSectionHeader bare(QStringLiteral("Teilnehmer"));
    bare.show();
    EXPECT_EQ(bare.titleLabel()->x(), 16);
    EXPECT_EQ(bare.symbol(), nullptr);
    BriselSectionHeader withIcon(QStringLiteral("Teilnehmer"), QStringLiteral("person.2"));
    withIcon.show();
    EXPECT_EQ(withIcon.symbol()->geometry().topLeft().x(), 16);
    EXPECT_EQ(withIcon.titleLabel()->x(), 16 + 12 + 6);
    EXPECT_EQ(withIcon.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(withIcon.titleLabel()->textColor(), Theme::color(Theme::Role::secondaryLabel, withIcon.palette()));

    // The empty state fills a large pane and centres its content both ways.
    QWidget pane;
    auto* empty = new BriselEmptyState(QStringLiteral("doc.text"), QStringLiteral("Keine Transkripte"),
        QStringLiteral("Erste Zeile\nZweite, längere Zeile"));
    fillHost(pane, empty, 800, 600);
    EXPECT_EQ(empty->size(), QSize(800, 600));
    const QRect symbol = empty->symbol()->geometry();
    EXPECT_EQ(symbol.size(), QSize(48, 48));
    EXPECT_NEAR(symbol.center().x(), 400, 1);
    const int top = symbol.top();
    const int bottom = empty->messageLabel()->geometry().bottom();
    EXPECT_NEAR(top, 600 - bottom, 2);
    EXPECT_EQ(empty->messageLabel()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(empty->titleLabel()->geometry().top() - symbol.bottom() - 1, 16);
    EXPECT_EQ(empty->messageLabel()->geometry().top() - empty->titleLabel()->geometry().bottom() - 1, 4);
    EXPECT_TRUE(empty->autoFillBackground());
    // The message lines wrap at the pane's width, not at a guessed one.
    EXPECT_GT(empty->messageLabel()->width(), 700);
    EXPECT_GE(empty->messageLabel()->height(), empty->messageLabel()->heightForWidth(empty->messageLabel()->width()));

    // A long message wraps at the width of the pane and keeps all its lines.
    QWidget narrow;
    auto* wrapping = new BriselEmptyState(QStringLiteral("doc.text"), QStringLiteral("Keine Transkripte"),
        QStringLiteral("Nimm ein Meeting auf oder importiere eine Audiodatei, dann erscheint es hier.\nZweite Zeile."));
    fillHost(narrow, wrapping, 300, 500);
    KitLabel* message = wrapping->messageLabel();
    EXPECT_GT(message->width(), 200);
    EXPECT_GE(message->height(), message->heightForWidth(message->width()));
    EXPECT_GE(message->height(), 3 * QFontMetrics(message->font()).lineSpacing());
}

namespace {
// Counts the paints a widget receives.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};
}

// A figure that changes inside a card repaints alone. A shadow drawn as the
// card's graphics effect drew the whole card again and blurred it at every
// change, which held the window for a large part of a second on a busy
// machine; the shadow stays all the same.
TEST(KitWidgetsTest, ACardRepaintsOnlyWhatChangedInsideAndKeepsItsShadow)
{
    QWidget window;
    window.setPalette(Theme::lightPalette());
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    auto* figure = new QLabel(QStringLiteral("12 Meetings"));
    figure->setFixedSize(160, 20);
    auto* caption = new QLabel(QStringLiteral("Diese Woche"));
    caption->setFixedSize(160, 20);
    column->addWidget(figure);
    column->addWidget(caption);
    auto* card = new BriselCard(content);
    auto* place = new QVBoxLayout(&window);
    place->setContentsMargins(40, 40, 40, 40);
    place->addWidget(card, 0, Qt::AlignLeft | Qt::AlignTop);
    window.resize(320, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();

    PaintCount captionPaints(caption);
    PaintCount figurePaints(figure);
    figure->setText(QStringLiteral("13 Meetings"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return figurePaints.paints > 0; }, 2000));
    QApplication::processEvents();
    EXPECT_EQ(captionPaints.paints, 0) << "the card was drawn whole for a change of one figure";

    // The shadow is the one the drop shadow effect casts under an opaque
    // panel of the card's size, pixel for pixel.
    QWidget reference;
    reference.setPalette(Theme::lightPalette());
    auto* panel = new QWidget(&reference);
    panel->setAutoFillBackground(true);
    panel->setGeometry(card->geometry());
    auto* effect = new QGraphicsDropShadowEffect(panel);
    effect->setColor(Theme::withOpacity(Qt::black, 0.08));
    effect->setBlurRadius(16);
    effect->setOffset(0, 2);
    panel->setGraphicsEffect(effect);
    reference.resize(window.size());
    reference.show();
    const QImage expected = reference.grab().toImage();
    const QImage shot = window.grab().toImage();
    ASSERT_EQ(shot.size(), expected.size());
    const QRect cardArea = card->geometry();
    int worst = 0;
    for (int y = cardArea.top() - 24; y <= cardArea.bottom() + 24; ++y)
        for (int x = cardArea.left() - 24; x <= cardArea.right() + 24; ++x) {
            if (cardArea.contains(x, y))
                continue;
            const QColor a = shot.pixelColor(x, y);
            const QColor b = expected.pixelColor(x, y);
            worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
        }
    EXPECT_LE(worst, 1);
    const QColor background = Theme::lightPalette().color(QPalette::Window);
    EXPECT_LT(shot.pixelColor(cardArea.center().x(), cardArea.bottom() + 4).lightness(), background.lightness()) << "no shadow at all";
}

TEST(KitWidgetsTest, CloseButtonAndSheetHeaderGeometry)
{
    BriselCloseButton close;
    EXPECT_EQ(close.sizeHint(), QSize(24, 24));
    EXPECT_EQ(close.minimumSize(), QSize(24, 24));
    EXPECT_EQ(close.maximumSize(), QSize(24, 24));
    EXPECT_EQ(close.toolTip(), localized("Schließen (Esc)"));

    // A long title pushes against the button; the button keeps 24 × 24 at the right end.
    QWidget host;
    auto* header = new BriselSheetHeader(QString(200, QLatin1Char('W')));
    fillHost(host, header, 360, 100);
    const QRect button = header->closeButton()->geometry();
    EXPECT_EQ(button.size(), QSize(24, 24));
    EXPECT_EQ(button.right(), 360 - 20 - 1);
    EXPECT_EQ(header->titleLabel()->x(), 20);
    EXPECT_LE(header->titleLabel()->geometry().right(), button.left());
    EXPECT_EQ(header->height(), 16 + qMax(24, header->titleLabel()->sizeHint().height()) + 12);
}

TEST(KitWidgetsTest, CloseButtonTooltipInEnglish)
{
    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    BriselCloseButton close;
    EXPECT_EQ(close.toolTip(), localized("Schließen (Esc)"));
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
    EXPECT_EQ(close.toolTip(), QStringLiteral("Schließen (Esc)"));
}

TEST(KitWidgetsTest, GoogleButtonWidthAndVariants)
{
    QWidget host;
    auto* google = new GoogleSignInButton(QStringLiteral("Mit Google anmelden"));
    QVBoxLayout* column = fillHost(host, google, 500, 100);
    EXPECT_EQ(google->width(), 280);
    host.resize(240, 100);
    column->activate();
    EXPECT_EQ(google->width(), 240);
    const QFontMetrics fm(Theme::font(14, QFont::Medium));
    EXPECT_EQ(google->height(), qMax(18, fm.height()) + 20);

    google->setPalette(Theme::lightPalette());
    EXPECT_EQ(google->fillColor(), QColor(Qt::white));
    EXPECT_EQ(google->titleColor(), QColor(31, 31, 31));
    EXPECT_EQ(google->borderColor(), QColor(116, 119, 117));
    google->setPalette(Theme::darkPalette());
    EXPECT_EQ(google->fillColor(), QColor(19, 19, 20));
    EXPECT_EQ(google->titleColor(), QColor(227, 227, 227));
    EXPECT_EQ(google->borderColor(), QColor(142, 145, 143));

    // The G is drawn in its four colours.
    QImage logo(36, 36, QImage::Format_ARGB32_Premultiplied);
    logo.fill(Qt::white);
    QPainter p(&logo);
    GoogleSignInButton::paintLogo(&p, QRectF(0, 0, 36, 36));
    p.end();
    EXPECT_EQ(logo.pixelColor(18, 2), QColor(234, 67, 53)); // top: red
    EXPECT_EQ(logo.pixelColor(2, 18), QColor(251, 188, 5)); // left: yellow
    EXPECT_EQ(logo.pixelColor(18, 33), QColor(52, 168, 83)); // bottom: green
    EXPECT_EQ(logo.pixelColor(28, 18), QColor(66, 133, 244)); // bar: blue
}

TEST(KitWidgetsTest, SegmentedPickerStretchesAndCanShowNoChoice)
{
    QWidget host;
    auto* picker = new SegmentedPicker({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    picker->setPreferredWidth(300);
    auto* row = new QHBoxLayout(&host);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(picker);
    host.resize(400, 100);
    host.show();
    row->activate();
    EXPECT_EQ(picker->width(), 300);
    QSignalSpy activated(picker, &SegmentedPicker::activated);

    // Each segment got a third of the room: a click left of the middle of the
    // first third chooses the first, not the segment its title alone would reach.
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(80, 13));
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(150, 13));
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(220, 13));
    ASSERT_EQ(activated.size(), 3);
    EXPECT_EQ(activated[0].at(0).toInt(), 0);
    EXPECT_EQ(activated[1].at(0).toInt(), 1);
    EXPECT_EQ(activated[2].at(0).toInt(), 2);

    // A stored value none of the segments stands for: none chosen, and the
    // keyboard starts again from the first.
    picker->setCurrentIndex(-1);
    EXPECT_EQ(picker->currentIndex(), -1);
    QTest::keyClick(picker, Qt::Key_Right);
    EXPECT_EQ(picker->currentIndex(), 0);

    // Titles wider than the width asked for keep their room.
    auto* wide = new SegmentedPicker({QStringLiteral("Automatisch erkennen"), QStringLiteral("Deutsch")});
    wide->setPreferredWidth(40);
    EXPECT_EQ(wide->maximumWidth(), wide->sizeHint().width());
    delete wide;
}

// The main window's menu bar is made before the window shows. The image
// format plugins (each with the libraries it brings) are a cost of the first
// picture read from a file, which the start never needs.
TEST(KitWidgetsTest, AMenuBarLoadsNoImageFormatPlugin)
{
    const auto imageFormatPluginLoaded = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
    };
    Theme::shared().install();
    if (imageFormatPluginLoaded())
        GTEST_SKIP() << "an earlier case of this program has loaded them";
    QMainWindow window;
    QMenuBar* bar = window.menuBar();
    bar->addMenu(QStringLiteral("Halvora"));
    EXPECT_FALSE(imageFormatPluginLoaded());
    EXPECT_FALSE(bar->style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(16, 16).isNull())
        << "the bar's overflow button still has its symbol";
}

// The keyboard's ring shows round each kind of control in both appearances
// and both languages: a filled primary button (whose fill is the ring's own
// blue), a secondary one, a detail tab chosen and not, a symbol and a plain
// push button. The pictures go to screens/ for a look by eye.
TEST(KitWidgetsTest, TheKeyboardRingShowsRoundEveryKindOfControl)
{
    for (const char* control : {"primary", "secondary", "tabChosen", "tab", "symbol", "push"}) {
        const auto make = [] {
            auto* screen = new QWidget();
            auto* row = new QHBoxLayout(screen);
            row->setContentsMargins(16, 16, 16, 16);
            row->setSpacing(12);
            auto* primary = new BriselButton(localized("Speichern"), QStringLiteral("checkmark"), BriselButton::ButtonStyle::primary, false);
            primary->setObjectName(QStringLiteral("primary"));
            auto* secondary = new BriselButton(localized("Abbrechen"), QString(), BriselButton::ButtonStyle::secondary, false);
            secondary->setObjectName(QStringLiteral("secondary"));
            auto* chosen = new DetailTabButton(DetailTab::transcript);
            chosen->setObjectName(QStringLiteral("tabChosen"));
            chosen->setSelected(true);
            auto* tab = new DetailTabButton(DetailTab::analysis);
            tab->setObjectName(QStringLiteral("tab"));
            auto* symbol = new SymbolButton(QStringLiteral("plus.circle.fill"), 20, Color::briselPrimaryIn);
            symbol->setObjectName(QStringLiteral("symbol"));
            // A plain push button, as a message box and the company page have them.
            auto* push = new QPushButton(localized("Auswählen…"));
            push->setObjectName(QStringLiteral("push"));
            for (QWidget* w : std::initializer_list<QWidget*> {primary, secondary, chosen, tab, symbol, push})
                row->addWidget(w, 0, Qt::AlignVCenter);
            row->addStretch(1);
            return screen;
        };
        const auto ringed = [control](QWidget& screen) -> QWidget* {
            auto* target = screen.findChild<QWidget*>(QLatin1String(control));
            const QImage plain = target->grab().toImage();
            screen.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&screen));
            // As the Tab key leaves it: the ring marks a keyboard user's focus only.
            screen.setAttribute(Qt::WA_KeyboardFocusChange);
            target->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            const QImage withRing = target->grab().toImage();
            // The ring runs all round the control: at least half its
            // perimeter's length of pixels changes.
            int changed = 0;
            for (int y = 0; y < plain.height(); ++y)
                for (int x = 0; x < plain.width(); ++x)
                    changed += plain.pixel(x, y) != withRing.pixel(x, y);
            EXPECT_GT(changed, plain.width() + plain.height()) << control << " " << Theme::shared().colorScheme().toStdString();
            return &screen;
        };
        const ScreenShots::Checked shots = ScreenShots::renderChecked(QStringLiteral("focus-ring-") + QLatin1String(control), make, QSize(), ringed);
        EXPECT_TRUE(shots.clipped.isEmpty()) << shots.clipped.join(QLatin1Char('\n')).toStdString();
    }
}

// A wrapping label keeps the heights it has worked out; every change of what
// it shows must still give the height a fresh label gives.
TEST(KitWidgetsTest, AWrappingLabelsHeightFollowsEveryChangeOfWhatItShows)
{
    const QString text = QStringLiteral("Grüße aus Köln: die Übersicht der Besprechungen mit Frau Müller und Herrn Weiß");
    struct Change {
        const char* what;
        std::function<void(QLabel&)> apply;
    };
    const std::vector<Change> changes {
        {"text", [](QLabel& l) { l.setText(l.text() + QStringLiteral(" und noch viel mehr, das umbrechen muss")); }},
        {"font", [](QLabel& l) { l.setFont(Theme::font(22, QFont::Bold)); }},
        {"margin", [](QLabel& l) { l.setMargin(9); }},
        {"indent", [](QLabel& l) { l.setIndent(40); }},
        {"contents margins", [](QLabel& l) { l.setContentsMargins(30, 7, 30, 7); }},
        {"frame", [](QLabel& l) { l.setFrameStyle(QFrame::Box | QFrame::Plain); l.setLineWidth(6); }},
        {"word wrap", [](QLabel& l) { l.setWordWrap(false); }},
        {"minimum width", [](QLabel& l) { l.setMinimumWidth(400); }},
        {"minimum height", [](QLabel& l) { l.setMinimumHeight(300); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        KitLabel kit(text);
        QLabel plain(text);
        plain.setTextFormat(Qt::PlainText);
        for (QLabel* l : {static_cast<QLabel*>(&kit), &plain}) {
            l->setFont(Theme::font(13));
            l->setWordWrap(true);
        }
        for (int width : {120, 180, 260, 120})
            ASSERT_EQ(kit.heightForWidth(width), plain.heightForWidth(width)) << width;
        change.apply(kit);
        change.apply(plain);
        for (int width : {120, 180, 260})
            EXPECT_EQ(kit.heightForWidth(width), plain.heightForWidth(width)) << width;
    }
}
