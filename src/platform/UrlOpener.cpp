#include "platform/UrlOpener.h"

#include "platform/AppLogger.h"

#include <QStandardPaths>

namespace {
constexpr auto kLogSource = "Halvora/UrlOpener";

class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override { return startDesktopOpener(url); }
    bool openWatched(const QUrl& url, std::function<void()> failed) override
    {
        return startDesktopOpener(url, &ChildProcesses::startWatchedNow, std::move(failed));
    }
};

UrlOpener* g_opener = nullptr;
}

UrlOpener& UrlOpener::shared()
{
    static DesktopUrlOpener desktop;
    return g_opener ? *g_opener : desktop;
}

void UrlOpener::setShared(UrlOpener* opener) { g_opener = opener; }

bool UrlOpener::startDesktopOpener(const QUrl& url, const Launch& launch, std::function<void()> failed)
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
    const QString scheme = url.scheme();
    // A watched open says its failure where it was asked for; the others in the main window.
    const auto said = failed ? ChildProcesses::FailureSaid::byCaller : ChildProcesses::FailureSaid::byNotice;
    ChildProcesses::launchDetached(opener, {QString::fromLatin1(url.toEncoded())},
        [scheme, failed = std::move(failed)] {
            AppLogger::shared().warning(QStringLiteral("The desktop opener did not start for ") + scheme, kLogSource);
            if (failed)
                failed();
        },
        launch, said);
    return true;
}
