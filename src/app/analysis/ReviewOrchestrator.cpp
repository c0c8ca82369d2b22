/*
 * Asks the backend for profile proposals for one meeting and puts them into the AppState as a
 * review sheet. enqueueReview() runs its checks from cheap to costly, notes the call as sent, and
 * sends it through AuthorizedCall; the reply is first recorded with AnalysisCalls and only then
 * handed to publish(). A digest of what was asked is taken before sending and compared on arrival,
 * so proposals for an outdated meeting are not shown. The set of reviewed ids in the AppState is
 * what prevents a second attempt.
 */
#include "app/analysis/ReviewOrchestrator.h"

#include "app/AppState.h"
#include "app/ReviewSheetContext.h"
#include "app/analysis/PaidCallHold.h"
#include "core/TextRules.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/AppLogger.h"
#include "platform/persistence/ModelContext.h"
#include "services/analysis/AnalysisCalls.h"
#include "services/analysis/UtteranceLines.h"
#include "services/cloud/AuthorizedCall.h"
#include "services/cloud/CloudAPIService.h"
#include "services/cloud/CloudAuthService.h"
#include "services/store/MeetingActionGate.h"

#include <QHash>
#include <QPointer>

namespace {
const QString kLogSource = QStringLiteral("ReviewOrchestrator");

AppLogger& log() { return AppLogger::shared(); }

// Returns null when no meeting has this id. Callers look the meeting up again after a wait, since
// it may have been deleted meanwhile.
std::shared_ptr<Transcription> lookUp(ModelContext& context, const QUuid& id)
{
    const auto found = context.fetch<Transcription>([&id](const Transcription& t) { return t.id() == id; });
    return found.empty() ? nullptr : found.front();
}

// Matches the proposals to the meeting's attendees by id and opens the sheet only if something is
// left. Groups for an unknown participant or without lines are dropped, and a meeting that is gone
// has no attendees, so it ends in the log line for no proposals.
void publish(const QUuid& id, const QList<ProfileDiffGroup>& groups, ModelContext& modelContext, AppState& appState)
{
    const auto t = lookUp(modelContext, id);
    QHash<QUuid, StoredParticipant*> attendees;
    if (t) {
        for (StoredParticipant* p : t->attendees()) {
            // Ids are unique; should a list ever hold one twice, the first gets the proposals.
            if (!attendees.contains(p->id()))
                attendees.insert(p->id(), p);
        }
    }
    auto sheet = std::make_shared<ReviewSheetContext>();
    sheet->transcriptionID = id;
    sheet->meetingTitle = t ? t->title() : QString();
    int lines = 0;
    for (const ProfileDiffGroup& g : groups) {
        StoredParticipant* p = attendees.value(g.participantID);
        if (!p || g.diffLines.isEmpty())
            continue;
        sheet->diffsByParticipant.append({p->sharedAs<StoredParticipant>(), g.diffLines});
        lines += int(g.diffLines.size());
    }
    if (sheet->diffsByParticipant.isEmpty()) {
        log().info(QStringLiteral("Review-Sheet übersprungen: keine Vorschläge"), kLogSource);
        return;
    }
    appState.setReviewSheetContext(sheet);
    log().info(QStringLiteral("Review-Sheet geöffnet: %1 Participants, %2 Diffs").arg(sheet->diffsByParticipant.size()).arg(lines),
        kLogSource);
}
}

namespace ReviewOrchestrator {

// Each early exit goes through finish(), so done also runs when no call is made. The exception is
// a review held back for a quit: its done runs only after the release, and not at all if the
// context, the state or the owner is gone by then.
void enqueueReview(const QUuid& transcriptionID, ModelContext& modelContext, AppState& appState, QObject* context,
    std::function<void()> done)
{
    const QString idText = TextRules::uuidString(transcriptionID);
    // A quit is being asked: the review waits for its answer.
    QPointer<ModelContext> heldContext(&modelContext);
    QPointer<AppState> heldState(&appState);
    QPointer<QObject> heldOwner(context);
    // withOwner records whether an owner was given at all; a null heldOwner alone could mean
    // either that none was passed or that it has been destroyed, and only the second must stop the
    // review. The check comes before the meeting is marked as reviewed, otherwise the released
    // start would find its own mark and skip.
    if (PaidCallHold::deferred([heldContext, heldState, heldOwner, withOwner = context != nullptr, transcriptionID, done] {
            if (heldContext && heldState && (heldOwner || !withOwner))
                enqueueReview(transcriptionID, *heldContext, *heldState, heldOwner.data(), done);
        })) {
        log().info(QStringLiteral("Review held back while the quit is asked: ") + idText, kLogSource);
        return;
    }
    auto finish = [done] {
        if (done)
            done();
    };
    if (appState.recentlyReviewedTranscriptionIDs().contains(transcriptionID)) {
        log().info(QStringLiteral("Review bereits durchlaufen für %1 — skip").arg(idText), kLogSource);
        return finish();
    }
    // A meeting skipped for the missing sign-in is not marked, so a later call in the same run can
    // still review it.
    if (!CloudAuthService::shared().isLoggedIn()) {
        log().warning(QStringLiteral("Review übersprungen: Nicht angemeldet"), kLogSource);
        return finish();
    }
    // Marked before the remaining checks and the call, so from here on each outcome uses up the
    // attempt: a refusal, missing attendees, an empty transcript or a failed call are not tried
    // again in this run.
    QSet<QUuid> reviewed = appState.recentlyReviewedTranscriptionIDs();
    reviewed.insert(transcriptionID);
    appState.setRecentlyReviewedTranscriptionIDs(reviewed);

    const auto t = lookUp(modelContext, transcriptionID);
    if (!t) {
        log().error(QStringLiteral("Review: Transkription %1 nicht gefunden").arg(idText), kLogSource);
        return finish();
    }
    if (const auto refusal = MeetingActionGate::refusalToRun(MeetingAction::review, *t)) {
        log().warning(QStringLiteral("Review nicht gestartet: ") + *refusal, kLogSource);
        return finish();
    }
    const QList<StoredParticipant*> attendees = t->attendees();
    if (attendees.isEmpty()) {
        log().info(QStringLiteral("Review übersprungen: keine Attendees an Transkription %1").arg(idText), kLogSource);
        return finish();
    }
    // The stored text is preferred; only when it is missing or empty is the transcript put
    // together from the utterances.
    QString transcript = t->transcriptText().value_or(QString());
    if (transcript.isEmpty()) {
        const QList<Utterance> utterances = t->utterances();
        if (utterances.isEmpty()) {
            log().warning(QStringLiteral("Review übersprungen: Kein Transkript-Text in %1").arg(idText), kLogSource);
            return finish();
        }
        transcript = UtteranceLines::build(utterances);
    }
    QList<ReviewAttendee> entries;
    for (StoredParticipant* p : attendees)
        entries.append({p->id(), p->name(), p->profileMarkdown(), p->profileLastUpdated()});
    log().info(QStringLiteral("Review-Call läuft für: ") + t->title(), kLogSource);

    const CloudResult<QString> token = CloudAuthService::shared().getAccessToken();
    if (!token) {
        log().warning(QStringLiteral("Review-Call fehlgeschlagen: Auth-Token nicht verfügbar (%1)")
                          .arg(CloudAPIError::unauthorized().description()),
            kLogSource);
        return finish();
    }
    QPointer<AppState> state(&appState);
    ModelContext* mc = &modelContext;
    // Taken from the meeting as it is now, along with the transcript and the entries. The reply
    // handler computes it again and treats any difference as a changed meeting.
    const QByteArray asked = MeetingActionGate::analysisAsked(*t, MeetingAction::review);
    // Noted and saved before the request goes out, so the call is on record before it can be
    // charged.
    AnalysisCalls::sent(*t, AnalysisCalls::Kind::review, asked);
    modelContext.save();
    // The answer is dropped once the job that asked is gone: nothing awaits it then.
    auto open = std::make_shared<bool>(true);
    // Covers an owner destroyed while the call is out. The shared flag is cleared when the reply
    // is handled, so destroying the owner later does not touch the record of a finished call.
    if (context)
        QObject::connect(context, &QObject::destroyed, [open, transcriptionID] {
            if (*open)
                AnalysisCalls::noLongerAwaited(transcriptionID, AnalysisCalls::Kind::review);
        });
    AuthorizedCall::run<ReviewResponse>(
        token.value(), context,
        [transcriptionID, transcript, entries, mc, context](const QString& tok, std::function<void(CloudResult<ReviewResponse>)> answer) {
            // The repeat reads the language again: it may have changed meanwhile.
            const auto current = lookUp(*mc, transcriptionID);
            // Only the language is read afresh; the transcript and the attendee entries stay those
            // captured at the start, which is what the digest describes. A deleted meeting gives
            // an empty language.
            const QString language = current ? current->language() : QString();
            CloudAPIService::shared().fetchReview(tok, transcript, language, entries, context, std::move(answer));
        },
        [transcriptionID, mc, state, finish, asked, open](CloudResult<ReviewResponse> reply) {
            *open = false;
            // Noted for the meeting: an answer that did not reach it may have been charged.
            if (const auto meeting = lookUp(*mc, transcriptionID)) {
                // A failure counts as lost when lostBy() gives a reason, and a good reply to a
                // changed meeting counts as lost with Why::changed. Everything else, including a
                // failure without such a reason, is noted as answered.
                const std::optional<AnalysisCalls::Why> lostBy = reply ? std::nullopt : AnalysisCalls::lostBy(reply.error());
                if (lostBy)
                    AnalysisCalls::lost(*meeting, AnalysisCalls::Kind::review, *lostBy);
                else if (reply && MeetingActionGate::analysisAsked(*meeting, MeetingAction::review) != asked)
                    AnalysisCalls::lost(*meeting, AnalysisCalls::Kind::review, AnalysisCalls::Why::changed);
                else
                    AnalysisCalls::answered(*meeting, AnalysisCalls::Kind::review);
                mc->save();
            } else {
                AnalysisCalls::noLongerAwaited(transcriptionID, AnalysisCalls::Kind::review);
            }
            // Looked up once more to decide about publishing. If the meeting was deleted, now is
            // null, the comparison is skipped and publish() finds no attendees to offer anything
            // to.
            const auto now = reply ? lookUp(*mc, transcriptionID) : nullptr;
            if (!reply) {
                log().warning(QStringLiteral("Review-Call fehlgeschlagen: ") + reply.error().description(), kLogSource);
            } else if (now && MeetingActionGate::analysisAsked(*now, MeetingAction::review) != asked) {
                // Proposals of the transcript, the people or the speakers
                // before would be offered as this meeting's: they are
                // offered for none, and nothing asks again on its own.
                log().warning(QStringLiteral("Review nicht übernommen: Transkript, Personen oder Sprecher von %1 haben sich "
                                             "geändert, während er lief")
                                  .arg(TextRules::uuidString(transcriptionID)),
                    kLogSource);
            } else if (state) {
                publish(transcriptionID, reply.value().profileDiffs, *mc, *state);
            }
            finish();
        });
}
}
