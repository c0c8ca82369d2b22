#pragma once

#include "app/RecordingBackend.h"

#include <QObject>
#include <QString>

#include <optional>

class AppState;

// Starting, pausing and stopping the recording on behalf of AppState, whose
// published state (recording, paused, last error, the pending file) it sets.
// It keeps what only the recording's own steps need: which start a late
// answer belongs to, why a stop came early, whether the pause reminder shows.
class RecordingControl : public QObject {
    Q_OBJECT
public:
    explicit RecordingControl(AppState& state, QObject* parent = nullptr);

    // Why no recording can start now (no sound server, no input), said
    // where the recorder offers RECORD; start() refuses by it as well, so
    // no command or shortcut can start what the panel refuses.
    std::optional<QString> refusal() const;
    void start();
    void stop();
    void pause();
    void resume();
    void showPauseReminder();
    void closePauseReminder();
    bool isPauseReminderShown() const { return pauseWindowShown_; }

    // The system is about to sleep: a running recording stops with its file
    // complete, saying why.
    void handleWillSleep();
    // The capture ended by itself (an input gone): the same stop as the user's.
    void handleRecordingInterrupted(const QString& germanText);

private:
    void startFailed(quint64 attempt, const QString& error);
    // Stops as the user's stop does, saying why it came early.
    void stopEarly(const QString& germanReason);
    void finishStop(const RecordingBackend::StopResult& result, const std::optional<QString>& endReason);

    AppState& state_;
    bool pauseWindowShown_ = false;
    // Counts recording starts, so a late answer concerns only its own start.
    quint64 recordingAttempt_ = 0;
    // Handed from stopEarly to the stop it starts.
    std::optional<QString> stopReason_{};
};
