#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class AppState;
class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// The application's commands: "Einstellungen" in the application menu, the
// "Aufnahme" menu (new recording, start/stop) and the library search in the
// edit menu, each with its shortcut. They act only through AppState and the
// opening of windows by identifier; no item is ever disabled.
//
// The actions belong to the application, not to one window: the main window's
// menu bar shows them, and every other window a user types into carries them
// too, so the shortcuts work wherever the keyboard focus is.
class HalvoraCommands : public QObject {
    Q_OBJECT
public:
    using OpenWindow = std::function<void(const QString& identifier)>;

    // openWindow: the window registry when empty.
    explicit HalvoraCommands(AppState& appState, OpenWindow openWindow = {}, QObject* parent = nullptr);

    // The settings item joins `appMenu` at its top; the recording and edit
    // menus are added to `menuBar`.
    void addMenus(QMenuBar& menuBar, QMenu& appMenu);
    // The shortcuts reach from `window` while it is the active window.
    void reachFrom(QWidget& window);
    QList<QAction*> actions() const;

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
    QAction* newRecording_ = nullptr;
    QAction* toggleRecording_ = nullptr;
    QAction* search_ = nullptr;
    // One pair per main window that was built; a closed one leaves a null.
    QList<QPointer<QMenu>> recordingMenus_;
    QList<QPointer<QMenu>> editMenus_;
};
