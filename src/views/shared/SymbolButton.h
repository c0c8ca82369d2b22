#pragma once

#include "views/shared/SymbolIcon.h"

#include <QAbstractButton>

#include <functional>

// A bare symbol that acts as a button (the plain button look: no chrome), in
// a colour resolved from the palette at paint time.
class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    using ColorProvider = std::function<QColor(const QPalette&)>;

    SymbolButton(const QString& name, int pixelSize, ColorProvider color, QWidget* parent = nullptr);

    QString name() const { return name_; }
    void setName(const QString& name)
    {
        name_ = name;
        update();
    }
    QColor color() const { return color_(palette()); }

    QSize sizeHint() const override { return QSize(pixelSize_, pixelSize_); }
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Off where the button's owner draws the ring around more than the symbol (a chip).
    void setDrawsFocusRing(bool draws) { drawsFocusRing_ = draws; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    int pixelSize_;
    ColorProvider color_;
    bool drawsFocusRing_ = true;
};
