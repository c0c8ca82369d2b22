#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Every screen is looked at: these render a screen in German and English, in
// the light and the dark appearance, into build/tests/screens/ for a look by
// eye, and list the texts that do not fit their widget.
namespace ScreenShots {

// Builds the screen afresh for each language and appearance (texts are
// localized when a screen is built), shows it at `size` (its size hint when
// empty) and saves "<name>-<de|en>-<light|dark>.png". Returns the paths.
// Restores German and the light appearance afterwards.
QStringList render(const QString& name, const std::function<QWidget*()>& make, QSize size = QSize());

// As render(), and the texts clipped on any of the four screens as they are
// saved (see clippedTexts), each marked with its language and appearance.
// `part` picks what is judged on the screen; the whole screen when not given.
struct Checked {
    QStringList paths;
    QStringList clipped;
};
Checked renderChecked(const QString& name, const std::function<QWidget*()>& make, QSize size = QSize(),
    const std::function<QWidget*(QWidget&)>& part = {});

// The same pictures, "<name>-<de|en>-<light|dark>.png", of a screen built
// once per language in the other appearance and then switched while it is
// shown, as a user switches the appearance of the running program: light
// first, then dark, then back to light.
QStringList renderLiveSwitch(const QString& name, const std::function<QWidget*()>& make, QSize size = QSize());

// Labels and buttons under `root` whose one-line text is wider than the
// widget shows (clipped or elided): "objectName: text" for each.
QStringList clippedTexts(QWidget* root);
}
