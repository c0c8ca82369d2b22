/*
 * Answers permission queries from one process-wide atomic that starts as authorized, so calls from
 * different threads see the same state. A request may change that state at once, but its answer is
 * delivered through the context's event loop.
 */
#include "platform/audio/MicrophonePermission.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <atomic>

namespace {
std::atomic<int> g_status { int(MicrophoneAuthorizationStatus::authorized) };
}

bool MicrophonePermission::isGranted() { return authorizationStatus() == MicrophoneAuthorizationStatus::authorized; }

MicrophoneAuthorizationStatus MicrophonePermission::authorizationStatus()
{
    return MicrophoneAuthorizationStatus(g_status.load());
}

void MicrophonePermission::requestAccess(QObject* context, std::function<void(bool granted)> done)
{
    int expected = int(MicrophoneAuthorizationStatus::notDetermined);
    // Swaps only if the state is notDetermined; denied and restricted stay as they are. This
    // happens even without a context, which only the answer needs.
    g_status.compare_exchange_strong(expected, int(MicrophoneAuthorizationStatus::authorized));
    const bool granted = isGranted();
    if (!context)
        return;
    // The answer never arrives inside the call, as a system dialog's would not.
    QPointer<QObject> guard(context);
    // The answer is fixed here: a status set before the queued call runs does not alter it.
    QMetaObject::invokeMethod(
        context,
        [guard, done = std::move(done), granted] {
            if (guard && done)
                done(granted);
        },
        Qt::QueuedConnection);
}

void MicrophonePermission::setDeniedForTesting(bool denied)
{
    setStatusForTesting(denied ? MicrophoneAuthorizationStatus::denied : MicrophoneAuthorizationStatus::authorized);
}

void MicrophonePermission::setStatusForTesting(MicrophoneAuthorizationStatus status) { g_status.store(int(status)); }
