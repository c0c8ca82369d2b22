/*
 * Holds a pointer to the one installed registry, without owning it, and picks the main window from
 * its list by width alone.
 */
#include "platform/WindowRegistry.h"

namespace {
constexpr int kMainWindowMinWidth = 400;

class EmptyWindowRegistry final : public WindowRegistry {
public:
    QList<WindowInfo> windows() const override { return {}; }
    void open(const QString&) override { }
    void close(quintptr) override { }
    void bringToFront(quintptr) override { }
    void setFrame(quintptr, const QRect&) override { }
    void activateApplication() override { }
};

WindowRegistry* g_registry = nullptr;
}

WindowRegistry::~WindowRegistry()
{
    // A registry that was already replaced must not uninstall its successor.
    if (g_registry == this)
        g_registry = nullptr;
}

WindowRegistry& WindowRegistry::shared()
{
    if (g_registry)
        return *g_registry;
    // Never deleted, so a call during static destruction still gets a live object.
    static EmptyWindowRegistry* empty = new EmptyWindowRegistry();
    return *empty;
}

void WindowRegistry::setShared(WindowRegistry* registry) { g_registry = registry; }

std::optional<WindowInfo> WindowRegistry::mainWindow() const
{
    for (const WindowInfo& w : windows())
        if (w.frame.width() > kMainWindowMinWidth)
            return w;
    return std::nullopt;
}

bool WindowRegistry::isMainWindowVisible() const
{
    // Not mainWindow(): with a hidden window 800 wide listed before a visible one 900 wide, that
    // returns the hidden one.
    for (const WindowInfo& w : windows())
        if (w.visible && w.frame.width() > kMainWindowMinWidth)
            return true;
    return false;
}
