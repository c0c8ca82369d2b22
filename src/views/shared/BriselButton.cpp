#include "views/shared/BriselButton.h"

#include "views/shared/Color.h"
#include "views/shared/KitPaint.h"
#include "views/shared/ReturnKeyClick.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>
#include <QtMath>

BriselButton::BriselButton(const QString& title, const QString& icon, ButtonStyle style, bool fullWidth,
    std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , icon_(icon)
    , style_(style)
    , fullWidth_(fullWidth)
{
    setText(title);
    setFont(Theme::font(fontSize, QFont::Medium));
    setFocusPolicy(Qt::TabFocus);
    ReturnKeyClick::install(this);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    updatePolicy();
}

void BriselButton::setTitle(const QString& title)
{
    setText(title);
    updateGeometry();
    update();
}

void BriselButton::setIconName(const QString& icon)
{
    icon_ = icon;
    updateGeometry();
    update();
}

void BriselButton::setButtonStyle(ButtonStyle style)
{
    style_ = style;
    update();
}

void BriselButton::setFullWidth(bool fullWidth)
{
    fullWidth_ = fullWidth;
    updatePolicy();
}

void BriselButton::updatePolicy()
{
    // Without fullWidth the button keeps its natural width but may be squeezed
    // (the title is then shortened); with it, it takes all the width offered.
    setSizePolicy(fullWidth_ ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
    updateGeometry();
}

QColor BriselButton::backgroundColor(ButtonStyle style, const QPalette& palette)
{
    switch (style) {
    case ButtonStyle::primary:
        return Color::briselPrimary(palette);
    case ButtonStyle::secondary:
        return Theme::color(Theme::Role::controlBackground, palette);
    case ButtonStyle::accent:
        return Color::briselAccent();
    case ButtonStyle::destructive:
        return Color::briselError();
    }
    return {};
}

QColor BriselButton::foregroundColor() const
{
    if (style_ == ButtonStyle::primary || style_ == ButtonStyle::destructive)
        return Qt::white;
    return Theme::color(Theme::Role::label, palette());
}

int BriselButton::iconWidth() const
{
    return icon_.isEmpty() ? 0 : fontSize + iconGap;
}

QSize BriselButton::sizeHint() const
{
    const QFontMetrics fm(font());
    const int content = iconWidth() + qCeil(QFontMetricsF(font()).horizontalAdvance(text()));
    const int height = qMax(fm.height(), fontSize) + 2 * verticalPadding;
    return QSize(content + 2 * horizontalPadding, height);
}

QSize BriselButton::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    const int content = iconWidth() + qMin(fm.horizontalAdvance(text()), fm.horizontalAdvance(QStringLiteral("\u2026")));
    return QSize(content + 2 * horizontalPadding, sizeHint().height());
}

void BriselButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(Theme::plainButtonOpacity(isEnabled(), isDown()));

    const QRectF bounds = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
    p.fillPath(shape, backgroundColor(style_, palette()));
    if (style_ == ButtonStyle::secondary) {
        KitPaint::innerOutline(p, bounds, cornerRadius, Theme::color(Theme::Role::separator, palette()));
    }
    KitPaint::keyboardFocusRing(p, *this, bounds, cornerRadius);

    // Symbol and title centred as one row inside the padding; the title is
    // shortened when the row does not fit.
    const QFontMetrics fm(font());
    const QRect inner = rect().adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    const int available = qMax(0, inner.width() - iconWidth());
    const QString title = KitPaint::fittedText(text(), font(), available);
    const int rowWidth = iconWidth() + fm.horizontalAdvance(title);
    int x = inner.left() + qMax(0, (inner.width() - rowWidth) / 2);
    const QColor fg = foregroundColor();
    if (!icon_.isEmpty()) {
        const QRectF iconRect(x, inner.center().y() + 1 - fontSize / 2.0, fontSize, fontSize);
        SymbolIcon::paint(&p, iconRect, icon_, fg);
        x += iconWidth();
    }
    p.setPen(fg);
    p.setFont(font());
    p.drawText(QRect(x, inner.top(), inner.right() - x + 1, inner.height()), Qt::AlignVCenter | Qt::AlignLeft, title);
}

void BriselButton::mousePressEvent(QMouseEvent* event)
{
    lastPressAt_ = event->timestamp();
    QAbstractButton::mousePressEvent(event);
}

void BriselButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt hands a widget the second press of a double-click as this event
    // alone, and by default it presses the button. When the first press went
    // to another widget, this button took that one's place meanwhile (as
    // "Abbrechen" takes the place of "Erneut versuchen"): the click was meant
    // for the other one.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    if (!lastPressAt_ || event->timestamp() - *lastPressAt_ > quint64(interval))
        return event->accept();
    QAbstractButton::mouseDoubleClickEvent(event);
}
