#pragma once

#include "views/shared/SymbolIcon.h"

#include <QIconEngine>

// Draws a bundled symbol at whatever size and scale an icon is asked for, in a
// fixed colour or, without one, in the application palette's text colour of
// the moment.
class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(const QString& name, const QColor& color, SymbolWeight weight);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QIconEngine* clone() const override;
    QString key() const override;
    QString iconName() override { return name_; }

private:
    QColor colorFor(QIcon::Mode mode) const;
    QString name_;
    QColor color_;
    SymbolWeight weight_;
};
