#pragma once

#include <QKeySequence>
#include <QList>

class QAction;
class QWidget;

namespace QuitShortcut {
// The keys of the quit: the platform theme's, or Ctrl+Q where the theme
// knows none (a theme of the Windows scheme, the offscreen platform).
QList<QKeySequence> keys();
// An action on `window` with those keys, for a window of the start that
// the main window's quit action does not reach yet.
QAction* addTo(QWidget* window);
}
