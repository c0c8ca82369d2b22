/*
 * Draws a rounded tinted label with an optional ring spinner left of its text. setContent stores
 * text, colour and spinner flag, and sizeHint and paintEvent both work from these with the same
 * paddings, so a change to the layout in one needs the same change in the other. The timer runs
 * only while the pill spins and is shown; setContent, showEvent and hideEvent keep that rule
 * between them.
 */
#include "views/mainwindow/transcription/StatusPillView.h"

#include "views/shared/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QtMath>

namespace {
constexpr int kPadX = 8;
constexpr int kPadY = 4;
constexpr int kGap = 6;
constexpr qreal kRadius = 8;
}

StatusPillView::StatusPillView(QWidget* parent)
    : QWidget(parent)
    , spin_(new QTimer(this))
{
    setFont(Theme::font(11, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Only the look turns; nothing waits on it.
    spin_->setInterval(80);
    connect(spin_, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 80 ms make one turn in about a second.
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void StatusPillView::setContent(const QString& text, const QColor& color, bool spinning)
{
    // Colour alone leaves the size as it is and needs only a repaint.
    const bool resized = text != text_ || spinning != spinning_;
    text_ = text;
    color_ = color;
    spinning_ = spinning;
    // A hidden pill only remembers the flag; showEvent starts the timer later.
    if (spinning_ && isVisible())
        spin_->start();
    else if (!spinning_)
        spin_->stop();
    if (resized)
        updateGeometry();
    update();
}

QSize StatusPillView::sizeHint() const
{
    const QFontMetricsF fm(font());
    int w = qCeil(fm.horizontalAdvance(text_)) + 2 * kPadX;
    if (spinning_)
        w += spinnerSize + kGap;
    return QSize(w, qCeil(fm.height()) + 2 * kPadY);
}

void StatusPillView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (spinning_)
        spin_->start();
}

void StatusPillView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    spin_->stop();
}

void StatusPillView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    p.fillPath(shape, Theme::withOpacity(color_, 0.1));
    int x = kPadX;
    if (spinning_) {
        const QRectF ring(x + 1, (height() - spinnerSize) / 2.0 + 1, spinnerSize - 2, spinnerSize - 2);
        QPen faint(Theme::withOpacity(color_, 0.25), 1.6);
        p.setPen(faint);
        p.drawEllipse(ring);
        QPen arc(color_, 1.6);
        arc.setCapStyle(Qt::RoundCap);
        p.setPen(arc);
        // QPainter counts sixteenths of a degree, counter-clockwise from three o'clock, so the
        // minus sign turns the arc clockwise. At angle_ 30 it starts at -480 and spans 1600, which
        // is 100 degrees.
        p.drawArc(ring, -angle_ * 16, 100 * 16);
        x += spinnerSize + kGap;
    }
    p.setPen(color_);
    p.setFont(font());
    p.drawText(QRect(x, 0, width() - x - kPadX, height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
}
