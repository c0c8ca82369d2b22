/*
 * Tracks top-level widgets under a numeric handle and an identifier, and builds windows on demand
 * from registered factories. Built and foreign windows alike enter the list through adopt, which
 * also puts the registry's event filter on them. From then on the filter turns a widget's Show and
 * Hide into signals and watches its native window until the next expose, to report the first
 * painted frame. Entries are not removed: their guarded pointers turn null when a window is
 * deleted, and lookups then treat it as absent.
 */
#include "views/AppWindowRegistry.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

AppWindowRegistry::AppWindowRegistry(QObject* parent)
    : WindowRegistry(parent)
{
}

AppWindowRegistry::~AppWindowRegistry()
{
    // The windows are not deleted here; those that outlive the registry only lose its filter.
    for (const Entry& e : std::as_const(entries_))
        if (e.widget)
            e.widget->removeEventFilter(this);
}

void AppWindowRegistry::registerScene(const QString& identifier, std::function<QWidget*()> factory)
{
    // Registering an identifier again replaces its factory; windows already built stay as they
    // are.
    factories_.insert(identifier, std::move(factory));
}

void AppWindowRegistry::adopt(QWidget* window, const QString& identifier)
{
    if (!window)
        return;
    // A window already tracked keeps its handle and its first identifier.
    for (const Entry& e : std::as_const(entries_))
        if (e.widget == window)
            return;
    window->setObjectName(identifier);
    window->installEventFilter(this);
    // Counting up before use makes the first handle 1, so 0 names no window. Numbers are not
    // reused: a stale handle finds null, not a later window.
    entries_.append(Entry {++nextHandle_, window, identifier});
}

QWidget* AppWindowRegistry::widget(quintptr handle) const
{
    for (const Entry& e : entries_)
        if (e.handle == handle)
            return e.widget;
    return nullptr;
}

QWidget* AppWindowRegistry::window(const QString& identifier) const
{
    for (const Entry& e : entries_)
        if (e.widget && e.identifier == identifier)
            return e.widget;
    return nullptr;
}

QList<WindowInfo> AppWindowRegistry::windows() const
{
    QList<WindowInfo> out;
    for (const Entry& e : entries_) {
        QWidget* w = e.widget;
        if (!w || !w->isWindow())
            continue;
        WindowInfo info;
        info.handle = e.handle;
        info.identifier = e.identifier;
        info.title = w->windowTitle();
        // Qt calls a minimised window visible, hence the second test.
        info.visible = w->isVisible() && !w->isMinimized();
        // The window's own geometry: the width the application gave it, without
        // whatever border the window manager draws around it.
        info.frame = w->geometry();
        out.append(info);
    }
    return out;
}

void AppWindowRegistry::open(const QString& identifier)
{
    // A closed window awaiting its deletion still counts as existing; whoever wants a fresh one
    // deletes it first, as HalvoraApp::quitIfLastWindowClosed does.
    if (QWidget* existing = window(identifier)) {
        existing->showNormal();
        existing->raise();
        existing->activateWindow();
        emit broughtForward(existing);
        return;
    }
    const auto factory = factories_.constFind(identifier);
    if (factory == factories_.constEnd())
        return;
    QWidget* w = (*factory)();
    if (!w)
        return;
    // Closing a window ends it, as closing a window of a window group does;
    // opening the identifier again builds a fresh one.
    w->setAttribute(Qt::WA_DeleteOnClose);
    // Must come before show(): the filter has to be in place for the first Show event, or neither
    // windowShown nor windowPainted would follow from it.
    adopt(w, identifier);
    w->show();
    w->raise();
    w->activateWindow();
}

void AppWindowRegistry::close(quintptr handle)
{
    // This is a request: a window may refuse the close and then stays open and tracked.
    if (QWidget* w = widget(handle))
        w->close();
}

void AppWindowRegistry::bringToFront(quintptr handle)
{
    QWidget* w = widget(handle);
    if (!w)
        return;
    // showNormal would also undo a maximised state, so a window that is already on view is only
    // raised.
    if (w->isMinimized() || !w->isVisible())
        w->showNormal();
    w->raise();
    w->activateWindow();
    emit broughtForward(w);
}

void AppWindowRegistry::setFrame(quintptr handle, const QRect& frame)
{
    QWidget* w = widget(handle);
    if (!w)
        return;
    // The same borderless geometry that windows() reports, so a frame read there can be set here
    // unchanged.
    w->setGeometry(frame);
}

void AppWindowRegistry::activateApplication()
{
    // With no active window in this application there is nothing to raise, and the call does
    // nothing.
    if (QWidget* active = QApplication::activeWindow()) {
        active->raise();
        active->activateWindow();
    }
}

bool AppWindowRegistry::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        for (const Entry& e : std::as_const(entries_)) {
            if (e.widget == watched) {
                if (event->type() == QEvent::Show) {
                    // The Show event comes before the window is mapped; its
                    // first frame follows the first expose of its native window.
                    if (QWindow* native = e.widget->windowHandle(); native && !awaitingFrame_.contains(native)) {
                        awaitingFrame_.append(native);
                        native->installEventFilter(this);
                    }
                    emit windowShown(e.identifier);
                } else {
                    emit windowHidden(e.identifier);
                }
                break;
            }
        }
    } else if (event->type() == QEvent::Expose) {
        auto* native = qobject_cast<QWindow*>(watched);
        // An expose event also comes when a window becomes covered or hidden, hence isExposed.
        // Removing the entry makes later repaints pass silently until the next Show lists the
        // window again.
        if (native && native->isExposed() && awaitingFrame_.removeAll(native) > 0) {
            native->removeEventFilter(this);
            for (const Entry& e : std::as_const(entries_)) {
                if (e.widget && e.widget->windowHandle() == native) {
                    // Qt paints and flushes the frame while it handles this
                    // event: the signal goes once it has.
                    QTimer::singleShot(0, this, [this, id = e.identifier] { emit windowPainted(id); });
                    break;
                }
            }
        }
        // Native windows destroyed before their first expose leave null pointers, swept out here.
        awaitingFrame_.removeAll(nullptr);
    }
    return WindowRegistry::eventFilter(watched, event);
}
