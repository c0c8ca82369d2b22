#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <optional>

// The application's own top-level windows as the rest of the program sees them,
// without holding references to them. The widget layer registers the real
// implementation; code without a display sees an empty list.
struct WindowInfo {
    quintptr handle = 0;       // stable for the window's life, never reused
    QString identifier;        // the scene identifier ("main", "recorder-window", ...)
    QString title;
    bool visible = false;
    QRect frame;               // logical pixels, without the window manager's decoration
};

class WindowRegistry : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WindowRegistry() override;

    // The installed registry, or an empty one.
    static WindowRegistry& shared();
    static void setShared(WindowRegistry* registry);

    // Real top-level windows in creation order (popups and tooltips never count).
    virtual QList<WindowInfo> windows() const = 0;
    // Shows the window of that identifier, creating it when none exists.
    virtual void open(const QString& identifier) = 0;
    virtual void close(quintptr handle) = 0;
    // Makes the window the key window and brings it to the front.
    virtual void bringToFront(quintptr handle) = 0;
    virtual void setFrame(quintptr handle, const QRect& frame) = 0;
    // "Activate ignoring other applications".
    virtual void activateApplication() = 0;

    // The main window is the first window, visible or not, wider than 400
    // points: the recorder panel (340) never counts, and neither do the small
    // sheets, whatever scene they belong to.
    std::optional<WindowInfo> mainWindow() const;
    // Whether a window of the main window's size is on screen; any visible one counts.
    bool isMainWindowVisible() const;

signals:
    // A window was hidden or closed (drives the accessory check).
    void windowHidden(const QString& identifier);
    void windowShown(const QString& identifier);
    // A window shown has put its first frame on the screen since: work that
    // may wait for it (the store's upkeep) need not share the cores with
    // that first paint.
    void windowPainted(const QString& identifier);
};
