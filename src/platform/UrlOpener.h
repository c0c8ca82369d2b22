#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include "platform/ChildProcesses.h"

#include <functional>

// Hands an address to the desktop: the default browser for web pages and the
// Google sign-in, the registered handler for anything else. Tests install a
// stand-in that records the addresses instead of starting a browser.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // False when the desktop has nothing to open the address with. Returns
    // at once: the opener starts beside the window (startDesktopOpener).
    virtual bool open(const QUrl& url) = 0;
    // As open(); `failed` then runs, on any thread, when the opener started
    // beside the window did not start after all, and the caller says so: the
    // main window's notice stays away. An opener that knows no more than
    // open() says never calls it.
    virtual bool openWatched(const QUrl& url, std::function<void()> failed)
    {
        (void)failed;
        return open(url);
    }

    // The desktop's opener unless a test installed one with setShared().
    static UrlOpener& shared();
    static void setShared(UrlOpener* opener);

    // The desktop's opener (xdg-open, found on PATH) with `url`, started
    // beside the window (ChildProcesses::launchDetached) so that it keeps
    // answering while the start waits; false when there is no opener.
    // `launch` is the start itself, which by default also hears an opener
    // that ends with a failure (no browser, no handler); `failed` runs
    // beside the window when it fails.
    using Launch = ChildProcesses::Launch;
    static bool startDesktopOpener(const QUrl& url, const Launch& launch = &ChildProcesses::startWatchedNow,
        std::function<void()> failed = {});
};
