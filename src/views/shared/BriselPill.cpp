/*
 * Paints a one-line chip from an optional icon, the text and an optional chevron, and reports the
 * sizes a layout needs for it. Size hints, painting and the shortened-text tooltip share one sum,
 * fixedWidth(): whatever the widget has beyond it belongs to the text. The colours are worked out
 * from the variant and the current palette at each call, so nothing has to be refreshed when the
 * palette changes.
 */
#include "views/shared/BriselPill.h"

#include "views/shared/Color.h"
#include "views/shared/KitPaint.h"
#include "views/shared/ReturnKeyClick.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

BriselPill::BriselPill(const QString& text, const QString& icon, Variant variant, bool showsChevron, QWidget* parent)
    : QAbstractButton(parent)
    , icon_(icon)
    , variant_(variant)
    , showsChevron_(showsChevron)
{
    setText(text);
    setFont(Theme::font(fontSize));
    // A pill opens what it names (a picker, a menu): by keyboard too.
    setFocusPolicy(Qt::TabFocus);
    ReturnKeyClick::install(this);
    // May shrink in width (the text is shortened), never in height.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void BriselPill::setIconName(const QString& icon)
{
    icon_ = icon;
    updateGeometry();
    update();
}

// The variant only selects colours, so a repaint is enough; the setters for icon, chevron and text
// also call updateGeometry() because they can change the size.
void BriselPill::setVariant(Variant variant)
{
    variant_ = variant;
    update();
}

void BriselPill::setShowsChevron(bool showsChevron)
{
    showsChevron_ = showsChevron;
    updateGeometry();
    update();
}

void BriselPill::setPillText(const QString& text)
{
    setText(text);
    updateGeometry();
    update();
}

QColor BriselPill::backgroundColor() const
{
    if (variant_ == Variant::action)
        return Theme::withOpacity(Color::briselPrimary(palette()), 0.1);
    return Theme::withOpacity(Theme::color(Theme::Role::separator, palette()), 0.3);
}

QColor BriselPill::foregroundColor() const
{
    if (variant_ == Variant::action)
        return Color::briselPrimary(palette());
    return Theme::color(Theme::Role::label, palette());
}

QColor BriselPill::borderColor() const
{
    if (variant_ == Variant::action)
        return Theme::withOpacity(Color::briselPrimary(palette()), 0.5);
    return Qt::transparent;
}

// Sums the symbols, the gaps and the side padding. With icon, text and chevron that is 11 + 8 + 2
// * 5 + 2 * 10 = 49; with text alone it is 20.
int BriselPill::fixedWidth() const
{
    int width = 0;
    int parts = 0;
    if (!icon_.isEmpty()) {
        width += iconSize;
        ++parts;
    }
    // The text counts as a part, for its gap, but adds no width here: callers add or subtract that
    // themselves.
    if (!text().isEmpty())
        ++parts;
    if (showsChevron_) {
        width += chevronSize;
        ++parts;
    }
    // Without the lower bound, a pill with no parts would count minus one gap and lose 5 pixels of
    // its padding.
    return width + qMax(0, parts - 1) * spacing + 2 * horizontalPadding;
}

int BriselPill::contentHeight() const
{
    int height = 0;
    if (!icon_.isEmpty())
        height = iconSize;
    if (!text().isEmpty())
        height = qMax(height, QFontMetrics(font()).height());
    if (showsChevron_)
        height = qMax(height, chevronSize);
    return height;
}

QSize BriselPill::sizeHint() const
{
    // Rounded up, so that a fractional advance does not leave the text short of room at its
    // preferred width.
    const int textWidth = text().isEmpty() ? 0 : qCeil(QFontMetricsF(font()).horizontalAdvance(text()));
    return QSize(fixedWidth() + textWidth, contentHeight() + 2 * verticalPadding);
}

QSize BriselPill::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    // The pill can shrink until only an ellipsis fits; a text narrower than the ellipsis keeps its
    // own width instead.
    const int textWidth = text().isEmpty() ? 0 : qMin(fm.horizontalAdvance(text()), fm.horizontalAdvance(QStringLiteral("\u2026")));
    return QSize(fixedWidth() + textWidth, sizeHint().height());
}

void BriselPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(Theme::plainButtonOpacity(isEnabled(), isDown()));
    const QRectF bounds(rect());
    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
    p.fillPath(shape, backgroundColor());
    KitPaint::innerOutline(p, bounds, cornerRadius, borderColor());

    const QColor fg = foregroundColor();
    const qreal centerY = bounds.center().y();
    qreal x = horizontalPadding;
    if (!icon_.isEmpty()) {
        SymbolIcon::paint(&p, QRectF(x, centerY - iconSize / 2.0, iconSize, iconSize), icon_, fg);
        x += iconSize + spacing;
    }
    if (!text().isEmpty()) {
        // Must stay the same sum as in event(), or the tooltip would no longer match what is
        // drawn.
        const int available = qMax(0, width() - fixedWidth());
        const QString shown = KitPaint::fittedText(text(), font(), available);
        p.setPen(fg);
        p.setFont(font());
        p.drawText(QRectF(x, 0, available, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
        // Advances by the room given to the text, not by the width drawn, which keeps the chevron
        // at the right padding. At width 120 with all parts, available is 71 and the chevron
        // starts at 10 + 11 + 5 + 71 + 5 = 102, ending at 110.
        x += available + spacing;
    }
    if (showsChevron_)
        SymbolIcon::paint(&p, QRectF(x, centerY - chevronSize / 2.0, chevronSize, chevronSize),
            QStringLiteral("chevron.down"), fg, SymbolWeight::semibold);
    // The focus ring is drawn at full strength, whatever opacity the enabled and pressed state
    // gave the rest.
    p.setOpacity(1);
    KitPaint::keyboardFocusRing(p, *this, bounds, cornerRadius);
}

bool BriselPill::event(QEvent* event)
{
    // A shortened text (a long topic, a long company name) can still be read
    // whole where it stands; a tooltip of the pill's own goes first.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && !text().isEmpty()) {
        const int available = qMax(0, width() - fixedWidth());
        if (KitPaint::fittedText(text(), font(), available) != text()) {
            Theme::showToolTip(static_cast<QHelpEvent*>(event)->globalPos(), text(), this, rect());
            return true;
        }
    }
    return QAbstractButton::event(event);
}
