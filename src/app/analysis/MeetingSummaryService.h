#pragma once

#include "app/analysis/MeetingSummaryResult.h"
#include "core/Result.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class AppState;
class ModelContext;
class QObject;

// Turns one transcribed meeting into its analysis: summary, key topics,
// keywords and review items from the backend's analyze call. Whatever happens,
// a meeting it finds never stays "analyzing": every path ends "complete",
// except a second start while a job for the same meeting runs in this process,
// which leaves the status to that job.
namespace MeetingSummaryService {

// A failure's user-facing description.
using Done = std::function<void(Result<void, QString>)>;
using SummaryDone = std::function<void(Result<MeetingSummaryResult, QString>)>;

// The meetings whose job runs in this process (tells a running job from a
// flag orphaned by a quit).
const QSet<QUuid>& laufendeJobs();

// The whole job for one meeting; `done` (optional) gets the summary call's
// error, if any; skips and successes complete without one. `appState` is only
// handed on to the profile review.
void performAutoSummary(const QUuid& transcriptionID, ModelContext& context, AppState* appState, Done done = {});
// The job the speaker confirmation starts: it stands back for a summary that
// runs and asks once more where that one's answer no longer fits, and it
// asks again after a lost call (see AnalysisCalls) only for a meeting that
// is no longer what that call was asked of.
void performConfirmedSummary(const QUuid& transcriptionID, ModelContext& context, AppState* appState);
// The same job asked for by the user for a meeting that may have a summary:
// the summary, key topics and keywords it has stay until a new result
// replaces them, so a failed call loses nothing.
void regenerateSummary(const QUuid& transcriptionID, ModelContext& context, AppState* appState, Done done = {});

struct AttendeeProfile {
    QString name;
    QString profileMarkdown;
};

// The text the analyze call receives: the header (attribution note, title,
// companies, attendees with their trimmed profiles) and the shortened transcript.
QString promptText(const QString& transcriptText, const QString& language, const QList<AttendeeProfile>& attendees,
    const std::optional<QString>& meetingTitle, const std::optional<QString>& customerName, bool attributionUnreliable);

// The summary call itself: prompt, backend call (one repeat after a refreshed
// sign-in), the shown balance, the answer parsed.
void generateSummary(const QString& transcriptText, const std::optional<QJsonObject>& entityContext,
    const QString& language, const QList<AttendeeProfile>& attendees, const std::optional<QString>& meetingTitle,
    const std::optional<QString>& customerName, bool attributionUnreliable, QObject* context, SummaryDone done);

// The model's answer (possibly fenced as ```json) as summary, key topics and
// keywords; the error "JSON-Parsing fehlgeschlagen" when it is no JSON object.
Result<MeetingSummaryResult, QString> parseResult(const QString& answer);
}
