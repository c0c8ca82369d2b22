/*
 * Draws a row of titles as segments and lets the user choose one by mouse or arrow keys. Both
 * kinds of input end in activate(), which sets the index and then emits activated; setCurrentIndex
 * alone stays silent. Painting, hit testing and segmentRect each walk the widths from
 * segmentWidths(), starting 2 pixels in, so a change to that geometry must be made in all three.
 */
#include "views/shared/SegmentedPicker.h"

#include "views/shared/Color.h"
#include "views/shared/KitPaint.h"
#include "views/shared/Theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

SegmentedPicker::SegmentedPicker(const QStringList& titles, QWidget* parent)
    : QWidget(parent)
    , titles_(titles)
{
    setFont(Theme::font(fontSize, QFont::Medium));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void SegmentedPicker::setCurrentIndex(int index)
{
    // -1 is let through and clears the choice; other indexes outside the titles leave the current
    // one as it is.
    if (index < -1 || index >= titles_.size() || index == current_)
        return;
    current_ = index;
    update();
}

void SegmentedPicker::activate(int index)
{
    if (index < 0 || index >= titles_.size())
        return;
    // The index is set first, so a slot on activated already reads the new value. The signal is
    // also emitted when the segment was chosen before.
    setCurrentIndex(index);
    emit activated(index);
}

void SegmentedPicker::setPreferredWidth(int width)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The limit never falls below sizeHint(), or the titles would no longer fit.
    setMaximumWidth(std::max(width, sizeHint().width()));
}

QList<int> SegmentedPicker::naturalWidths() const
{
    const QFontMetrics fm(font());
    QList<int> widths;
    for (const QString& t : titles_)
        widths.append(fm.horizontalAdvance(t) + 2 * horizontalPadding + 1);
    return widths;
}

QList<int> SegmentedPicker::segmentWidths() const
{
    QList<int> widths = naturalWidths();
    // sizeHint() is built from the natural widths, not from this function, so there is no
    // recursion. At or below that width the segments keep their natural size.
    const int extra = width() - sizeHint().width();
    if (extra > 0 && !widths.isEmpty()) {
        const int n = int(widths.size());
        // The remainder goes to the first segments, one pixel each: 11 extra pixels over 3
        // segments give 4, 4 and 3.
        for (int i = 0; i < n; ++i)
            widths[i] += extra / n + (i < extra % n ? 1 : 0);
    }
    return widths;
}

QSize SegmentedPicker::sizeHint() const
{
    int w = 0;
    for (int s : naturalWidths())
        w += s;
    // The 4 is the 2 pixel margin on both sides.
    return QSize(w + 4, height);
}

QRect SegmentedPicker::segmentRect(int index) const
{
    int left = 2;
    const QList<int> widths = segmentWidths();
    for (int i = 0; i < widths.size(); ++i) {
        if (i == index)
            return QRect(left, 2, widths[i], rect().height() - 4);
        left += widths[i];
    }
    return {};
}

int SegmentedPicker::indexAt(int x) const
{
    int left = 2;
    const QList<int> widths = segmentWidths();
    for (int i = 0; i < widths.size(); ++i) {
        if (x < left + widths[i])
            return i;
        left += widths[i];
    }
    // A click past the last segment counts as the last, one in the left margin as the first.
    // Without titles this gives -1, which activate() refuses.
    return int(widths.size()) - 1;
}

void SegmentedPicker::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        activate(indexAt(int(event->position().x())));
}

void SegmentedPicker::keyPressEvent(QKeyEvent* event)
{
    // The index stops at the ends instead of wrapping. From -1 either arrow chooses the first
    // segment.
    if (event->key() == Qt::Key_Left)
        activate(std::max(0, current_ - 1));
    else if (event->key() == Qt::Key_Right)
        activate(std::min(int(titles_.size()) - 1, current_ + 1));
    else
        QWidget::keyPressEvent(event);
}

void SegmentedPicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    QPainterPath outer;
    outer.addRoundedRect(bounds, cornerRadius, cornerRadius);
    p.fillPath(outer, Theme::color(Theme::Role::controlBackground, palette()));
    KitPaint::innerOutline(p, bounds, cornerRadius, Theme::color(Theme::Role::separator, palette()));
    KitPaint::keyboardFocusRing(p, *this, bounds, cornerRadius);
    const QColor primary = Color::briselPrimary(palette());
    const bool dark = Theme::isDark(palette());
    int left = 2;
    const QList<int> widths = segmentWidths();
    p.setFont(font());
    for (int i = 0; i < widths.size(); ++i) {
        const QRectF seg(left, 2, widths[i], bounds.height() - 4);
        if (i == current_) {
            QPainterPath fill;
            fill.addRoundedRect(seg, cornerRadius - 1.5, cornerRadius - 1.5);
            p.fillPath(fill, primary);
            p.setPen(dark ? QColor(Qt::black) : QColor(Qt::white));
        } else {
            p.setPen(Theme::color(Theme::Role::label, palette()));
        }
        p.drawText(seg, Qt::AlignCenter, titles_[i]);
        left += widths[i];
    }
}
