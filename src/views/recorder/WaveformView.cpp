/*
 * Draws the level history as a row of bars and decides when a new sample enters it. Levels arrive
 * through setLevel, which pushes a jittered sample into the history, and paintEvent reads the bars
 * back from there. Going idle empties the history at once, so a copy of the old bars is kept and
 * scaled down by an animation; while that copy exists, it is painted in place of the history. The
 * badge is a child widget, centred again after each resize and mode change.
 */
#include "views/recorder/WaveformView.h"

#include "localization/LocalizationService.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QVariantAnimation>

namespace {
constexpr qreal kGap = 2;

// The platform's standard red in either appearance.
QColor standardRed(const QPalette& palette)
{
    return Theme::isDark(palette) ? QColor(255, 69, 58) : QColor(255, 59, 48);
}

// A badge on the window background, mostly opaque, with rounded corners.
class PreviewBadge : public KitLabel {
public:
    using KitLabel::KitLabel;
protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(Theme::color(Theme::Role::windowBackground, palette()), 0.7));
        p.drawRoundedRect(QRectF(rect()), 4, 4);
        // A widget takes one active painter at a time, so this one ends before the base class
        // draws its text over the background.
        p.end();
        KitLabel::paintEvent(event);
    }
};
}

WaveformView::WaveformView(float level, WaveformMode mode, int barCount, QWidget* parent)
    : QWidget(parent)
    , history_(barCount)
    , mode_(mode)
    , level_(level)
{
    setObjectName(QStringLiteral("waveform"));
    setFixedHeight(viewHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    badge_ = new PreviewBadge(localized("Vorschau"), this);
    badge_->setObjectName(QStringLiteral("previewBadge"));
    badge_->setFont(Theme::font(11, QFont::Medium));
    badge_->setColorProvider([](const QPalette& p) { return Theme::withOpacity(Color::briselPrimary(p), 0.6); });
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setContentsMargins(8, 2, 8, 2);
    badge_->setVisible(mode_ == WaveformMode::preview);

    // Runs the factor fade_ from 1 to 0 in 400 ms and repaints at each step. At the end the copy
    // is dropped, and painting returns to the history that setMode has already reset.
    fadeAnimation_ = new QVariantAnimation(this);
    fadeAnimation_->setDuration(400);
    fadeAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    fadeAnimation_->setStartValue(1.0);
    fadeAnimation_->setEndValue(0.0);
    connect(fadeAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        fade_ = v.toReal();
        update();
    });
    connect(fadeAnimation_, &QVariantAnimation::finished, this, [this] {
        fading_.clear();
        update();
    });
}

void WaveformView::setMode(WaveformMode mode)
{
    if (mode_ == mode)
        return;
    mode_ = mode;
    badge_->setVisible(mode_ == WaveformMode::preview);
    placeBadge();
    // A shrink still under way is cut off, so that a new mode shows the live bars at once. From
    // here on fading_ is filled only for idle.
    fadeAnimation_->stop();
    fading_.clear();
    if (mode_ == WaveformMode::idle) {
        // The history is silence at once; only the drawing shrinks to it.
        fading_ = history_.samples();
        // The copy must be taken before this reset. The factor starts at 1, so that a repaint
        // before the first animation step still shows the bars at full height.
        history_.reset();
        fade_ = 1;
        fadeAnimation_->start();
    }
    update();
}

void WaveformView::setLevel(float level)
{
    // Only a change moves the bars: a level that stays put stops the scroll.
    if (level == level_)
        return;
    // Remembered in idle too, though no bar is pushed. If the level moves from 0.2 to 0.5 in idle,
    // another 0.5 after leaving idle counts as no change; 0.6 pushes a bar.
    level_ = level;
    if (mode_ == WaveformMode::idle)
        return;
    // bounded() gives a value from 0 up to but not including twice maxJitter; taking maxJitter off
    // centres it on zero. The 2.0 makes the argument a double and so picks the floating-point
    // overload.
    const float jitter = float(QRandomGenerator::global()->bounded(2.0 * LevelHistory::maxJitter) - LevelHistory::maxJitter);
    history_.push(level, jitter);
    update();
}

QColor WaveformView::barColor(float sample, WaveformMode mode, const QPalette& palette)
{
    const QColor primary = Color::briselPrimary(palette);
    if (mode == WaveformMode::idle)
        return Theme::withOpacity(primary, LevelHistory::modeOpacity(mode));
    QColor base;
    switch (LevelHistory::band(sample)) {
    case LevelHistory::Band::clipping: base = standardRed(palette); break;
    case LevelHistory::Band::loud: base = Color::briselAccent(); break;
    case LevelHistory::Band::normal: base = primary; break;
    case LevelHistory::Band::quiet: base = Theme::withOpacity(primary, 0.3); break;
    }
    // Multiplied rather than set, so that a dim band stays dimmer than the others: an alpha of 0.3
    // under a mode opacity of 0.5 becomes 0.15.
    base.setAlphaF(base.alphaF() * LevelHistory::modeOpacity(mode));
    return base;
}

QSize WaveformView::sizeHint() const
{
    // Bars of 4 px with a gap after each but the last: 40 bars ask for 40 * 6 - 2 = 238 px.
    return QSize(int(history_.capacity() * (4 + kGap) - kGap), viewHeight);
}

QSize WaveformView::minimumSizeHint() const
{
    return QSize(history_.capacity() * 2, viewHeight);
}

void WaveformView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeBadge();
}

void WaveformView::placeBadge()
{
    // The size must be settled first, as the centring below depends on it.
    badge_->adjustSize();
    badge_->move((width() - badge_->width()) / 2, (height() - badge_->height()) / 2);
    badge_->raise();
}

void WaveformView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool fading = !fading_.isEmpty();
    const QList<float>& samples = fading ? fading_ : history_.samples();
    const int n = history_.capacity();
    const qreal w = LevelHistory::barWidth(width(), n);
    const qreal mid = height() / 2.0;
    for (int i = 0; i < n; ++i) {
        const float s = samples.value(i);
        // The factor scales the sample, not the height: 0.6 halfway through the fade is drawn as
        // 0.3, and barHeight decides what a zero looks like. The colour needs no scaling, since
        // idle ignores the sample.
        const qreal h = LevelHistory::barHeight(height(), fading ? float(s * fade_) : s);
        const QRectF bar(i * (w + kGap), mid - h / 2, w, h);
        QPainterPath path;
        const qreal radius = std::min(w, h) / 2;
        path.addRoundedRect(bar, radius, radius);
        p.fillPath(path, barColor(s, mode_, palette()));
    }
}
