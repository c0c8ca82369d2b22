#pragma once

#include "app/analysis/MeetingSummaryService.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <memory>

class Transcription;

// One run of the summary for one meeting, step by step: the checks, the call,
// the result stored, the optional profile review, the marks cleared. Looks the
// meeting up by id again after every asynchronous step and deletes itself
// when it has ended.
class MeetingSummaryJob : public QObject {
    Q_OBJECT
public:
    // The ids of every job running in this process.
    static QSet<QUuid>& running();
    // The ids of meetings whose summary was asked for again while their job
    // ran: the job answers for that start too, or asks once more where its
    // answer no longer fits.
    static QSet<QUuid>& askedWhileRunning();

    // fillIn skips a meeting that has a summary, or whose last summary call
    // may have been charged without its answer arriving (AnalysisCalls);
    // confirmation does so too, but asks again where that call was asked of
    // the meeting as it was before; replace makes a new one and keeps the
    // old until the new one is there.
    enum class Mode { fillIn, confirmation, replace };
    MeetingSummaryJob(const QUuid& transcriptionID, ModelContext& context, AppState* appState,
        MeetingSummaryService::Done done, Mode mode = Mode::fillIn);
    ~MeetingSummaryJob() override;
    void start();

private:
    // A quit is being asked: the start waits for its answer (PaidCallHold)
    // and this job ends; true when it did.
    bool holdWhileQuitIsAsked();
    void callBackend(const std::shared_ptr<Transcription>& t, const QString& transcript);
    void applyResult(Result<MeetingSummaryResult, QString> result);
    void afterReview();
    void leaveRunning();
    std::shared_ptr<Transcription> lookUp() const;
    void completeTranscription();
    void clearProgressMark();
    void save();
    void finish(Result<void, QString> result, bool ownsId = true);
    // Ends the marks an ended run left (AnalysisCalls::endLeftovers).
    void endLeftovers(Transcription& t);
    // Whether a lost call holds this start back; says the charge of one it
    // asks again despite it.
    bool heldBackByLostCall(Transcription& t);

    QUuid id_;
    ModelContext& context_;
    AppState* appState_;
    MeetingSummaryService::Done done_;
    Mode mode_;
    // What the call was asked for (MeetingActionGate::analysisAsked).
    QByteArray asked_;
    // Sent, and its answer not yet taken.
    bool callOpen_ = false;
    // Holds its meeting's place in running(), until it finishes.
    bool holdsId_ = false;
};
