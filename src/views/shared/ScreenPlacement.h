#pragma once

class QWidget;

// Windows and dialogs that open whole on screen, whatever their content asks for.
namespace ScreenPlacement {

// Sizes `window` to fit the available area of the screen it will open on
// (the screen of `anchor`'s window, else the primary one) and places it
// centred over `anchor`'s window, or the screen, kept inside that area.
void fitOnScreen(QWidget* window, const QWidget* anchor);
}
