#pragma once

#include <QColor>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QVariantAnimation;

// A rounded message that floats at the bottom of its parent, 20 px from the
// edges, and comes and goes by moving in from the bottom edge while fading.
// It follows its parent's size by itself.
class BottomOverlay : public QWidget {
    Q_OBJECT
    // Whether the overlay is meant to be up; it stays visible a moment longer
    // while it fades out.
    Q_PROPERTY(bool presented READ isPresented)
public:
    explicit BottomOverlay(QWidget* parent);

    bool isPresented() const { return presented_; }
    void present();
    void dismiss();
    // Size and place for the parent's current size.
    void place();

    static constexpr int margin = 20;
    static constexpr int animationMs = 250;
    static constexpr qreal backgroundOpacity = 0.9;
    static constexpr qreal cornerRadius = 12;

protected:
    // The fill behind the content, resolved at paint time.
    virtual QColor fillColor() const = 0;
    // The text that wraps only when one line does not fit the parent.
    virtual QLabel* messageLabel() const = 0;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void animateTo(qreal target);

    bool presented_ = false;
    qreal progress_ = 0;
    QGraphicsOpacityEffect* opacity_;
    QVariantAnimation* animation_;
};
