#pragma once

#include "views/shared/KitLabel.h"

class AudioPlayerViewModel;

// The line below a player that says why its recording does not play (a file
// of several streams that could not be brought to one), or that it is being
// made ready to play: shown only while the player's model says so, wherever
// that model has a player.
class UnplayableRecordingLabel : public KitLabel {
    Q_OBJECT
public:
    explicit UnplayableRecordingLabel(AudioPlayerViewModel& player, QWidget* parent = nullptr);

private:
    void sync();

    AudioPlayerViewModel& player_;
};
