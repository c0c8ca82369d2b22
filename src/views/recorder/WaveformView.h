#pragma once

#include "presentation/LevelHistory.h"

#include <QWidget>

class KitLabel;

enum class WaveformMode { idle, preview, recording };

// The live level bars, 48 px high: one capsule per sample of the rolling
// history, 2 px apart. Outside idle every new level pushes a sample; in
// preview a small badge says that nothing is being recorded.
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeBadge();

    LevelHistory history_;
    WaveformMode mode_;
    KitLabel* badge_ = nullptr;
};
