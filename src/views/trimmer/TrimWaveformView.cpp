/*
 * Draws an audio waveform with a kept range, two handles and a playhead, and turns mouse input
 * into bound edits or seek requests. Setters store the state and mark a cached picture stale; the
 * next paint rebuilds it if needed, copies the exposed part and draws the playhead on top.
 * Painting and hit testing take their positions from the same geometry functions, fed with the
 * duration and the current width, so a target is grabbed where it is seen. A press picks the
 * target, movement past a threshold starts a drag, and the release ends it or counts as a click.
 */
#include "views/trimmer/TrimWaveformView.h"

#include "presentation/trimmer/TrimWaveformGeometry.h"
#include "views/shared/Color.h"
#include "views/shared/Theme.h"

#include <QEvent>
#include <QLineF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>

#include <cmath>

namespace G = TrimWaveformGeometry;

namespace {
constexpr double kVisibleHandleWidth = G::handleWidth + G::handleLineWidth;
constexpr double kVisibleHandleHeight = G::waveformHeight + 10;
// Reaches 10 beyond the band above and below, past the view's inset of 5, so a handle can be
// grabbed over the full height of the view.
constexpr double kGrabHeight = G::waveformHeight + 20;
constexpr double kPlayheadGrabWidth = 14;
// Half the playhead's widest part (its triangle; the glow is narrower), with
// a pixel for antialiasing.
constexpr int kPlayheadHalfWidth = 8;
}

TrimWaveformView::TrimWaveformView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("trimWaveform"));
    setFixedHeight(viewHeight());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int TrimWaveformView::viewHeight()
{
    // The inset counts twice because the handles are 10 taller than the band and centred on it,
    // which leaves 5 above and 5 below.
    return int(G::waveformHeight) + 2 * topInset;
}

QSize TrimWaveformView::sizeHint() const
{
    return QSize(400, viewHeight());
}

QSize TrimWaveformView::minimumSizeHint() const
{
    return QSize(0, viewHeight());
}

void TrimWaveformView::setSamples(QVector<float> samples)
{
    samples_ = std::move(samples);
    invalidateBackground();
}

void TrimWaveformView::setDuration(double duration)
{
    if (duration == duration_)
        return;
    duration_ = duration;
    invalidateBackground();
}

// Setting a bound from outside emits nothing; only dragTo signals an edit, so an owner can write a
// value back without causing a loop.
void TrimWaveformView::setStartTime(double t)
{
    if (t == startTime_)
        return;
    startTime_ = t;
    invalidateBackground();
}

void TrimWaveformView::setEndTime(double t)
{
    if (t == endTime_)
        return;
    endTime_ = t;
    invalidateBackground();
}

void TrimWaveformView::setCurrentTime(double t)
{
    if (t == currentTime_)
        return;
    // Taken before the time changes, since the old strip must be repainted to erase the playhead
    // there.
    const QRect before = playheadStrip(currentTime_);
    currentTime_ = t;
    const QRect after = playheadStrip(currentTime_);
    // Steps that stay within the same whole pixel cost no repaint. The new time is kept all the
    // same and shows at the next paint.
    if (before == after)
        return;
    update(before);
    update(after);
}

QRect TrimWaveformView::playheadStrip(double t) const
{
    // Flooring gives a whole-pixel strip that still covers a fractional position: x = 100.6 gives
    // pixels 92 to 108, while the triangle spans 93.6 to 107.6.
    const int x = int(std::floor(G::x(t, duration_, width())));
    return QRect(x - kPlayheadHalfWidth, 0, 2 * kPlayheadHalfWidth + 1, height());
}

void TrimWaveformView::invalidateBackground()
{
    // update() only schedules a paint, so several setters called in a row lead to one rendering.
    backgroundValid_ = false;
    update();
}

void TrimWaveformView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    backgroundValid_ = false;
}

void TrimWaveformView::changeEvent(QEvent* event)
{
    switch (event->type()) {
    // The picture has palette colours baked in, so a new palette or style makes it stale.
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        invalidateBackground();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

void TrimWaveformView::paintEvent(QPaintEvent* event)
{
    const qreal ratio = devicePixelRatioF();
    // The size and ratio checks also catch a move to a screen with another pixel ratio, where the
    // logical size stays the same. Both sides round size() * ratio alike, so fractional ratios do
    // not force a new rendering at each paint.
    if (!backgroundValid_ || background_.size() != size() * ratio || background_.devicePixelRatio() != ratio)
        renderBackground();
    QPainter p(this);
    const QRect area = event->rect();
    // The source rectangle is in the pixmap's device pixels, the target in logical ones: at ratio
    // 2, a strip at x = 100 that is 17 wide is read from 200, 34 wide.
    p.drawPixmap(area, background_, QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio));
    if (area.intersects(playheadStrip(currentTime_))) {
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(0, topInset);
        paintPlayhead(p, G::x(currentTime_, duration_, width()));
    }
}

void TrimWaveformView::renderBackground()
{
    const qreal ratio = devicePixelRatioF();
    background_ = QPixmap(size() * ratio);
    // Lets the painter below work in logical coordinates while the pixmap holds the full device
    // resolution.
    background_.setDevicePixelRatio(ratio);
    background_.fill(Qt::transparent);
    backgroundValid_ = true;
    // A view without width or height yields a null pixmap, on which a painter cannot start.
    if (background_.isNull())
        return;
    QPainter p(&background_);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = G::waveformHeight;
    // From here y = 0 is the top of the band; the handles reach up to y = -5, into the inset.
    p.translate(0, topInset);
    const double startX = G::x(startTime_, duration_, w);
    const double endX = G::x(endTime_, duration_, w);
    const QColor primary = Color::briselPrimary(palette());
    const QPainterPath envelope = G::waveformPath(samples_, w, h);

    p.setPen(Qt::NoPen);
    p.fillPath(envelope, Theme::withOpacity(Theme::color(Theme::Role::secondaryLabel, palette()), 0.35));
    const QColor shade(0, 0, 0, int(255 * 0.45));
    // The widths are held at zero or more, so a bound outside the view never gives an inverted
    // rectangle.
    p.fillRect(QRectF(0, 0, std::max(startX, 0.0), h), shade);
    p.fillRect(QRectF(endX, 0, std::max(w - endX, 0.0), h), shade);

    const double keptWidth = std::max(endX - startX, 0.0);
    if (keptWidth > 0) {
        QLinearGradient gradient(0, 0, 0, h);
        gradient.setColorAt(0, Theme::withOpacity(primary, 0.08));
        gradient.setColorAt(0.5, Theme::withOpacity(primary, 0.15));
        gradient.setColorAt(1, Theme::withOpacity(primary, 0.08));
        p.setBrush(gradient);
        p.drawRoundedRect(QRectF(startX, 0, keptWidth, h), 4, 4);
        // The same envelope is filled again in the primary colour, clipped to the kept range, so
        // it covers the grey shape exactly. The restore lifts the clip, which would otherwise cut
        // off the handles.
        p.save();
        p.setClipRect(QRectF(startX, 0, keptWidth, h));
        p.fillPath(envelope, primary);
        p.restore();
    }

    // The end handle is painted second and so lies on top where the two overlap. targetAt tests in
    // the matching order; change both together.
    paintHandle(p, G::startHandleCenter(startX), true);
    paintHandle(p, G::endHandleCenter(endX), false);
}

void TrimWaveformView::paintHandle(QPainter& p, double centerX, bool isStart) const
{
    const QRectF handle(centerX - kVisibleHandleWidth / 2, G::waveformHeight / 2 - kVisibleHandleHeight / 2,
        kVisibleHandleWidth, kVisibleHandleHeight);
    p.save();
    p.setPen(Qt::NoPen);
    // A soft shadow below the handle.
    for (int i = 3; i >= 1; --i) {
        // Three layers, each at alpha 34 and growing by 0.5 per step, overlap to about 35% black
        // in the middle and fade outwards.
        p.setBrush(QColor(0, 0, 0, int(255 * 0.4 / 3)));
        p.drawRoundedRect(handle.translated(0, 2).adjusted(-i * 0.5, -i * 0.5, i * 0.5, i * 0.5), 3 + i * 0.5, 3 + i * 0.5);
    }
    p.setBrush(Color::briselAccent());
    p.drawRoundedRect(handle, 3, 3);
    // The grip's dots, on the grip's side of the handle's line.
    const double gripLeft = isStart ? handle.left() : handle.left() + G::handleLineWidth;
    // The 2 is half a dot's width, which centres the dots on the grip; they sit at 8 above the
    // middle, at the middle and 8 below.
    const double dotX = gripLeft + G::handleWidth / 2 - 2;
    const double midY = handle.center().y();
    p.setBrush(QColor(255, 255, 255, int(255 * 0.9)));
    for (int i = -1; i <= 1; ++i)
        p.drawEllipse(QRectF(dotX, midY - 2 + i * 8, 4, 4));
    // The line facing the kept range, a shade apart from the grip.
    const double lineLeft = isStart ? handle.right() - G::handleLineWidth : handle.left();
    p.setBrush(Color::briselAccent().darker(112));
    p.drawRect(QRectF(lineLeft, handle.top() + 3, G::handleLineWidth, handle.height() - 6));
    p.restore();
}

void TrimWaveformView::paintPlayhead(QPainter& p, double x) const
{
    const double h = G::waveformHeight;
    const QColor color = Color::briselPlayhead();
    p.save();
    p.setPen(Qt::NoPen);
    // The glow: a blurred band, approximated by widening layers of light.
    for (int i = 0; i < 3; ++i) {
        // Half widths of 6, 4.5 and 3 stack to about 27% opacity at the core. They must stay below
        // kPlayheadHalfWidth, or playheadStrip would leave traces behind.
        const double half = 6 - i * 1.5;
        p.fillRect(QRectF(x - half, 0, 2 * half, h), Theme::withOpacity(color, 0.1));
    }
    p.fillRect(QRectF(x - 1, 0, 2, h), color);
    QPainterPath triangle;
    triangle.moveTo(x, 10);
    triangle.lineTo(x - 7, 0);
    triangle.lineTo(x + 7, 0);
    triangle.closeSubpath();
    p.fillPath(triangle, color);
    p.restore();
}

TrimWaveformView::Target TrimWaveformView::targetAt(const QPointF& pos) const
{
    const double w = width();
    // Mouse positions count from the top of the view, the geometry from the top of the band.
    const double y = pos.y() - topInset;
    const double mid = G::waveformHeight / 2;
    auto within = [&](double centerX, double grabWidth, double grabHeight) {
        // Takes full sizes and halves them, edges included: the playhead's 14 gives 7 to either
        // side.
        return std::abs(pos.x() - centerX) <= grabWidth / 2 && std::abs(y - mid) <= grabHeight / 2;
    };
    // Topmost first: the playhead lies above the end handle, which lies above the start handle.
    if (within(G::x(currentTime_, duration_, w), kPlayheadGrabWidth, G::waveformHeight))
        return Target::playhead;
    if (within(G::endHandleCenter(G::x(endTime_, duration_, w)), G::handleHitArea, kGrabHeight))
        return Target::endHandle;
    if (within(G::startHandleCenter(G::x(startTime_, duration_, w)), G::handleHitArea, kGrabHeight))
        return Target::startHandle;
    return Target::background;
}

void TrimWaveformView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed_ = targetAt(event->position());
    pressPos_ = event->position();
    dragging_ = false;
    event->accept();
}

void TrimWaveformView::mouseMoveEvent(QMouseEvent* event)
{
    if (pressed_ == Target::none)
        return;
    // Once set, dragging_ stays set until the release, even if the pointer returns to where it was
    // pressed. A press on the background never becomes a drag.
    if (!dragging_ && QLineF(pressPos_, event->position()).length() >= G::dragThreshold)
        dragging_ = pressed_ != Target::background;
    if (dragging_)
        dragTo(event->position().x());
    event->accept();
}

void TrimWaveformView::mouseReleaseEvent(QMouseEvent* event)
{
    if (pressed_ == Target::none || event->button() != Qt::LeftButton)
        return;
    // The target does not matter here: a click on a handle or the playhead seeks just like one on
    // the background.
    const bool click = !dragging_ && QLineF(pressPos_, event->position()).length() < G::dragThreshold;
    if (dragging_)
        dragTo(event->position().x());
    else if (click && onSeek_)
        onSeek_(G::clickSeek(event->position().x(), width(), duration_));
    // Reset only after dragTo, which reads pressed_ to know what to move.
    pressed_ = Target::none;
    dragging_ = false;
    event->accept();
}

void TrimWaveformView::dragTo(double x)
{
    const double w = width();
    switch (pressed_) {
    case Target::startHandle: {
        const double t = G::startForDrag(x, w, duration_, endTime_);
        // Emits only on a real change, and after the setter, so a slot that reads startTime() gets
        // the new value.
        if (t != startTime_) {
            setStartTime(t);
            emit startTimeEdited(t);
        }
        break;
    }
    case Target::endHandle: {
        const double t = G::endForDrag(x, w, duration_, startTime_);
        if (t != endTime_) {
            setEndTime(t);
            emit endTimeEdited(t);
        }
        break;
    }
    case Target::playhead:
        // Only asks for the seek and leaves currentTime_ alone; the playhead moves once
        // setCurrentTime is called.
        if (onSeek_)
            onSeek_(G::playheadSeek(x, w, duration_));
        break;
    case Target::none:
    case Target::background:
        break;
    }
}
