#pragma once

#include <QWidget>

class AppState;
class PulsingSymbol;

// The floating card shown while a recording is paused: a pulsing pause symbol,
// two lines of text and the resume button. Frameless, above normal windows,
// shown without taking the focus; dragged by its background.
class PauseReminderWindow : public QWidget {
    Q_OBJECT
public:
    explicit PauseReminderWindow(AppState& state, QWidget* parent = nullptr);

    // Top right of the available area of the primary screen, 20 px in from both
    // edges. Wayland compositors may place it themselves.
    void placeOnScreen();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    AppState& state_;
    PulsingSymbol* symbol_ = nullptr;
    QPoint dragOffset_;
};
