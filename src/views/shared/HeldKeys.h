#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

#include <optional>

class QKeyEvent;
class QWidget;

// A key acts where it went down. A held key's repeats, and its release, go
// to the control that had the keyboard at its first press and to nothing
// else: never to a window, sheet or box that press (or anything else)
// opened while it is held, nor to the window behind once that closes. Keys
// that press (Return, Enter, Space, Escape) repeat nowhere but where they
// type: Space in a text field, Return in a text of several lines. Keys that
// only move (Tab, the arrows, the page keys) follow the keyboard within the
// window they went down in. A repeat never triggers a shortcut: a command's
// key held down runs the command once. One filter on the application sees
// every key before any control or shortcut does.
class HeldKeys : public QObject {
    Q_OBJECT
public:
    // Once for the application.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;

    struct Down {
        QPointer<QWidget> owner;
        QPointer<QWidget> window;
        // When its release was seen, unless it was marked a repeat.
        std::optional<quint64> releasedAt;
    };
    // The verdict on one event, kept for its way up from the control to the
    // controls around it.
    struct Verdict {
        const QEvent* event = nullptr;
        QPointer<QWidget> receiver;
        int type = 0;
        int key = 0;
        bool swallow = false;
        // A held key's repeat, let through to the control it went down in.
        bool repeat = false;
    };

    bool judge(QWidget* receiver, QKeyEvent* key, bool& repeat);
    bool passesTo(const Down& down, QWidget* receiver, const QKeyEvent& key) const;

    QHash<int, Down> down_;
    Verdict last_;
};
