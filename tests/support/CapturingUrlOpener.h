#pragma once

#include "platform/UrlOpener.h"

#include <QList>

// Records the addresses the program opens instead of starting a browser;
// installed for its own lifetime.
class CapturingUrlOpener final : public UrlOpener {
public:
    CapturingUrlOpener() { UrlOpener::setShared(this); }
    ~CapturingUrlOpener() override { UrlOpener::setShared(nullptr); }

    bool open(const QUrl& url) override
    {
        opened << url;
        return succeeds;
    }

    QList<QUrl> opened;
    // What open() answers: false plays a desktop without a browser.
    bool succeeds = true;
};
