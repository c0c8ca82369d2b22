#pragma once

#include "presentation/LevelHistory.h"

#include <QList>
#include <QWidget>

class KitLabel;
class QVariantAnimation;

// The live level bars, 48 px high: one capsule per sample of the rolling
// history, 2 px apart, growing up and down from the middle. Every change of
// the level outside idle pushes a sample with a little jitter, so a steady
// input still moves; going idle shrinks the bars to dots. In preview a badge
// in the middle says that nothing is being recorded.
class WaveformView : public QWidget {
    Q_OBJECT
public:
    WaveformView(float level, WaveformMode mode, int barCount, QWidget* parent = nullptr);

    WaveformMode mode() const { return mode_; }
    void setMode(WaveformMode mode);
    void setLevel(float level);
    const LevelHistory& history() const { return history_; }

    // The colour of one bar for its sample in a mode.
    static QColor barColor(float sample, WaveformMode mode, const QPalette& palette);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int viewHeight = 48;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeBadge();

    LevelHistory history_;
    WaveformMode mode_;
    float level_;
    KitLabel* badge_ = nullptr;
    // The bars as they were when the mode went idle, shrinking to dots.
    QList<float> fading_;
    qreal fade_ = 0;
    QVariantAnimation* fadeAnimation_ = nullptr;
};
