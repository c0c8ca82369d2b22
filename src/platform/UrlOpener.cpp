#include "platform/UrlOpener.h"

#include "platform/AppLogger.h"

#include <QProcess>
#include <QStandardPaths>

#include <thread>

namespace {
constexpr auto kLogSource = "Halvora/UrlOpener";

class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override { return startDesktopOpener(url); }
};

UrlOpener* g_opener = nullptr;
}

UrlOpener& UrlOpener::shared()
{
    static DesktopUrlOpener desktop;
    return g_opener ? *g_opener : desktop;
}

void UrlOpener::setShared(UrlOpener* opener) { g_opener = opener; }

bool UrlOpener::launchDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

bool UrlOpener::startDesktopOpener(const QUrl& url, const Launch& launch)
{
    // xdg-open knows the desktop's handler of every kind of address (a web
    // page, a folder, obsidian:), as Qt's own opener asks it to.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        AppLogger::shared().warning(QStringLiteral("No desktop opener (xdg-open) found for ") + url.scheme()
                + QStringLiteral(": address not opened"),
            kLogSource);
        return false;
    }
    // The main thread never waits for the start: a detached start reads a
    // pipe until its child has run exec, and under load that has held the
    // window for many seconds. Nothing of the window is touched there.
    std::thread([launch, opener, argument = QString::fromLatin1(url.toEncoded()), scheme = url.scheme()] {
        if (!launch(opener, {argument}))
            AppLogger::shared().warning(QStringLiteral("The desktop opener did not start for ") + scheme, kLogSource);
    }).detach();
    return true;
}
