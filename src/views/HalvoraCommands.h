#pragma once

#include <QObject>
#include <QString>

#include <functional>

class AppState;
class QAction;
class QMenu;
class QMenuBar;

// The menu commands of the main window: "Einstellungen" in the application
// menu, the "Aufnahme" menu (new recording, start/stop) and the library search
// in the edit menu, each with its shortcut. They act only through AppState
// and the opening of windows by identifier; no item is ever disabled.
class HalvoraCommands : public QObject {
    Q_OBJECT
public:
    using OpenWindow = std::function<void(const QString& identifier)>;

    // appMenu: the application menu the settings item joins, at its top.
    // openWindow: the window registry when empty.
    HalvoraCommands(AppState& appState, QMenuBar& menuBar, QMenu& appMenu, OpenWindow openWindow = {});

    // The start/stop item's title for the recording state.
    static QString recordingToggleTitle(bool isRecording);

    void openSettings();
    void newRecording();
    void toggleRecording();
    void searchLibrary();

private:
    void retitle();

    AppState& appState_;
    OpenWindow openWindow_;
    QAction* settings_ = nullptr;
    QMenu* recordingMenu_ = nullptr;
    QAction* newRecording_ = nullptr;
    QAction* toggleRecording_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QAction* search_ = nullptr;
};
