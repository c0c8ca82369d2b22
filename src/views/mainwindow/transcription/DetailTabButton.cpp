/*
 * Paints a tab's label in a colour chosen by its state and reports the pointer's coming and going
 * through hoverChanged. The button does not set its own selected or hovered flag on a click or
 * hover; its owner does so through the setters, which return early when nothing changes.
 */
#include "views/mainwindow/transcription/DetailTabButton.h"

#include "localization/LocalizationService.h"
#include "views/shared/Color.h"
#include "views/shared/KitPaint.h"
#include "views/shared/ReturnKeyClick.h"
#include "views/shared/Theme.h"

#include <QFontMetrics>
#include <QPainter>

DetailTabButton::DetailTabButton(DetailTab tab, QWidget* parent)
    : QAbstractButton(parent)
    , tab_(tab)
{
    setText(localized(DetailTabs::rawValue(tab)));
    setObjectName(QStringLiteral("detailTab.") + DetailTabs::rawValue(tab));
    setCursor(Qt::PointingHandCursor);
    // A mouse click does not take the keyboard focus with this policy; the Tab key and an explicit
    // setFocus() do.
    setFocusPolicy(Qt::TabFocus);
    ReturnKeyClick::install(this);
}

void DetailTabButton::setSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    updateGeometry();
    update();
}

void DetailTabButton::setHovered(bool hovered)
{
    if (hovered == hovered_)
        return;
    hovered_ = hovered;
    update();
}

QFont DetailTabButton::labelFont() const { return Theme::font(fontSize, selected_ ? QFont::DemiBold : QFont::Normal); }

QSize DetailTabButton::sizeHint() const
{
    // Sized for the semibold label, so selecting a tab never shifts the row.
    const QFontMetrics fm(Theme::font(fontSize, QFont::DemiBold));
    // With a label 60 wide and 16 high, the hint is 60 + 2 * 18 + 1 = 97 by 16 + 2 * 10 = 36.
    return QSize(fm.horizontalAdvance(text()) + 2 * horizontalPadding + 1, fm.height() + 2 * verticalPadding);
}

void DetailTabButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QColor c;
    // Selected wins over hovered, so the current tab keeps its colour under the pointer. The fade
    // for a pressed button is applied to whichever colour was chosen.
    if (selected_)
        c = Color::briselPrimary(palette());
    else if (hovered_)
        c = Theme::color(Theme::Role::label, palette());
    else
        c = Theme::color(Theme::Role::secondaryLabel, palette());
    if (isDown())
        c = Theme::withOpacity(c, Theme::plainButtonOpacity(isEnabled(), true));
    p.setPen(c);
    p.setFont(labelFont());
    p.drawText(rect(), Qt::AlignCenter, text());
    p.setRenderHint(QPainter::Antialiasing);
    KitPaint::keyboardFocusRing(p, *this, QRectF(rect()), 6);
}

void DetailTabButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    emit hoverChanged(true);
}

void DetailTabButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    emit hoverChanged(false);
}
