#pragma once

#include <functional>

class QRect;
class QWidget;

// Windows and dialogs that open whole on screen, whatever their content asks for.
namespace ScreenPlacement {

// Sizes `window` to fit the available area of the screen it will open on
// (the screen of `anchor`'s window, else the primary one) and places it
// centred over `anchor`'s window, or the screen, kept inside that area.
void fitOnScreen(QWidget* window, const QWidget* anchor);

// Sizes a tray panel to what it shows now (a size kept from an earlier state
// leaves a blank area) and places it under the tray icon at `icon`, or above
// it when the icon sits at the bottom of the screen; without an icon, at the
// top right of the primary screen. Always inside the screen's available area.
void besideTrayIcon(QWidget* panel, const QRect& icon);

// Places the panel beside the icon now and again whenever what it shows
// changes its size (a recording starts or ends while it is open). `icon` is
// asked each time: the tray may move.
void keepBesideTrayIcon(QWidget* panel, std::function<QRect()> icon);
}
