#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>
#include <vector>

QT_BEGIN_NAMESPACE
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
    const QString& text, bool autorep, ushort count);
QT_END_NAMESPACE

namespace UiTest {
// Keys as an X server sends them to the window that has the keyboard, with
// the moments they are sent at: shortcuts are tried first, then the window
// gives the key to its focused control. One step a turn of the event loop,
// so that a step that opens a window running a loop of its own (a box's
// exec()) gets the later steps inside that loop, as a held key's repeats
// reach it.
class KeyScript {
public:
    // The key going down, each of its `repeats` 33 ms apart (60 for a key
    // held two seconds), and its release. The server repeats a key as a
    // release and a press of the same moment, both marked as a repeat when
    // they reach the window that had the key before, and neither when the
    // keyboard went to another window meanwhile (the window system pairs
    // them only within one window).
    //
    // With `until`, the key stays down until that holds (the window it opens
    // came, after a backend's answer perhaps), then `repeats` more.
    // `mods` are held with it (Ctrl for a command's key).
    KeyScript& hold(Qt::Key key, int repeats = 60, std::function<bool()> until = {}, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        steps_.push_back([this, key, mods] {
            at_ += 120;
            mods_ = mods;
            window_ = QGuiApplication::focusWindow();
            send(key, true, false);
            return true;
        });
        auto left = std::make_shared<int>(repeats);
        auto waited = std::make_shared<int>(0);
        steps_.push_back([this, key, left, waited, until] {
            if (until && !until() && ++*waited < 3000) {
                repeat(key);
                return false;
            }
            if (*left <= 0)
                return true;
            --*left;
            repeat(key);
            return *left <= 0;
        });
        steps_.push_back([this, key] {
            at_ += 33;
            send(key, false, false);
            mods_ = Qt::NoModifier;
            return true;
        });
        return *this;
    }
    // A quick press and release, a tenth of a second after the last key.
    KeyScript& tap(Qt::Key key)
    {
        steps_.push_back([this, key] {
            at_ += 100;
            send(key, true, false);
            return true;
        });
        steps_.push_back([this, key] {
            at_ += 80;
            send(key, false, false);
            return true;
        });
        return *this;
    }
    // A look at what the keys did, taken where they left the program.
    KeyScript& then(std::function<void()> step)
    {
        steps_.push_back([step] {
            step();
            return true;
        });
        return *this;
    }
    // Runs the script; returns once every step has run and every loop a step
    // opened has ended. Whatever window is still modal then is closed, so
    // that no loop holds the test: what the test looks at, it looked at in
    // its steps.
    // `keepWindows`: what the keys opened stays (a sheet opened with open()
    // runs no loop of its own), for the test to go on with.
    bool run(int timeoutMs = 30000, bool keepWindows = false)
    {
        auto state = std::make_shared<State>();
        state->steps = steps_;
        state->steps.push_back([keepWindows] {
            if (keepWindows)
                return true;
            while (QWidget* modal = QApplication::activeModalWidget()) {
                modal->close();
                QCoreApplication::processEvents();
                if (QApplication::activeModalWidget() == modal)
                    break;
            }
            return true;
        });
        QTimer::singleShot(0, qApp, [state] { tick(state); });
        QElapsedTimer waited;
        waited.start();
        while (!state->done && waited.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return state->done;
    }

private:
    void repeat(Qt::Key key)
    {
        at_ += 33;
        const bool sameWindow = QGuiApplication::focusWindow() == window_;
        send(key, false, sameWindow);
        window_ = QGuiApplication::focusWindow();
        send(key, true, sameWindow);
    }
    void send(Qt::Key key, bool press, bool repeat)
    {
        QWindow* window = QGuiApplication::focusWindow();
        if (!window)
            return;
        const QString text = key == Qt::Key_Return ? QStringLiteral("\r")
            : key == Qt::Key_Space                 ? QStringLiteral(" ")
            : key == Qt::Key_Escape                ? QString(QChar(27))
                                                   : QString();
        if (press) {
            QObject* focus = window->focusObject() ? window->focusObject() : window;
            if (qt_sendShortcutOverrideEvent(focus, at_, key, mods_, text, repeat, 1))
                return;
        }
        QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, key, mods_, text, repeat);
        event.setTimestamp(at_);
        QCoreApplication::sendEvent(window, &event);
    }

    struct State {
        std::vector<std::function<bool()>> steps;
        // The loop level each running step began at, innermost last.
        std::vector<int> levels;
        size_t next = 0;
        bool done = false;
    };
    static void tick(const std::shared_ptr<State>& state)
    {
        // A step that lets events run on its way (a clock moved on) is no
        // loop of a window: the next step waits until it has returned.
        const int level = QThread::currentThread()->loopLevel();
        if (!state->levels.empty() && level <= state->levels.back()) {
            QTimer::singleShot(1, qApp, [state] { tick(state); });
            return;
        }
        if (state->next >= state->steps.size()) {
            state->done = true;
            return;
        }
        // The next step is due before this one runs: it may not return soon
        // (a window's loop, in which the later steps run).
        const size_t current = state->next++;
        QTimer::singleShot(0, qApp, [state] { tick(state); });
        state->levels.push_back(level);
        const bool finished = state->steps[current]();
        state->levels.pop_back();
        if (!finished)
            state->next = std::min(state->next, current);
    }

    std::vector<std::function<bool()>> steps_;
    quint64 at_ = 1000000;
    Qt::KeyboardModifiers mods_ = Qt::NoModifier;
    QWindow* window_ = nullptr;
};
}
