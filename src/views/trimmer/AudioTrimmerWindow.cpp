/*
 * Builds a top-level window around an AudioTrimmerView and tracks the newest one in a static
 * QPointer. Opening closes the tracked window, wires the new view's completion, cancel and dismiss
 * callbacks to closeWindow, then sizes, centres, registers and shows the window. The callbacks
 * hold a QPointer to their own window, so one that arrives after the window is deleted finds null
 * and does nothing.
 */
#include "views/trimmer/AudioTrimmerWindow.h"

#include "app/WindowIdentifiers.h"
#include "localization/LocalizationService.h"
#include "views/AppWindowRegistry.h"
#include "views/trimmer/AudioTrimmerView.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// The window opened last. A window closed by its title bar deletes itself, so
// this empties on its own.
QPointer<QWidget>& activeWindow()
{
    static QPointer<QWidget> window;
    return window;
}

// Closes `window` and forgets it when it is still the active one: a trim that
// ends in a window replaced meanwhile closes only its own.
void closeWindow(const QPointer<QWidget>& window)
{
    if (!window)
        return;
    // Cleared before close(), so code that runs during the close already finds no active window.
    if (activeWindow() == window)
        activeWindow().clear();
    window->close();
}
}

void AudioTrimmerWindow::open(const QString& audioURL, bool replaceOriginal,
    std::function<void(const QString& url, double seconds)> onComplete, std::function<std::optional<QString>()> startCheck)
{
    // With WA_DeleteOnClose the deletion is deferred to the event loop, so the old window may
    // still exist while the new one is built.
    if (QWidget* previous = activeWindow())
        previous->close();

    auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    window->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<QWidget> self(window);
    auto* view = new AudioTrimmerView(
        audioURL, replaceOriginal,
        [self, onComplete = std::move(onComplete)](const QString& url, double seconds) {
            if (onComplete)
                onComplete(url, seconds);
            closeWindow(self);
        },
        [self] { closeWindow(self); }, window);
    view->setDismissAction([self] { closeWindow(self); });
    view->setStartCheck(std::move(startCheck));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);

    window->setWindowTitle(localized("Audio trimmen"));
    window->setMinimumSize(minimumWidth, minimumHeight);
    window->setMaximumSize(maximumWidth, maximumHeight);
    window->resize(contentWidth, contentHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Needs the size set by resize() above. On an available area of 1920 by 1080 at the
        // origin, 750 by 550 lands at (585, 265).
        QRect frame(QPoint(), window->size());
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    if (auto* registry = qobject_cast<AppWindowRegistry*>(&WindowRegistry::shared()))
        registry->adopt(window, WindowIdentifiers::audioTrimmer);
    else
        window->setObjectName(WindowIdentifiers::audioTrimmer);
    window->show();
    window->raise();
    window->activateWindow();
    activeWindow() = window;
}

void AudioTrimmerWindow::open(const QString& audioURL, std::function<void(double seconds)> onComplete)
{
    // Passes no start check, so the view receives an empty function.
    open(audioURL, true, [onComplete = std::move(onComplete)](const QString&, double seconds) {
        if (onComplete)
            onComplete(seconds);
    });
}
