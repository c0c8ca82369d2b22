#include "services/analysis/MeetingSummaryStarter.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace MeetingSummaryStarter {

namespace {
Handler& handler()
{
    static Handler h;
    return h;
}
}

void setHandler(Handler h) { handler() = std::move(h); }

void start(const QUuid& transcriptionID, AppState* appState)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [transcriptionID, appState] {
            // Read the entry point when the summary actually starts, so a
            // handler installed meanwhile is the one that runs.
            if (const Handler& h = handler())
                h(transcriptionID, appState);
        },
        Qt::QueuedConnection);
}
}
