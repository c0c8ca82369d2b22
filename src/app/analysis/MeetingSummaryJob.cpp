#include "app/analysis/MeetingSummaryJob.h"

#include "app/AppState.h"
#include "app/analysis/PaidCallHold.h"
#include "app/analysis/ReviewOrchestrator.h"
#include "core/SettingsKeys.h"
#include "core/TextRules.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/AppLogger.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/ModelContext.h"
#include "services/analysis/AnalysisCalls.h"
#include "services/analysis/EntityContextBuilder.h"
#include "services/analysis/ReviewDecisions.h"
#include "services/analysis/ReviewItemSanitizer.h"
#include "services/analysis/UtteranceLines.h"
#include "services/cloud/CloudAuthService.h"
#include "services/store/MeetingActionGate.h"

#include <QPointer>

namespace {
// The job's lines carry the service's name, wherever the code sits.
const QString kLogSource = QStringLiteral("MeetingSummaryService");

AppLogger& log() { return AppLogger::shared(); }

QList<TranscriptReviewItem> sanitized(const QList<TranscriptReviewItem>& items)
{
    QList<ReviewItemSanitizer::Item> plain;
    plain.reserve(items.size());
    for (const TranscriptReviewItem& item : items)
        plain.append({item.quote, item.suspectedName, item.confidence, item.observed});
    QList<TranscriptReviewItem> kept;
    for (int index : ReviewItemSanitizer::keptIndices(plain))
        kept << items[index];
    return kept;
}

QList<EntityContextBuilder::CompanyInput> companyInputs(const Transcription& t)
{
    QList<EntityContextBuilder::CompanyInput> out;
    for (Customer* c : t.customers()) {
        EntityContextBuilder::CompanyInput in {c->id(), c->name(), {}, c->effectiveVocabulary(), c->aiContext()};
        for (const SpellingCorrection& k : c->spellingCorrections())
            in.corrections.append({k.from, k.to});
        out << in;
    }
    return out;
}

QList<EntityContextBuilder::PersonInput> personInputs(const ModelContext& context)
{
    QList<EntityContextBuilder::PersonInput> out;
    for (const auto& p : context.fetch<StoredParticipant>()) {
        std::optional<QUuid> primary;
        if (Customer* c = p->customer())
            primary = c->id();
        out.append({p->id(), p->name(), primary, p->additionalCustomerIDs()});
    }
    return out;
}
}

QSet<QUuid>& MeetingSummaryJob::running()
{
    static QSet<QUuid> ids;
    return ids;
}

QSet<QUuid>& MeetingSummaryJob::askedWhileRunning()
{
    static QSet<QUuid> ids;
    return ids;
}

MeetingSummaryJob::MeetingSummaryJob(const QUuid& transcriptionID, ModelContext& context, AppState* appState,
    MeetingSummaryService::Done done, Mode mode)
    : QObject(&context)
    , id_(transcriptionID)
    , context_(context)
    , appState_(appState)
    , done_(std::move(done))
    , mode_(mode)
{
}

MeetingSummaryJob::~MeetingSummaryJob()
{
    // Gone with its store before the answer came: nothing here awaits it,
    // and no job of this process runs for the meeting any more.
    if (callOpen_)
        AnalysisCalls::noLongerAwaited(id_, AnalysisCalls::Kind::summary);
    if (holdsId_) {
        running().remove(id_);
        askedWhileRunning().remove(id_);
    }
}

std::shared_ptr<Transcription> MeetingSummaryJob::lookUp() const
{
    const auto found = context_.fetch<Transcription>([this](const Transcription& t) { return t.id() == id_; });
    return found.empty() ? nullptr : found.front();
}

void MeetingSummaryJob::save() { context_.save(); }

namespace {
// Only the mark the summary set ("analyzing") is ended here. A meeting whose
// speakers still wait for the user keeps that mark: the summary may run
// before them (opening the speaker window starts it), and the confirmation
// completes the meeting later. A meeting the summary did not mark (a failed
// one, one that keeps a job, one being transcribed) is left as it is, and
// none is called complete without a transcript.
void markComplete(Transcription& t)
{
    if (t.status() == TranscriptionStatus::analyzing)
        t.setStatus(MeetingActionGate::hasTranscript(t) ? TranscriptionStatus::complete : TranscriptionStatus::failed);
}
}

void MeetingSummaryJob::completeTranscription()
{
    if (const auto t = lookUp()) {
        markComplete(*t);
        save();
    }
}

void MeetingSummaryJob::clearProgressMark()
{
    if (const auto t = lookUp()) {
        t->setIsSummaryInProgress(false);
        save();
    }
}

void MeetingSummaryJob::finish(Result<void, QString> result, bool ownsId)
{
    if (ownsId) {
        running().remove(id_);
        askedWhileRunning().remove(id_);
    }
    holdsId_ = false;
    if (done_)
        done_(std::move(result));
    deleteLater();
}

void MeetingSummaryJob::start()
{
    if (holdWhileQuitIsAsked())
        return;
    if (!CloudAuthService::shared().isLoggedIn()) {
        log().warning(QStringLiteral("Auto-Summary übersprungen: Nicht angemeldet"), kLogSource);
        completeTranscription();
        return finish({}, false);
    }
    const auto t = lookUp();
    if (!t) {
        log().error(QStringLiteral("Auto-Summary: Transkription %1 nicht gefunden").arg(TextRules::uuidString(id_)), kLogSource);
        return finish({}, false);
    }
    if (const auto refusal = MeetingActionGate::refusalToRun(MeetingAction::summary, *t)) {
        log().warning(QStringLiteral("Auto-Summary nicht gestartet: ") + *refusal, kLogSource);
        completeTranscription();
        return finish(*refusal, false);
    }
    // Taken before the first asynchronous step, so two starts can never both call the backend.
    if (running().contains(id_)) {
        log().info(QStringLiteral("Auto-Summary Session-Dedup: Job laeuft bereits fuer ") + t->title(), kLogSource);
        // The job that runs answers for this start too, unless its answer
        // no longer fits the meeting: then it asks once more for the
        // confirmation's. An opening of the speaker window asks nothing more.
        if (mode_ == Mode::confirmation)
            askedWhileRunning().insert(id_);
        return finish({}, false);
    }
    running().insert(id_);
    holdsId_ = true;
    endLeftovers(*t);
    if (heldBackByLostCall(*t)) {
        running().remove(id_);
        completeTranscription();
        return finish({}, false);
    }

    // A summary that is to be replaced counts as none: it stays until the new one arrives.
    const bool hasSummary = mode_ != Mode::replace && t->summary() && !t->summary()->isEmpty();
    // The last call was paid and held nothing: only the user asks again.
    if (mode_ != Mode::replace && !hasSummary && t->summaryAnsweredEmpty()) {
        log().info(QStringLiteral("Auto-Summary skip: the last answer held nothing for ") + t->title(), kLogSource);
        running().remove(id_);
        completeTranscription();
        return finish({}, false);
    }
    if (hasSummary) {
        log().info(QStringLiteral("Auto-Summary skip: Summary existiert bereits fuer ") + t->title(), kLogSource);
        completeTranscription();
        return finish({});
    }
    t->setIsSummaryInProgress(true);
    save();

    QString transcript = t->transcriptText().value_or(QString());
    if (transcript.isEmpty()) {
        const QList<Utterance> utterances = t->utterances();
        if (utterances.isEmpty()) {
            log().warning(QStringLiteral("Auto-Summary: Kein Transkript-Text vorhanden"), kLogSource);
            clearProgressMark();
            completeTranscription();
            return finish({});
        }
        transcript = UtteranceLines::build(utterances, !t->speakerAttributionUnreliable());
    }
    log().info(QStringLiteral("Auto-Summary gestartet für: ") + t->title(), kLogSource);
    callBackend(t, transcript);
}

bool MeetingSummaryJob::holdWhileQuitIsAsked()
{
    if (!PaidCallHold::held())
        return false;
    // The same start once the quit is called off; a quit that goes through
    // leaves the meeting as the start found it, for the next start.
    QPointer<ModelContext> context(&context_);
    QPointer<AppState> appState(appState_);
    const bool withState = appState_ != nullptr;
    PaidCallHold::deferred([context, appState, withState, id = id_, done = std::move(done_), mode = mode_]() mutable {
        if (context && (appState || !withState))
            (new MeetingSummaryJob(id, *context, appState.data(), std::move(done), mode))->start();
    });
    done_ = nullptr;
    log().info(QStringLiteral("Auto-Summary held back while the quit is asked: ") + TextRules::uuidString(id_), kLogSource);
    finish({}, false);
    return true;
}

void MeetingSummaryJob::endLeftovers(Transcription& t)
{
    // No job of this process runs for the meeting (this one has sent
    // nothing yet): a mark or a call noted as out is one an ended run left.
    if (!AnalysisCalls::endLeftovers(t, false))
        return;
    log().warning(QStringLiteral("PRM-13 recovery: isSummaryInProgress=true ohne laufenden Job für '%1' — verwaistes Flag "
                                 "zurückgesetzt; die unterbrochene Anfrage wurde womöglich berechnet")
                      .arg(t.title()),
        kLogSource);
    save();
}

bool MeetingSummaryJob::heldBackByLostCall(Transcription& t)
{
    if (mode_ == Mode::replace)
        return false;
    const std::optional<AnalysisCalls::Call> lost = AnalysisCalls::lostCall(t, AnalysisCalls::Kind::summary);
    if (!lost)
        return false;
    // The tab says it and offers to ask again; an opening of the speaker
    // window, a next start and a confirmation of the meeting as it was
    // asked leave that to the user.
    const QByteArray now = MeetingActionGate::analysisAsked(t);
    if (mode_ == Mode::fillIn || AnalysisCalls::lostCall(t, AnalysisCalls::Kind::summary, now)) {
        log().info(QStringLiteral("Auto-Summary skip: a paid summary of '%1' got no answer that reached it; only the user "
                                  "asks again")
                       .arg(t.title()),
            kLogSource);
        return true;
    }
    // The confirmation's own summary of a meeting that changed since.
    log().info(QStringLiteral("Auto-Summary asked again after a lost one, for what '%1' is now").arg(t.title()), kLogSource);
    if (appState_)
        appState_->setFlashToastMessage(localized("Eine frühere Zusammenfassung von „%@“ kam nicht an oder passte nicht mehr "
                                                  "und wurde womöglich berechnet. Für die bestätigte Zuordnung wird eine neue "
                                                  "angefragt und erneut berechnet.")
                                            .replace(QStringLiteral("%@"), t.title()));
    return false;
}

void MeetingSummaryJob::callBackend(const std::shared_ptr<Transcription>& t, const QString& transcript)
{
    const auto entityContext = EntityContextBuilder::build(companyInputs(*t), personInputs(context_));
    asked_ = MeetingActionGate::analysisAsked(*t);
    AnalysisCalls::sent(*t, AnalysisCalls::Kind::summary, asked_);
    callOpen_ = true;
    save();
    QStringList companyNames;
    for (Customer* c : t->customers())
        companyNames << c->name();
    QList<MeetingSummaryService::AttendeeProfile> attendees;
    for (StoredParticipant* p : t->attendees())
        attendees.append({p->name(), p->profileMarkdown()});
    MeetingSummaryService::generateSummary(transcript, entityContext, t->language(), attendees, t->title(),
        companyNames.join(QStringLiteral(" / ")), t->speakerAttributionUnreliable(), this,
        [this](Result<MeetingSummaryResult, QString> result) { applyResult(std::move(result)); });
}

void MeetingSummaryJob::applyResult(Result<MeetingSummaryResult, QString> result)
{
    // An answer asked of what the meeting was before (transcribed anew, its
    // speakers named otherwise, people added, another language) speaks of
    // what it no longer holds: nothing of it is written over the meeting of
    // now. A start that stood back for this job (the speaker confirmation's)
    // gets its own summary, asked once; without one the meeting waits for
    // the next start, and nothing asks again on its own.
    callOpen_ = false;
    const bool answerCame = !result || !result.value().lost;
    if (const auto t = lookUp()) {
        const bool changed = MeetingActionGate::analysisAsked(*t) != asked_;
        if (result && result.value().lost)
            AnalysisCalls::lost(*t, AnalysisCalls::Kind::summary, result.value().lost->why);
        else if (result && changed)
            AnalysisCalls::lost(*t, AnalysisCalls::Kind::summary, AnalysisCalls::Why::changed);
        else
            AnalysisCalls::answered(*t, AnalysisCalls::Kind::summary);
        save();
    } else {
        AnalysisCalls::noLongerAwaited(id_, AnalysisCalls::Kind::summary);
    }
    if (const auto t = lookUp(); t && MeetingActionGate::analysisAsked(*t) != asked_) {
        log().warning(QStringLiteral("Auto-Summary nicht übernommen: '%1' hat sich geändert, während sie lief").arg(t->title()),
            kLogSource);
        // Out of the running set before the mark is cleared: the tab reads
        // both when the cleared mark reaches it.
        running().remove(id_);
        const bool askedAgain = askedWhileRunning().remove(id_);
        clearProgressMark();
        if (askedAgain) {
            log().info(QStringLiteral("Auto-Summary wird für den Stand von jetzt erneut angefragt: ") + t->title(), kLogSource);
            // Asked as this one was, and answered to whoever asked for it.
            auto* again = new MeetingSummaryJob(id_, context_, appState_, std::move(done_), Mode::confirmation);
            done_ = nullptr;
            again->start();
            return finish({}, false);
        }
        completeTranscription();
        return finish(localized("Die Zusammenfassung kam erst an, als sich das Meeting schon geändert hatte (Transkript, "
                                "Sprecher, Personen oder Sprache), und wurde nicht übernommen. „Zusammenfassung "
                                "erstellen“ fasst es zusammen, wie es jetzt ist."),
            false);
    }
    // An answer that holds nothing was charged: remembered for the meeting,
    // so the next opening of the speaker window does not pay for it again.
    const bool heldNothing = result && (result.value().unreadable || result.value().summary.trimmed().isEmpty());
    if (const auto t = result && answerCame ? lookUp() : nullptr) {
        t->setSummaryAnsweredEmpty(heldNothing);
        save();
    }
    if (result && result.value().unreadable)
        result = *result.value().unreadable;
    if (result && result.value().lost)
        result = result.value().lost->description;
    if (!result) {
        log().warning(QStringLiteral("Auto-Summary fehlgeschlagen: %1 — Transkription wird trotzdem als fertig markiert")
                          .arg(result.error()),
            kLogSource);
        leaveRunning();
        completeTranscription();
        clearProgressMark();
        return finish(result.error(), false);
    }
    const auto t = lookUp();
    if (!t)
        return finish({});
    const MeetingSummaryResult& r = result.value();
    // An answer that holds nothing replaces no analysis the meeting had.
    if (!heldNothing || mode_ != Mode::replace) {
        t->setSummary(r.summary);
        t->setKeyTopics(r.keyTopics);
        t->setKeywords(r.keywords);
    }
    markComplete(*t);
    const QList<TranscriptReviewItem> kept = sanitized(r.reviewItems);
    log().info(QStringLiteral("review_items: %1 empfangen, %2 nach Filter/Dedup").arg(r.reviewItems.size()).arg(kept.size()),
        kLogSource);
    // A failed read of the earlier items leaves nothing to carry over.
    t->setReviewItems(ReviewDecisions::carriedOver(t->reviewItems(), kept));
    save();
    log().info(QStringLiteral("Auto-Summary abgeschlossen: %1 Hashtags, Summary: %2...")
                   .arg(r.keyTopics.size())
                   .arg(TextRules::graphemePrefix(r.summary, 50)),
        kLogSource);
    // A missing key reads as on, as the settings screen shows it.
    if (!UserDefaults::standard().boolOr(SettingsKeys::postMeetingReviewSheetEnabled, true)) {
        log().info(QStringLiteral("Review-Sheet übersprungen (disabled)"), kLogSource);
        return afterReview();
    }
    if (!appState_)
        return afterReview();
    ReviewOrchestrator::enqueueReview(id_, context_, *appState_, this, [this] { afterReview(); });
}

void MeetingSummaryJob::afterReview()
{
    // Speakers confirmed while the review ran handed the meeting to this
    // job (a second start stands back while it runs): it ends here.
    leaveRunning();
    if (const auto t = lookUp())
        markComplete(*t);
    clearProgressMark();
    finish({}, false);
}

void MeetingSummaryJob::leaveRunning()
{
    // The screens read the running set when the cleared mark reaches them:
    // it is left first, or they keep saying the summary is being made.
    running().remove(id_);
    askedWhileRunning().remove(id_);
}
