#pragma once

#include <QAbstractButton>

// A button of the recording bar: a small white symbol and a white title on a
// translucent white capsule.
class RecordingBarButton : public QAbstractButton {
    Q_OBJECT
public:
    RecordingBarButton(const QString& symbol, const QString& title, QWidget* parent = nullptr);

    QString symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int symbolSize = 10;
    static constexpr int fontSize = 12;
    static constexpr int spacing = 4;
    static constexpr int horizontalPadding = 12;
    static constexpr int verticalPadding = 5;
    static constexpr qreal cornerRadius = 6;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
};
