#pragma once

#include <QUrl>

// Hands an address to the desktop: the default browser for web pages and the
// Google sign-in, the registered handler for anything else. Tests install a
// stand-in that records the addresses instead of starting a browser.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // False when the desktop found nothing to open the address with.
    virtual bool open(const QUrl& url) = 0;

    // The desktop's opener unless a test installed one with setShared().
    static UrlOpener& shared();
    static void setShared(UrlOpener* opener);
};
