#pragma once

#include <QWidget>

class AppState;
class KitLabel;
class PulsingDot;
class RecordingBarButton;

// The bar across the main window while a recording runs: a pulsing dot, the
// state, the time recorded so far, and pause or resume and stop. Its look
// follows AppState::isPaused; the recording itself is AppState's.
class RecordingBar : public QWidget {
    Q_OBJECT
public:
    explicit RecordingBar(AppState& state, QWidget* parent = nullptr);

    // The dot's and background's colour in each look.
    static QColor stateColor(bool paused);
    static QString stateText(bool paused);
    static QString pauseResumeTitle(bool paused);
    static QString pauseResumeSymbol(bool paused);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    AppState& state_;
    PulsingDot* dot_;
    KitLabel* stateLabel_;
    RecordingBarButton* pauseResume_;
    RecordingBarButton* stop_;
};
