/*
 * Carries a window's geometry from one run to the next as a text of five integers in the settings.
 * The constructor restores first and installs the event filter afterwards, so the changes made by
 * restoring are not written back. From then on, moves, resizes and state changes of the visible
 * window go through eventFilter() to store(). A text that parse() rejects leaves the window as it
 * was.
 */
#include "views/WindowGeometryKeeper.h"

#include "platform/UserDefaults.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>

// The window is also the QObject parent, so the keeper is deleted with it and window_ stays valid
// for the keeper's lifetime.
WindowGeometryKeeper::WindowGeometryKeeper(QWidget* window, QString key)
    : QObject(window)
    , window_(window)
    , key_(std::move(key))
{
    restore();
    window_->installEventFilter(this);
}

// With a minimum of 200 by 150, "100 80 900 600 1" gives a 900 by 600 frame at (100, 80),
// maximised, while "100 80 150 600 0" is rejected for its width.
std::optional<WindowGeometryKeeper::Stored> WindowGeometryKeeper::parse(const QString& text, QSize minimum)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 5)
        return std::nullopt;
    int values[5];
    for (int i = 0; i < 5; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (values[2] < minimum.width() || values[3] < minimum.height() || (values[4] != 0 && values[4] != 1))
        return std::nullopt;
    return Stored {QRect(values[0], values[1], values[2], values[3]), values[4] == 1};
}

QString WindowGeometryKeeper::format(const Stored& stored)
{
    const QRect& f = stored.frame;
    return QStringLiteral("%1 %2 %3 %4 %5").arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height()).arg(stored.maximized ? 1 : 0);
}

void WindowGeometryKeeper::restore()
{
    const std::optional<QString> text = UserDefaults::standard().string(key_);
    const std::optional<Stored> stored = text ? parse(*text, QSize(200, 150)) : std::nullopt;
    if (!stored)
        return;
    window_->resize(stored->frame.size());
    // The place only while some screen still shows a good part of the window
    // (a monitor may have gone since); else the window manager places it.
    for (const QScreen* screen : QGuiApplication::screens()) {
        // A 900 pixel wide frame at x 1850 on a single screen 1920 wide shows 70 pixels, fewer
        // than 100, so just its size is restored.
        const QRect seen = screen->availableGeometry().intersected(stored->frame);
        if (seen.width() >= 100 && seen.height() >= 50) {
            window_->move(stored->frame.topLeft());
            break;
        }
    }
    // Set after the size and place, so that leaving the maximised state returns to them; the OR
    // keeps other state flags.
    if (stored->maximized)
        window_->setWindowState(window_->windowState() | Qt::WindowMaximized);
}

void WindowGeometryKeeper::store()
{
    const bool maximized = window_->isMaximized();
    // geometry() of a maximised window would be the maximised area, and the size to go back to
    // would be lost.
    const QRect normal = maximized ? window_->normalGeometry() : window_->geometry();
    if (!normal.isValid())
        return;
    // pos() is where the frame sits, as move() takes it back.
    const QRect frame(maximized ? normal.topLeft() : window_->pos(), normal.size());
    UserDefaults::standard().setString(key_, format({frame, maximized}));
}

bool WindowGeometryKeeper::eventFilter(QObject* watched, QEvent* event)
{
    // Events before the window is shown are skipped, so its setup cannot overwrite the stored
    // value.
    if (watched == window_ && window_->isVisible()) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            store();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
