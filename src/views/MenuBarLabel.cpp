#include "views/MenuBarLabel.h"

#include "app/AppState.h"
#include "platform/Clock.h"
#include "views/shared/SymbolIcon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {
// The panel's colour is unknown (a dark theme may sit under a light panel and
// the other way round), so the glyph carries its own contrast: a ring one pixel
// wide in the opposite lightness around it reads on any panel.
QColor ringColorFor(const QColor& glyph)
{
    const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const double luminance
        = 0.2126 * linear(glyph.redF()) + 0.7152 * linear(glyph.greenF()) + 0.0722 * linear(glyph.blueF());
    // Above this relative luminance black contrasts more than white does.
    return luminance > 0.18 ? QColor(0, 0, 0, 200) : QColor(255, 255, 255, 230);
}

QPixmap symbolPixmap(const QString& symbol, const QColor& color, double opacity, int size)
{
    const int inner = size - 2;
    const QPixmap glyph = SymbolIcon::pixmap(symbol, inner, color);
    const QPixmap ring = SymbolIcon::pixmap(symbol, inner, ringColorFor(color));
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setOpacity(opacity);
    // The ring: the glyph's shape moved by one pixel in every direction, under it.
    QPixmap halo(size, size);
    halo.fill(Qt::transparent);
    {
        QPainter h(&halo);
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (dx || dy)
                    h.drawPixmap(1 + dx, 1 + dy, ring);
    }
    p.drawPixmap(0, 0, halo);
    p.drawPixmap(1, 1, glyph);
    return pm;
}
}

MenuBarLabel::MenuBarLabel(AppState& state, QObject* parent)
    : QObject(parent)
    , state_(state)
{
    connect(&state_, &AppState::isRecordingChanged, this, &MenuBarLabel::syncAnimations);
    connect(&state_, &AppState::isPausedChanged, this, &MenuBarLabel::syncAnimations);
    connect(&state_, &AppState::isInOnboardingChanged, this, &MenuBarLabel::syncAnimations);
    syncAnimations();
}

QString MenuBarLabel::iconSymbol(bool isRecording, bool isPaused)
{
    if (isRecording && isPaused)
        return QStringLiteral("pause.circle.fill");
    if (isRecording)
        return QStringLiteral("mic.circle.fill");
    return QStringLiteral("mic.circle");
}

MenuBarLabel::Pulse MenuBarLabel::pulseFor(bool isRecording, bool isPaused, bool isInOnboarding)
{
    if (isPaused)
        return {0.3, 500};
    if (isRecording)
        return {0.65, 2200};
    if (isInOnboarding)
        return {0.4, 1200};
    return {1.0, 0};
}

QString MenuBarLabel::iconSymbol() const { return iconSymbol(state_.isRecording(), state_.isPaused()); }

bool MenuBarLabel::isTemplate() const { return iconSymbol() == QLatin1String("mic.circle"); }

QColor MenuBarLabel::recordingGreen() { return QColor(0x34, 0xC7, 0x59); }

QColor MenuBarLabel::pausedGreen()
{
    const QColor g = recordingGreen().toHsv();
    return QColor::fromHsvF(g.hsvHueF(), g.hsvSaturationF() / 2, g.valueF(), 1.0);
}

QIcon MenuBarLabel::icon() const
{
    const bool recording = state_.isRecording(), paused = state_.isPaused();
    const QColor text = QGuiApplication::palette().color(QPalette::WindowText);
    const QString key = iconSymbol(recording, paused) + QLatin1Char('|') + QString::number(text.rgba()) + QLatin1Char('|')
        + QString::number(opacity_);
    if (const auto it = frames_.constFind(key); it != frames_.constEnd())
        return *it;
    // A handful of states and steps; a change of palette starts afresh.
    if (frames_.size() > 64)
        frames_.clear();
    const QIcon frame = iconFor(recording, paused, opacity_, QGuiApplication::palette());
    frames_.insert(key, frame);
    return frame;
}

double MenuBarLabel::opacityAt(const Pulse& pulse, qint64 elapsedMs)
{
    if (pulse.halfCycleMs <= 0)
        return 1.0;
    const double cycle = 2.0 * pulse.halfCycleMs;
    const double phase = std::fmod(double(std::max<qint64>(elapsedMs, 0)), cycle) / cycle;
    // 0 at the start of the cycle, 1 half-way, 0 again at its end.
    const double depth = (1.0 - std::cos(2.0 * M_PI * phase)) / 2.0;
    const double step = std::round(depth * opacitySteps) / opacitySteps;
    return 1.0 - (1.0 - pulse.target) * step;
}

QIcon MenuBarLabel::iconFor(bool isRecording, bool isPaused, double opacity, const QPalette& palette)
{
    const QString symbol = iconSymbol(isRecording, isPaused);
    QColor color;
    if (isRecording && isPaused)
        color = pausedGreen();
    else if (isRecording)
        color = recordingGreen();
    else
        color = palette.color(QPalette::WindowText);
    // No mask: a desktop that recolours masks would drop the ring.
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48})
        icon.addPixmap(symbolPixmap(symbol, color, opacity, size));
    return icon;
}

void MenuBarLabel::setOpacity(double value)
{
    if (value == opacity_)
        return;
    opacity_ = value;
    emit iconChanged();
}

// On the monotonic clock: reading the wall clock in local time looks up the
// time zone each time, and a clock set forward must not jerk the pulse.
void MenuBarLabel::advance() { setOpacity(opacityAt(pulse_, Clock::shared().monotonicMs() - pulseStartMs_)); }

void MenuBarLabel::setShownOnPanel(bool shown)
{
    if (shown == shownOnPanel_)
        return;
    shownOnPanel_ = shown;
    syncAnimations();
}

void MenuBarLabel::syncAnimations()
{
    delete timer_;
    timer_ = nullptr;
    opacity_ = 1.0;
    emit iconChanged();
    pulse_ = pulseFor(state_.isRecording(), state_.isPaused(), state_.isInOnboarding());
    if (pulse_.halfCycleMs == 0 || !shownOnPanel_)
        return;
    pulseStartMs_ = Clock::shared().monotonicMs();
    timer_ = new ClockTimer(this);
    timer_->setOnFrames(true);
    connect(timer_, &ClockTimer::timeout, this, &MenuBarLabel::advance);
    timer_->start(frameIntervalMs);
}
