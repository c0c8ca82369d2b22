#pragma once

#include <QObject>
#include <QString>

#include <optional>

class AppState;

// What the recorder panel does besides showing AppState: its buttons, the
// check of microphone access and devices when it comes on screen, and the
// "Übersicht" button's way to the main window. The panel keeps no state of
// its own, so two panels (window and tray) never disagree.
class RecorderPanelViewModel : public QObject {
    Q_OBJECT
public:
    explicit RecorderPanelViewModel(AppState& state, QObject* parent = nullptr);

    // The panel came on screen.
    void appear();
    // The application became active again (the user may have granted access).
    void applicationBecameActive();

    void record();
    // Pause while running, resume while paused.
    void togglePause();
    void stop();
    // "Erneut versuchen": the save sheet is offered again for the pending WAV.
    void retrySave();
    void saveWavToDesktop();
    void dismissSaveSuccess();
    // "Übersicht": an existing main window, else a new one.
    void showMainWindow();

    // Why RECORD cannot be pressed now: no input to record from, said by the
    // cause the level monitor met (no sound server answers) or, without
    // one, that no input was found. Nothing while recording or with an input.
    std::optional<QString> recordRefusal() const;

    QString audioQualityLabel() const;
    // "64k" + "bps · " + "Stereo"; channels 1 gives "Mono", anything else "Stereo".
    static QString audioQualityLabel(const std::optional<QString>& bitrate, std::optional<qint64> channels);

    static constexpr int kMainWindowMinWidth = 400;

private:
    AppState& state_;
};
