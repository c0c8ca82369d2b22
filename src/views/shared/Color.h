#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QWidget;

// The kit's named colours and the hexadecimal colour reader. Five colours are
// fixed sRGB values; briselPrimary depends on the appearance it is drawn in, so
// it is resolved from a palette (or a widget's palette) at paint time.
struct Color {
    // "ffc600", "#FFC600", "fc0", "80ff0000": never fails; what cannot be read
    // gives opaque black.
    static QColor fromHex(const QString& hex);

    static QColor briselPrimary(bool dark);
    static QColor briselPrimary(const QPalette& palette);
    static QColor briselPrimary(const QWidget* widget);
    static const QColor& briselAccent();
    static const QColor& briselSuccess();
    static const QColor& briselError();
    static const QColor& briselWarning();
    static const QColor& briselPlayhead();

    // The same colours in the form the kit's widgets take a colour in: a
    // function of the palette drawn in.
    static QColor briselPrimaryIn(const QPalette& palette) { return briselPrimary(palette); }
    static QColor briselSuccessIn(const QPalette&) { return briselSuccess(); }
};
