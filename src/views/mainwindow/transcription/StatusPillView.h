#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

// A small tinted pill with an optional turning spinner before its text: the
// running states of the detail header's status element.
class StatusPillView : public QWidget {
    Q_OBJECT
public:
    explicit StatusPillView(QWidget* parent = nullptr);

    QString text() const { return text_; }
    QColor color() const { return color_; }
    void setContent(const QString& text, const QColor& color, bool spinning);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static constexpr int spinnerSize = 11;
    QString text_;
    QColor color_;
    bool spinning_ = false;
    int angle_ = 0;
    QTimer* spin_;
};
