#pragma once

#include <QProxyStyle>

// Fusion, with the outlines of the kit: the frames of text fields, check
// boxes, radio buttons and framed panels drawn in a colour that stands out
// from the window in both appearances (Fusion darkens the window colour by a
// fixed factor, which all but vanishes on a dark window), and divider lines
// in the separator colour instead of the text colour. The clear button of
// text fields shows the kit's own symbol. In the dark appearance the arrow
// buttons of date fields, spin boxes and drop-down lists lie on the field's
// own colour instead of Fusion's grey button, plain push buttons are drawn as
// the kit's secondary button, and a scroll bar's handle stands out from its
// track. The calendar's month arrows are the kit's chevrons, and a standard
// question's symbol is the kit's. A scroll area holding a page is a Tab stop
// only while it has something to scroll.
class KitStyle : public QProxyStyle {
    Q_OBJECT
public:
    KitStyle();

    // The outline of fields and boxes for the appearance of `palette`.
    static QColor outlineColor(const QPalette& palette);
    // The scroll bar's handle in the dark appearance, lighter while pressed
    // or under the pointer.
    static QColor scrollHandleColor(const QPalette& palette, bool active);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr, const QWidget* widget = nullptr) const override;
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;
};
