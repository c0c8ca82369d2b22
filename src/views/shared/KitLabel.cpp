/*
 * Draws plain text in a colour worked out from the label's own palette, and takes over from QLabel
 * where text is shortened or measured. Both colour setters store a provider and run applyColor at
 * once; changeEvent runs it again after a palette change. Eliding changes painting and minimum
 * width together, while height queries go through a small ring of earlier answers.
 */
#include "views/shared/KitLabel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

KitLabel::KitLabel(const QString& text, QWidget* parent)
    : QLabel(parent)
{
    // Qualified because KitLabel deletes its own setTextFormat.
    QLabel::setTextFormat(Qt::PlainText);
    setText(text);
    setColorRole(Theme::Role::label);
}

KitLabel* KitLabel::withFont(const QString& text, qreal size, QFont::Weight weight, bool secondary)
{
    auto* l = new KitLabel(text);
    l->setFont(Theme::font(size, weight));
    if (secondary)
        l->setColorRole(Theme::Role::secondaryLabel);
    return l;
}

KitLabel* KitLabel::tinted(const QString& text, qreal size, QFont::Weight weight, ColorProvider color, QWidget* parent)
{
    auto* l = new KitLabel(text, parent);
    l->setFont(Theme::font(size, weight));
    l->setColorProvider(std::move(color));
    return l;
}

KitLabel::ColorProvider KitLabel::roleColor(Theme::Role role, qreal opacity)
{
    return [role, opacity](const QPalette& p) { return Theme::withOpacity(Theme::color(role, p), opacity); };
}

void KitLabel::setColorRole(Theme::Role role, qreal opacity) { setColorProvider(roleColor(role, opacity)); }

void KitLabel::setColorProvider(ColorProvider provider)
{
    provider_ = std::move(provider);
    applyColor();
}

QColor KitLabel::textColor() const
{
    return palette().color(QPalette::WindowText);
}

void KitLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColor();
}

void KitLabel::applyColor()
{
    // setPalette below can send a PaletteChange that comes back here through changeEvent; the flag
    // ends that nested run. Without a provider the inherited colours stay.
    if (applying_ || !provider_)
        return;
    applying_ = true;
    // Only the text roles are set here; the window colour stays inherited, so
    // the provider keeps seeing the appearance of the surroundings.
    QPalette p = palette();
    const QColor c = provider_(p);
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    setPalette(p);
    applying_ = false;
}

void KitLabel::setElideMode(Qt::TextElideMode mode)
{
    elideMode_ = mode;
    // Going back to Qt::ElideNone does not turn wrapping on again.
    if (mode != Qt::ElideNone)
        setWordWrap(false);
    updateGeometry();
    update();
}

QSize KitLabel::minimumSizeHint() const
{
    if (elideMode_ == Qt::ElideNone)
        return QLabel::minimumSizeHint();
    const QSize full = QLabel::minimumSizeHint();
    const int ellipsis = fontMetrics().horizontalAdvance(QStringLiteral("\u2026"));
    // With a text 200 wide, an ellipsis of 12 and no margins, the label may shrink to 12; a text
    // of 5 keeps 5.
    return QSize(qMin(full.width(), ellipsis + contentsMargins().left() + contentsMargins().right()), full.height());
}

void KitLabel::paintEvent(QPaintEvent* event)
{
    if (elideMode_ == Qt::ElideNone) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    const QRect r = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), elideMode_, r.width());
    style()->drawItemText(&p, r, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

KitLabel::HeightForWidth KitLabel::heightInputs(int width) const
{
    // The leading true keeps the array's unfilled entries from ever matching; the 0 is a height
    // still to be filled in.
    return {true, width, 0, text(), font(), logicalDpiY(), contentsMargins(), margin(), indent(), frameWidth(),
        int(alignment()), wordWrap(), minimumSize(), maximumWidth()};
}

int KitLabel::heightForWidth(int width) const
{
    HeightForWidth asked = heightInputs(width);
    for (const HeightForWidth& known : heights_) {
        // Taking over the stored height leaves only the inputs to decide the comparison.
        asked.height = known.height;
        if (known == asked)
            return known.height;
    }
    asked.height = QLabel::heightForWidth(width);
    heights_[nextHeight_] = asked;
    // The slots are filled 0, 1, 2, 3, then 0 again, so the oldest answer is replaced.
    nextHeight_ = (nextHeight_ + 1) % heights_.size();
    return asked.height;
}
