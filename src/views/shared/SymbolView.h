/*
 * Declares a fixed-size symbol widget whose colour is held as a function of the palette, so a
 * palette change shows at the next paint without setting the colour again.
 */
#pragma once

#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QWidget>

#include <functional>

// One symbol at a fixed size, in a kit colour resolved at paint time.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    using ColorProvider = std::function<QColor(const QPalette&)>;

    SymbolView(const QString& name, int pixelSize, QWidget* parent = nullptr);

    QString name() const { return name_; }
    void setName(const QString& name);
    int pixelSize() const { return pixelSize_; }
    void setPixelSize(int pixelSize);
    void setWeight(SymbolWeight weight);
    void setColorRole(Theme::Role role, qreal opacity = 1.0);
    // Replaces whatever setColorRole set, and the reverse; an empty provider falls back to the
    // palette's window text colour.
    void setColorProvider(ColorProvider provider);
    QColor color() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    int pixelSize_;
    SymbolWeight weight_ = SymbolWeight::regular;
    ColorProvider provider_;
};
