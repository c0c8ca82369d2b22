#include "views/shared/KitStyle.h"

#include "views/shared/BriselButton.h"
#include "views/shared/Color.h"
#include "views/shared/PageScrollFocus.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QGuiApplication>
#include <QPainter>
#include <QScrollArea>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

KitStyle::KitStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

namespace {
// The window colour moved towards the text's ink (white in the dark
// appearance, black in the light one) by `amount`.
QColor towardsInk(const QPalette& palette, qreal amount)
{
    const QColor window = palette.color(QPalette::Window);
    const QColor ink = Theme::isDark(palette) ? QColor(255, 255, 255) : QColor(0, 0, 0);
    return QColor::fromRgbF(window.redF() + (ink.redF() - window.redF()) * amount,
        window.greenF() + (ink.greenF() - window.greenF()) * amount, window.blueF() + (ink.blueF() - window.blueF()) * amount);
}
}

QColor KitStyle::outlineColor(const QPalette& palette)
{
    // Opaque, mixed from the window colour: the same outline over a field's
    // white or dark base and over the window around it.
    return towardsInk(palette, Theme::isDark(palette) ? 0.32 : 0.38);
}

QColor KitStyle::scrollHandleColor(const QPalette& palette, bool active)
{
    // At least 3:1 against the window colour the track takes.
    return towardsInk(palette, active ? 0.52 : 0.42);
}

void KitStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    switch (element) {
    case PE_FrameLineEdit:
    case PE_IndicatorCheckBox:
    case PE_IndicatorRadioButton:
    case PE_Frame: {
        // A combo box's list draws its menu panel here, from the window colour.
        if (widget && widget->inherits("QComboBoxPrivateContainer"))
            break;
        // In these Fusion takes its outline, and nothing else, from the window
        // colour darkened by 140 %: a window colour that darkens to ours gives
        // our outline with Fusion's own shapes.
        // The copy keeps the option's own type: Fusion reads the button's and
        // the frame's fields, and the options have no virtual destructor.
        const auto drawOutlined = [&](auto copy) {
            copy.palette.setColor(QPalette::Window, outlineColor(option->palette).lighter(140));
            QProxyStyle::drawPrimitive(element, &copy, painter, widget);
        };
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option))
            return drawOutlined(QStyleOptionButton(*button));
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option))
            return drawOutlined(QStyleOptionFrame(*frame));
        return drawOutlined(QStyleOption(*option));
    }
    case PE_FrameTabWidget:
        // The tabs' page frame, in the same colour as the tabs above.
        if (Theme::isDark(option->palette)) {
            if (const auto* frame = qstyleoption_cast<const QStyleOptionTabWidgetFrame*>(option)) {
                QStyleOptionTabWidgetFrame framed(*frame);
                framed.palette.setColor(QPalette::Button, option->palette.color(QPalette::Window));
                return QProxyStyle::drawPrimitive(element, &framed, painter, widget);
            }
        }
        break;
    case PE_PanelButtonCommand:
        // A plain push button in the dark appearance: Fusion's grey, lighter
        // than every field and kit button around it, becomes the kit's
        // secondary look, the field's colour with the fields' outline.
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option); button && Theme::isDark(option->palette)) {
            // Drawn as the kit's secondary button: rounded, the control
            // colour with the separator's outline; Fusion's square frame on
            // the field's colour read as another desktop's beside it. The
            // default button keeps its mark in the kit's primary colour.
            const QRectF bounds = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
            QColor fill = BriselButton::backgroundColor(BriselButton::ButtonStyle::secondary, option->palette);
            if (option->state & (State_Sunken | State_On))
                fill = fill.lighter(130);
            else if (option->state & State_MouseOver)
                fill = fill.lighter(115);
            const bool isDefault = button->features & QStyleOptionButton::DefaultButton;
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setBrush(fill);
            painter->setPen(QPen(isDefault ? Color::briselPrimary(option->palette) : Theme::color(Theme::Role::separator, option->palette), 1));
            painter->drawRoundedRect(bounds, 6, 6);
            // Fusion marks the keyboard's button in the panel it draws; the
            // kit's panel in place of it marks it as the kit's buttons do.
            if ((option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange)) {
                painter->setBrush(Qt::NoBrush);
                painter->setPen(QPen(option->palette.color(QPalette::Highlight), 2.0));
                painter->drawRoundedRect(QRectF(option->rect).adjusted(1, 1, -1, -1), 5, 5);
                painter->setPen(QPen(option->palette.color(QPalette::Base), 1.5));
                painter->drawRoundedRect(QRectF(option->rect).adjusted(2.75, 2.75, -2.75, -2.75), 3.25, 3.25);
            }
            painter->restore();
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void KitStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    // Fusion draws tabs from the button grey, lighter than the dark window
    // and every kit surface on it; from the window's colour they belong to it.
    if (element == CE_TabBarTabShape && Theme::isDark(option->palette)) {
        if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option)) {
            QStyleOptionTab copy(*tab);
            copy.palette.setColor(QPalette::Button, option->palette.color(QPalette::Window));
            return QProxyStyle::drawControl(element, &copy, painter, widget);
        }
    }
    if (element == CE_ShapedFrame) {
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
            frame && (frame->frameShape == QFrame::HLine || frame->frameShape == QFrame::VLine)) {
            // A divider, however its shadow was set: one line in the separator
            // colour, which follows the appearance.
            const QRect r = frame->rect;
            painter->save();
            painter->setPen(Qt::NoPen);
            painter->setBrush(Theme::color(Theme::Role::separator, frame->palette));
            if (frame->frameShape == QFrame::HLine)
                painter->drawRect(QRect(r.left(), r.center().y(), r.width(), 1));
            else
                painter->drawRect(QRect(r.center().x(), r.top(), 1, r.height()));
            painter->restore();
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void KitStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    // Fusion draws the scroll bar's track and handle from one button grey,
    // about 1.1:1 apart in the dark appearance: the handle all but vanishes.
    // There the track takes the window's colour and the handle a light grey.
    if (control == CC_ScrollBar && Theme::isDark(option->palette)) {
        if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            QStyleOptionSlider copy(*bar);
            const QColor track = option->palette.color(QPalette::Window);
            painter->fillRect(subControlRect(control, &copy, SC_ScrollBarGroove, widget), track);
            copy.palette.setColor(QPalette::Button, track);
            copy.subControls &= ~(SC_ScrollBarGroove | SC_ScrollBarSlider);
            QProxyStyle::drawComplexControl(control, &copy, painter, widget);
            if (bar->subControls & SC_ScrollBarSlider) {
                const bool active = bar->activeSubControls & SC_ScrollBarSlider;
                const QRectF handle = QRectF(subControlRect(control, bar, SC_ScrollBarSlider, widget)).adjusted(2, 2, -2, -2);
                const qreal radius = std::min(handle.width(), handle.height()) / 2;
                painter->save();
                painter->setRenderHint(QPainter::Antialiasing);
                painter->setPen(Qt::NoPen);
                painter->setBrush(scrollHandleColor(option->palette, active));
                painter->drawRoundedRect(handle, radius, radius);
                painter->restore();
            }
            return;
        }
    }
    // Fusion fills the arrow buttons from the button colour, a grey that
    // stands out as a foreign patch on a dark field; on the field's own
    // colour the arrows read as part of it, drawn in the text colour.
    if ((control == CC_SpinBox || control == CC_ComboBox) && Theme::isDark(option->palette)) {
        const auto drawOnField = [&](auto copy) {
            copy.palette.setColor(QPalette::Button, copy.palette.color(QPalette::Base));
            QProxyStyle::drawComplexControl(control, &copy, painter, widget);
        };
        if (const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option))
            return drawOnField(QStyleOptionSpinBox(*spin));
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option))
            return drawOnField(QStyleOptionComboBox(*combo));
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QIcon KitStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    if (icon == SP_LineEditClearButton) {
        // The bundled symbol, drawn from its SVG: the style's own icon is
        // looked up in the icon theme and read through every image format
        // plugin, which the first search field of a run waits for (seconds
        // while the disk is busy).
        const QPalette palette = widget ? widget->palette() : option ? option->palette : QGuiApplication::palette();
        return SymbolIcon::icon(QStringLiteral("xmark.circle.fill"), Theme::color(Theme::Role::secondaryLabel, palette));
    }
    if (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton) {
        // Every menu bar asks for it as it is made, the main window's before
        // the window is shown: the style's own is a PNG, and its first
        // picture loads every image format plugin with the libraries each
        // brings (seconds on a busy machine, all before the window).
        return SymbolIcon::icon(icon == SP_ToolBarHorizontalExtensionButton ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down"));
    }
    if ((icon == SP_ArrowLeft || icon == SP_ArrowRight) && qobject_cast<const QCalendarWidget*>(widget)) {
        // The calendar's month arrows: Qt's are green pictures; the kit's
        // chevrons follow the appearance's text colour.
        return SymbolIcon::icon(icon == SP_ArrowLeft ? QStringLiteral("chevron.left") : QStringLiteral("chevron.right"));
    }
    if (icon == SP_MessageBoxWarning || icon == SP_MessageBoxCritical || icon == SP_MessageBoxInformation
        || icon == SP_MessageBoxQuestion) {
        // A standard question's symbol: Fusion's are pictures of another
        // desktop's, glaring on a dark window; the kit's symbols in its colours.
        const QPalette palette = widget ? widget->palette() : option ? option->palette : QGuiApplication::palette();
        if (icon == SP_MessageBoxWarning)
            return SymbolIcon::icon(QStringLiteral("exclamationmark.triangle.fill"), Color::briselWarning());
        if (icon == SP_MessageBoxCritical)
            return SymbolIcon::icon(QStringLiteral("xmark.circle.fill"), Color::briselError());
        return SymbolIcon::icon(icon == SP_MessageBoxInformation ? QStringLiteral("info.circle.fill") : QStringLiteral("questionmark.circle"),
            Color::briselPrimary(palette));
    }
    return QProxyStyle::standardIcon(icon, option, widget);
}

void KitStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    // A page's scroll area is a Tab stop only while its keys move the page;
    // Tab reaches the page's controls either way, and the area scrolls to
    // each. An area told to take no keyboard keeps that.
    auto* area = qobject_cast<QScrollArea*>(widget);
    if (area && area->focusPolicy() == Qt::StrongFocus)
        PageScrollFocus::follow(area);
}
