#pragma once

#include "views/shared/SymbolIcon.h"

#include <QAbstractButton>
#include <QFont>

#include <functional>

// A plain text button that reads like a link: no chrome, the title in a
// colour resolved from the palette at paint time, optionally led by a symbol.
class LinkButton : public QAbstractButton {
    Q_OBJECT
public:
    using ColorProvider = std::function<QColor(const QPalette&)>;
    LinkButton(const QString& title, int pixelSize, ColorProvider color, QWidget* parent = nullptr);

    // An empty symbol name shows the title alone.
    void setLook(const QString& symbol, QFont::Weight weight, ColorProvider color);
    QString symbolName() const { return symbol_; }
    QFont::Weight weight() const { return weight_; }
    QColor color() const { return color_(palette()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int symbolSize = 10;
    static constexpr int symbolGap = 4;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont titleFont() const;
    int pixelSize_;
    ColorProvider color_;
    QString symbol_;
    QFont::Weight weight_ = QFont::Normal;
};
