#pragma once

#include <QList>
#include <QRect>
#include <QWidget>

class AppState;
class SymbolView;

// The floating card shown while a recording is paused: a pulsing pause symbol,
// two lines of text and the resume button. Frameless, above normal windows,
// shown without taking the focus; dragged by its background.
class PauseReminderWindow : public QWidget {
    Q_OBJECT
public:
    explicit PauseReminderWindow(AppState& state, QWidget* parent = nullptr);

    // In a corner of the available area of the primary screen, 20 px in from
    // both edges (see position). Wayland compositors may place it themselves.
    void placeOnScreen(const QList<QRect>& mustStayClear = {}, const QList<QRect>& betterClear = {});

    // Where a card of `size` goes in `area`: the first corner, top right,
    // bottom right, bottom left, top left, that covers neither what must stay
    // clear (the recording bar with its own Resume and Stop) nor what had
    // better stay clear (the windows around it); else the first that covers
    // nothing that must stay clear; else top right.
    static QPoint position(const QRect& area, QSize size, const QList<QRect>& mustStayClear, const QList<QRect>& betterClear);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    AppState& state_;
    SymbolView* symbol_ = nullptr;
    QPoint dragOffset_;
};
