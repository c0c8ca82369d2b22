#pragma once

#include <QUuid>

#include <functional>

class AppState;

// How a confirmed speaker assignment hands a meeting to the automatic summary.
// The summary job (app layer) installs its entry point here at start-up; until
// then a start does nothing, and the meeting stays in "analyzing" as confirmed.
namespace MeetingSummaryStarter {

using Handler = std::function<void(const QUuid& transcriptionID, AppState* appState)>;

// Replaces the entry point; an empty handler removes it.
void setHandler(Handler handler);

// Queues the summary on the main thread's event loop and returns at once:
// the confirmation never waits for it, and the summary looks the meeting up
// again by id when it runs.
void start(const QUuid& transcriptionID, AppState* appState);
}
