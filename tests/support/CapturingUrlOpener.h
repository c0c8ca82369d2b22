#pragma once

#include "platform/UrlOpener.h"

#include <QList>

#include <functional>
#include <thread>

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

    // As the desktop's opener: it answers at once and may fail to start
    // afterwards, from another thread.
    bool openWatched(const QUrl& url, std::function<void()> failed) override
    {
        const bool answer = open(url);
        if (answer && failsToStart && failed)
            std::thread(std::move(failed)).detach();
        return answer;
    }

    QList<QUrl> opened;
    // What open() answers: false plays a desktop without a browser.
    bool succeeds = true;
    // True plays an opener that was found but did not start.
    bool failsToStart = false;
};
