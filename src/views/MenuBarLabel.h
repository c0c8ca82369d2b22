#pragma once

#include "platform/Clock.h"

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPalette>
#include <QPointer>

class AppState;
class ClockTimer;

// The tray icon's look, each with a contrast ring so it reads on light and dark
// panels: the microphone in the text colour while idle, a green
// microphone while recording (slow breathing), a pale green pause symbol while
// paused (fast blinking), and a pulse while the first-run wizard is open.
// Pulses step through a few prepared frames a few times a second.
class MenuBarLabel : public QObject {
    Q_OBJECT
public:
    explicit MenuBarLabel(AppState& state, QObject* parent = nullptr);

    struct Pulse {
        double target = 1.0;    // opacity at the far end of a half-cycle
        int halfCycleMs = 0;    // 0 = no repeating animation
    };
    static QString iconSymbol(bool isRecording, bool isPaused);
    static Pulse pulseFor(bool isRecording, bool isPaused, bool isInOnboarding);
    // The pulse's opacity a time into it: from 1 to the target and back along
    // a sine, in a few fixed steps so every frame can be drawn beforehand.
    static double opacityAt(const Pulse& pulse, qint64 elapsedMs);
    // The icon changes at most this often: every change travels to the
    // desktop's tray and is drawn there again. Every second frame of the
    // clock, so it wakes the program with the other animations.
    static constexpr int frameIntervalMs = 2 * Clock::frameMs;
    static constexpr int opacitySteps = 4;

    QString iconSymbol() const;
    // True for the plain microphone of the idle state, drawn in the appearance's text colour.
    bool isTemplate() const;
    double displayOpacity() const { return opacity_; }
    // Whether the icon stands on a panel: a pulse nobody sees is not run, as
    // it woke the program five times a second all through a pause.
    void setShownOnPanel(bool shown);
    bool isPulsing() const { return timer_ != nullptr; }
    QIcon icon() const;
    // The icon of a state, its idle glyph in the text colour of `palette`.
    static QIcon iconFor(bool isRecording, bool isPaused, double opacity, const QPalette& palette);
    static QColor recordingGreen();
    static QColor pausedGreen();

signals:
    void iconChanged();

private:
    void syncAnimations();
    void setOpacity(double value);
    void advance();

    AppState& state_;
    ClockTimer* timer_ = nullptr;
    bool shownOnPanel_ = false;
    Pulse pulse_;
    qint64 pulseStartMs_ = 0;
    double opacity_ = 1.0;
    // Frames drawn so far, by glyph, colour and opacity.
    mutable QHash<QString, QIcon> frames_;
};
