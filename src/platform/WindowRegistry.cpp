#include "platform/WindowRegistry.h"

namespace {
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
    if (g_registry == this)
        g_registry = nullptr;
}

WindowRegistry& WindowRegistry::shared()
{
    if (g_registry)
        return *g_registry;
    static EmptyWindowRegistry* empty = new EmptyWindowRegistry();
    return *empty;
}

void WindowRegistry::setShared(WindowRegistry* registry) { g_registry = registry; }

std::optional<WindowInfo> WindowRegistry::firstWiderThan(int minWidth) const
{
    for (const WindowInfo& w : windows())
        if (w.frame.width() > minWidth)
            return w;
    return std::nullopt;
}

bool WindowRegistry::anyVisibleWiderThan(int minWidth) const
{
    for (const WindowInfo& w : windows())
        if (w.visible && w.frame.width() > minWidth)
            return true;
    return false;
}
