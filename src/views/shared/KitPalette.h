#pragma once

#include <QColor>
#include <QPalette>

#include <functional>

class QWidget;

// Colours that a widget takes from the appearance when it is built (a palette
// role set on it, a style sheet with colours in it, a tinted icon) stay as
// they were when the appearance changes while the program runs. `follow`
// runs `apply` now and again whenever the widget's palette changes, so such
// colours are worked out afresh from the new appearance. `apply` may set the
// widget's palette or style sheet: the change that causes does not call it
// once more.
namespace KitPalette {
void follow(QWidget& widget, std::function<void()> apply);
// The widget's `role` in the colour `color` gives for the palette it is drawn in.
void tint(QWidget& widget, QPalette::ColorRole role, std::function<QColor(const QPalette&)> color);
}
