#pragma once

#include "app/RecordingBackend.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class AppDelegate;
class AppState;
class AppWindowRegistry;
class HalvoraCommands;
class MenuBarLabel;
class QAction;
class PauseReminderWindow;
class QMessageBox;
class QMenu;
class QSystemTrayIcon;
class QWidget;
class SingleInstance;

// The application: one AppState and one AppDelegate for the process, the four
// windows opened by identifier ("main", "speaker-assignment",
// "recorder-window", "voice-memos"), the tray icon standing in for the
// menu-bar extra, and the floating pause reminder.
class HalvoraApp : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool trayEnabled = true;
        std::unique_ptr<RecordingBackend> recorder;   // null = the default input recorder
    };
    explicit HalvoraApp(QObject* parent = nullptr);
    explicit HalvoraApp(Options options, QObject* parent = nullptr);
    ~HalvoraApp() override;

    // Opens the main window and runs the delegate's launch steps.
    void launch();
    // Reopen and URLs from later starts; SIGTERM and the session ending.
    void attach(SingleInstance& instance);
    void attachSystemQuit();

    AppState& appState() const { return *appState_; }
    AppDelegate& delegate() const { return *delegate_; }
    AppWindowRegistry& windows() const { return *windows_; }
    MenuBarLabel& menuBarLabel() const { return *menuBarLabel_; }
    QSystemTrayIcon* tray() const { return tray_; }
    PauseReminderWindow* pauseReminder() const;
    // What a click on the tray icon does: the recorder's panel beside it, or
    // away again when it shows.
    void showTrayPopup();

    enum class ColorScheme { Light, Dark };
    // "appearance.colorScheme": "light" and "dark" choose; anything else follows the system.
    static std::optional<ColorScheme> preferredColorScheme(const QString& setting);
    std::optional<ColorScheme> preferredColorScheme() const;

    // The warning shown when quitting during a recording.
    static QMessageBox* makeQuitAlert(QWidget* parent = nullptr);
    // The question when quitting while paid analyses (named in `what`) wait
    // for their answers: "Trotzdem beenden" or "Abbrechen", which Return and
    // Escape choose.
    static QMessageBox* makeAnalysisQuitAlert(const QStringList& what, QWidget* parent = nullptr);
    // What that question says of the calls out, one phrase each.
    static QString analysisQuitText(const QStringList& what);
    // The question when quitting with changes the library cannot take: what
    // and why, with "Erneut versuchen" (the default), quitting without them,
    // and staying (Escape).
    static QMessageBox* makeUnsavedChangesAlert(QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool hasTrayHost() const;
    void quitIfLastWindowClosed();
    void registerScenes();
    void setUpTray();
    void showPauseReminderWindow();
    void closePauseReminderWindow();
    void retitleWindows();
    void reachCommandsFrom(QWidget& window);

    std::unique_ptr<AppWindowRegistry> windows_;
    AppState* appState_ = nullptr;
    AppDelegate* delegate_ = nullptr;
    MenuBarLabel* menuBarLabel_ = nullptr;
    HalvoraCommands* commands_ = nullptr;
    QAction* quit_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    QPointer<QWidget> trayPopup_;
    // No parent: a menu shown by the tray is a window of its own.
    QPointer<QMenu> trayMenu_;
    QPointer<PauseReminderWindow> pauseReminder_;
    bool trayEnabled_ = true;
};
