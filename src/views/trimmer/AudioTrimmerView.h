#pragma once

#include "presentation/trimmer/AudioTrimmerViewModel.h"

#include <QWidget>

#include <functional>

class BriselButton;
class KitLabel;
class QProgressBar;
class QScrollArea;
class QSlider;
class QStackedWidget;
class SymbolButton;
class TrimWaveformView;

// The trimmer screen: one file cut to a start and an end over its waveform,
// with zoom, exact tools for the two bounds, preview playback and the trim.
class AudioTrimmerView : public QWidget {
    Q_OBJECT
public:
    AudioTrimmerView(const QString& audioURL, bool replaceOriginal, AudioTrimmerViewModel::TrimComplete onTrimComplete,
        std::function<void()> onCancel = {}, QWidget* parent = nullptr);
    ~AudioTrimmerView() override;

    // Run when the screen dismisses itself (after a trim, or a cancel without onCancel).
    void setDismissAction(std::function<void()> dismiss);
    void setStartCheck(AudioTrimmerViewModel::StartCheck check);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildWaveformCard();
    QWidget* buildSelectionTools();
    QWidget* buildActionBar();
    void sync();
    void syncTime();
    void syncTimeWidth();
    void syncWaveformWidth();

    AudioTrimmerViewModel* model_;
    QWidget* waveformCard_ = nullptr;
    QStackedWidget* waveformStack_ = nullptr;
    KitLabel* loadingText_ = nullptr;
    QScrollArea* waveformScroll_ = nullptr;
    TrimWaveformView* waveform_ = nullptr;
    SymbolButton* playPause_ = nullptr;
    KitLabel* timeText_ = nullptr;
    QSlider* zoomSlider_ = nullptr;
    KitLabel* zoomText_ = nullptr;
    KitLabel* startValue_ = nullptr;
    KitLabel* newDurationValue_ = nullptr;
    KitLabel* endValue_ = nullptr;
    BriselButton* startBound_ = nullptr;
    BriselButton* endBound_ = nullptr;
    QWidget* errorBox_ = nullptr;
    KitLabel* errorText_ = nullptr;
    QWidget* rangeWarning_ = nullptr;
    QWidget* trimProgressRow_ = nullptr;
    QProgressBar* trimProgressBar_ = nullptr;
    KitLabel* trimProgressText_ = nullptr;
    BriselButton* trimButton_ = nullptr;
    bool samplesShown_ = false;
    double timeWidthFor_ = -1;
};
