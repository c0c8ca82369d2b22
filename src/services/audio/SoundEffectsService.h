#pragma once

#include <QObject>

class QSoundEffect;

// The start sound of a recording: "Tink", played once when
// "sound.effectsEnabled" is on. Nothing is played on pause, resume or stop.
class SoundEffectsService : public QObject {
    Q_OBJECT
public:
    static SoundEffectsService& shared();

    void playRecordingStarted();
    // The resource played, for tests.
    static QString tinkSource();
    int playCount() const { return playCount_; }

private:
    SoundEffectsService();
    QSoundEffect* tink_ = nullptr;
    int playCount_ = 0;
};
