#pragma once

#include <QWidget>

class AudioPlayerViewModel;
class KitLabel;
class QShortcut;
class QSlider;
class QToolButton;
class SymbolButton;

// The control bar over the transcript: skip back, play/pause, skip forward,
// elapsed time, scrubber, total time and speed; below them, the line that
// says why a recording does not play, while it does not.
class PlayerBarView : public QWidget {
    Q_OBJECT
public:
    explicit PlayerBarView(AudioPlayerViewModel& player, QWidget* parent = nullptr);

    static constexpr int minimumTrackWidth = 120;

    // Space plays and pauses unless text is being typed somewhere on the tab.
    void setSuppressSpaceShortcut(bool suppress);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void syncPlayState();
    void syncTimes();
    void syncSpeed();

    AudioPlayerViewModel& player_;
    SymbolButton* playPause_;
    KitLabel* elapsed_;
    KitLabel* total_;
    QSlider* scrubber_;
    QToolButton* speed_;
    QShortcut* space_;
    bool syncing_ = false;
};
