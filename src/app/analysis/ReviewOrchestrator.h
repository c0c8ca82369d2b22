#pragma once

#include <QUuid>

#include <functional>

class AppState;
class ModelContext;
class QObject;

// After a summary: asks the backend whether the attendees' profiles should
// grow and publishes the proposals for the profile review sheet. At most one
// attempt per meeting and run of the application; every outcome ends in one
// log line and nothing reaches the user but the sheet.
namespace ReviewOrchestrator {
// `done` runs once the review has ended, whatever the outcome; it is dropped
// when `context` is destroyed first.
void enqueueReview(const QUuid& transcriptionID, ModelContext& modelContext, AppState& appState, QObject* context,
    std::function<void()> done);
}
