/*
 * Paints a bordered row with a symbol at the left and two lines beside it: the button's text as
 * the name, and a fixed note below. The size hints and paintEvent() build on the same paddings,
 * fonts and 2 pixel line gap, so a change to one has to be made in the others. Both fonts come
 * from the helpers here, not from the widget's own font.
 */
#include "views/shared/CreateRowButton.h"

#include "views/shared/Color.h"
#include "views/shared/KitPaint.h"
#include "views/shared/ReturnKeyClick.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kPadding = 10;
constexpr int kSymbol = 18;
constexpr int kGap = 10;
QFont nameFont() { return Theme::font(13, QFont::DemiBold); }
QFont noteFont() { return Theme::font(11); }
}

CreateRowButton::CreateRowButton(const QString& symbol, const QString& note, qreal cornerRadius, QWidget* parent)
    : QAbstractButton(parent)
    , symbol_(symbol)
    , note_(note)
    , cornerRadius_(cornerRadius)
{
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the row but a mouse click does not move the focus to it; an owner can still set
    // another policy.
    setFocusPolicy(Qt::TabFocus);
    ReturnKeyClick::install(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CreateRowButton::setName(const QString& name)
{
    setText(name);
    updateGeometry();
    update();
}

QSize CreateRowButton::sizeHint() const
{
    const QFontMetrics n(nameFont()), s(noteFont());
    const int w = std::max(n.horizontalAdvance(text()), s.horizontalAdvance(note_));
    // The extra pixel is spare room for the wider line. If that line is 100 wide, the hint is 20 +
    // 18 + 10 + 100 + 1 = 149, and paintEvent() gets 149 - 38 - 10 = 101 for it.
    return QSize(2 * kPadding + kSymbol + kGap + w + 1, 2 * kPadding + n.height() + 2 + s.height());
}

QSize CreateRowButton::minimumSizeHint() const
{
    const QFontMetrics n(nameFont()), s(noteFont());
    // Leaves 40 pixels for the lines, 88 in all, whatever their length; longer ones are shortened
    // when painted.
    return QSize(2 * kPadding + kSymbol + kGap + 40, 2 * kPadding + n.height() + 2 + s.height());
}

void CreateRowButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(Theme::plainButtonOpacity(isEnabled(), isDown()));
    const QRectF r = QRectF(rect());
    QPainterPath path;
    path.addRoundedRect(r, cornerRadius_, cornerRadius_);
    p.fillPath(path, Theme::color(Theme::Role::controlBackground, palette()));
    KitPaint::innerOutline(p, r, cornerRadius_, Theme::color(Theme::Role::separator, palette()));
    KitPaint::keyboardFocusRing(p, *this, r, cornerRadius_);
    SymbolIcon::paint(&p, QRectF(kPadding, (height() - kSymbol) / 2.0, kSymbol, kSymbol), symbol_, Color::briselPrimary(palette()));
    const QFontMetrics n(nameFont()), s(noteFont());
    const int x = kPadding + kSymbol + kGap;
    const int w = width() - x - kPadding;
    // Centres both lines and their gap as one block, so they stay together if the row is taller
    // than its hint.
    const int top = (height() - (n.height() + 2 + s.height())) / 2;
    p.setFont(nameFont());
    p.setPen(Theme::color(Theme::Role::label, palette()));
    p.drawText(QRect(x, top, w, n.height()), Qt::AlignLeft | Qt::AlignVCenter, KitPaint::fittedText(text(), nameFont(), w));
    p.setFont(noteFont());
    p.setPen(Theme::color(Theme::Role::secondaryLabel, palette()));
    p.drawText(QRect(x, top + n.height() + 2, w, s.height()), Qt::AlignLeft | Qt::AlignVCenter, KitPaint::fittedText(note_, noteFont(), w));
}
