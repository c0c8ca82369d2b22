#include "platform/UrlOpener.h"

#include <QDesktopServices>

namespace {
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

UrlOpener* g_opener = nullptr;
}

UrlOpener& UrlOpener::shared()
{
    static DesktopUrlOpener desktop;
    return g_opener ? *g_opener : desktop;
}

void UrlOpener::setShared(UrlOpener* opener) { g_opener = opener; }
