/*
 * Shows the state and running time of a recording in a tinted strip. The flag paused_ is the
 * single source: dot, text, background and bottom line take their colour from stateColor(), which
 * reads it, while the clock label follows the RecordingClock by itself.
 */
#include "views/recorder/RecordingStatusBanner.h"

#include "core/DurationFormatter.h"
#include "localization/LocalizationService.h"
#include "views/RecordingDurationText.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolView.h"

#include <QHBoxLayout>
#include <QPainter>

RecordingStatusBanner::RecordingStatusBanner(RecordingClock& clock, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("recordingStatusBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(10);
    dot_ = new SymbolView(QStringLiteral("circle.fill"), 8, this);
    dot_->setColorProvider([this](const QPalette&) { return stateColor(); });
    row->addWidget(dot_, 0, Qt::AlignVCenter);
    text_ = new KitLabel(QString(), this);
    text_->setObjectName(QStringLiteral("recordingStatusText"));
    text_->setFont(Theme::font(12, QFont::DemiBold));
    text_->setColorProvider([this](const QPalette&) { return stateColor(); });
    row->addWidget(text_);
    row->addStretch(1);
    auto* time = new RecordingDurationText(clock, &DurationFormatter::hms, this);
    time->setObjectName(QStringLiteral("bannerClock"));
    // The family is replaced after Theme::font, so size 12 and the medium weight stay; equal digit
    // widths keep the time from shifting at each tick.
    QFont f = Theme::font(12, QFont::Medium);
    f.setStyleHint(QFont::Monospace);
    f.setFamily(QStringLiteral("monospace"));
    time->setFont(f);
    time->setColorRole(Theme::Role::secondaryLabel);
    row->addWidget(time);
    // Gives the empty label its first text, so it must come after dot_ and text_ exist.
    setPaused(false);
}

QColor RecordingStatusBanner::stateColor() const
{
    return paused_ ? Color::briselWarning() : Color::briselError();
}

// The flag is set first, since the text and the colours asked for below depend on it.
void RecordingStatusBanner::setPaused(bool paused)
{
    paused_ = paused;
    text_->setText(paused_ ? localized("Aufnahme pausiert") : localized("Aufnahme läuft"));
    // The colour providers are asked again on a palette change.
    text_->setColorProvider([this](const QPalette&) { return stateColor(); });
    dot_->update();
    update();
}

void RecordingStatusBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::withOpacity(stateColor(), paused_ ? 0.06 : 0.1));
    // The one-pixel line lies inside the widget: at height 32 it fills y = 31.
    p.fillRect(QRect(0, height() - 1, width(), 1), Theme::withOpacity(stateColor(), 0.25));
}
