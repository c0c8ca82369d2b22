/*
 * Keeps one flag and one list of starts for the whole process, without a lock: deferred() fills
 * the list while the flag is set, release() runs it and reset() drops it.
 */
#include "app/analysis/PaidCallHold.h"

#include "platform/AppLogger.h"

#include <QList>

#include <utility>

namespace {
bool isHeld = false;

QList<std::function<void()>>& waiting()
{
    static QList<std::function<void()>> starts;
    return starts;
}
}

namespace PaidCallHold {

void hold() { isHeld = true; }

void release()
{
    isHeld = false;
    // Taken out before running, so a start that is deferred again waits for the next release() and
    // does not change the list being walked.
    const QList<std::function<void()>> starts = std::exchange(waiting(), {});
    if (!starts.isEmpty())
        AppLogger::shared().info(QStringLiteral("Quit called off: %1 held analysis start(s) go on").arg(starts.size()),
            "Halvora/AppDelegate");
    for (const auto& start : starts)
        start();
}

bool held() { return isHeld; }

void reset()
{
    isHeld = false;
    waiting().clear();
}

bool deferred(std::function<void()> start)
{
    if (!isHeld)
        return false;
    waiting().append(std::move(start));
    return true;
}
}
