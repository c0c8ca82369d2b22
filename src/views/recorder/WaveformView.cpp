#include "views/recorder/WaveformView.h"

#include "localization/LocalizationService.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kHeight = 48;
constexpr qreal kGap = 2;
constexpr qreal kMinBarWidth = 2;
}

WaveformView::WaveformView(float level, WaveformMode mode, int barCount, QWidget* parent)
    : QWidget(parent)
    , history_(barCount)
    , mode_(mode)
{
    setObjectName(QStringLiteral("waveform"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    badge_ = new KitLabel(localized("Vorschau"), this);
    badge_->setObjectName(QStringLiteral("previewBadge"));
    badge_->setFont(Theme::font(9, QFont::DemiBold));
    badge_->setColorRole(Theme::Role::secondaryLabel);
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setContentsMargins(5, 1, 5, 1);
    badge_->setAutoFillBackground(false);
    badge_->setVisible(mode_ == WaveformMode::preview);
    if (mode_ != WaveformMode::idle)
        history_.push(level);
}

void WaveformView::setMode(WaveformMode mode)
{
    if (mode_ == mode)
        return;
    mode_ = mode;
    badge_->setVisible(mode_ == WaveformMode::preview);
    placeBadge();
    update();
}

void WaveformView::setLevel(float level)
{
    if (mode_ == WaveformMode::idle)
        return;
    history_.push(level);
    update();
}

QColor WaveformView::barColor(float sample, WaveformMode mode, const QPalette& palette)
{
    switch (mode) {
    case WaveformMode::idle:
        return Theme::withOpacity(Color::briselPrimary(palette), 0.15);
    case WaveformMode::preview:
        return Theme::withOpacity(Color::briselPrimary(palette), 0.35 + 0.5 * sample);
    case WaveformMode::recording:
        break;
    }
    // Loud passages warn before they clip.
    const QColor base = sample > 0.85f ? Color::briselWarning() : Color::briselError();
    return Theme::withOpacity(base, 0.45 + 0.55 * sample);
}

QSize WaveformView::sizeHint() const
{
    return QSize(int(history_.capacity() * (kMinBarWidth + kGap)), kHeight);
}

QSize WaveformView::minimumSizeHint() const
{
    return QSize(history_.capacity() * 2, kHeight);
}

void WaveformView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeBadge();
}

void WaveformView::placeBadge()
{
    badge_->adjustSize();
    badge_->move(width() - badge_->width(), 0);
    badge_->raise();
}

void WaveformView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QList<float>& samples = history_.samples();
    const int n = int(samples.size());
    const qreal barWidth = std::max(kMinBarWidth, (width() - kGap * (n - 1)) / qreal(n));
    const qreal mid = height() / 2.0;
    for (int i = 0; i < n; ++i) {
        const float s = samples.at(i);
        // A silent bar keeps a small dot so the meter is visible at rest.
        const qreal h = std::max(barWidth, qreal(s) * (height() - 4));
        const QRectF bar(i * (barWidth + kGap), mid - h / 2, barWidth, h);
        QPainterPath path;
        path.addRoundedRect(bar, barWidth / 2, barWidth / 2);
        p.fillPath(path, barColor(s, mode_, palette()));
    }
}
