#include "views/shared/HeldKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace {
bool moves(int key)
{
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

bool presses(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Escape;
}

bool editableText(const QWidget* w, bool lines)
{
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w))
        return !plain->isReadOnly();
    if (const auto* rich = qobject_cast<const QTextEdit*>(w))
        return !rich->isReadOnly();
    if (lines)
        return false;
    const auto* field = qobject_cast<const QLineEdit*>(w);
    return field && !field->isReadOnly();
}

// Whether a held press key types where it repeats.
bool typesThere(int key, const QWidget* owner)
{
    if (key == Qt::Key_Space)
        return editableText(owner, false);
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return editableText(owner, true);
    return false;
}

bool isAncestor(const QWidget* maybe, const QWidget* of)
{
    return maybe && of && maybe != of && maybe->isAncestorOf(of);
}
}

void HeldKeys::install()
{
    static QPointer<HeldKeys> installed;
    if (installed || !qApp)
        return;
    installed = new HeldKeys(qApp);
    qApp->installEventFilter(installed);
}

bool HeldKeys::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) || !watched->isWidgetType())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    auto* receiver = static_cast<QWidget*>(watched);
    // On its way up from the control that ignored it to the ones around it,
    // an event keeps the verdict it had where it arrived.
    const bool onItsWayUp = last_.event == event && last_.type == type && last_.key == key->key() && isAncestor(receiver, last_.receiver);
    if (!onItsWayUp) {
        bool repeat = false;
        const bool swallow = judge(receiver, key, repeat);
        last_ = {event, receiver, int(type), key->key(), swallow, repeat};
    }
    // A repeat let through is claimed for the control in the shortcut phase:
    // it reaches the control as a plain key and no shortcut matches it, so a
    // command (Ctrl+R, which starts and stops a recording) runs once however
    // long its key is held, while a field's own keys (Ctrl+Z, Backspace) go
    // on repeating there.
    if (!last_.swallow && !(type == QEvent::ShortcutOverride && last_.repeat))
        return false;
    key->accept();
    return true;
}

bool HeldKeys::passesTo(const Down& down, QWidget* receiver, const QKeyEvent& key) const
{
    if (!down.owner || !down.window || receiver->window() != down.window)
        return false;
    if (moves(key.key()))
        return true;
    if (receiver != down.owner)
        return false;
    return !presses(key.key()) || key.type() == QEvent::KeyRelease || typesThere(key.key(), down.owner);
}

bool HeldKeys::judge(QWidget* receiver, QKeyEvent* key, bool& repeat)
{
    const int code = key->key();
    if (code == 0 || code == Qt::Key_unknown)
        return false;
    const auto it = down_.find(code);
    const bool known = it != down_.end();
    if (key->type() == QEvent::KeyRelease) {
        if (!known)
            return false;
        const bool passes = passesTo(*it, receiver, *key);
        // An X server repeats a held key as a release and a press of the
        // same moment; where the window system cannot pair them (the press
        // not yet read, or read by another window) neither is marked a
        // repeat. The key counts as up until a press of that moment follows.
        if (!key->isAutoRepeat())
            it->releasedAt = key->timestamp();
        return !passes;
    }
    repeat = key->isAutoRepeat()
        || (known && it->releasedAt && *it->releasedAt != 0 && *it->releasedAt == key->timestamp());
    if (!repeat) {
        // A new press: it belongs to the control that has the keyboard now.
        down_.insert(code, Down {receiver, receiver->window(), std::nullopt});
        return false;
    }
    // A repeat of a press never seen went down elsewhere (another window,
    // another program): it presses nothing here.
    if (!known)
        return true;
    return !passesTo(*it, receiver, *key);
}
