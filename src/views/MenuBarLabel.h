#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPalette>
#include <QPointer>

class AppState;
class QVariantAnimation;

// The tray icon's look, each with a contrast ring so it reads on light and dark
// panels: the microphone in the text colour while idle, a green
// microphone while recording (slow breathing), a pale green pause symbol while
// paused (fast blinking), and a pulse while the first-run wizard is open.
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

    QString iconSymbol() const;
    // True for the plain microphone of the idle state, drawn in the appearance's text colour.
    bool isTemplate() const;
    double displayOpacity() const { return opacity_; }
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

    AppState& state_;
    QVariantAnimation* animation_ = nullptr;
    double opacity_ = 1.0;
};
