#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>

// The panel's big buttons (RECORD, pause or resume, stop): a symbol and a text
// in white on a coloured rounded fill, stretched over the width they get.
class RecorderActionButton : public QAbstractButton {
    Q_OBJECT
public:
    RecorderActionButton(QWidget* parent = nullptr);

    using ColorProvider = std::function<QColor(const QPalette&)>;

    // The fill is resolved from the palette when painted, so it follows the appearance.
    void setLook(const QString& symbol, const QString& title, ColorProvider background, QFont::Weight weight);
    QString symbol() const { return symbol_; }
    QColor background() const { return background_ ? background_(palette()) : QColor(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    ColorProvider background_;
    QFont::Weight weight_ = QFont::Medium;
};
