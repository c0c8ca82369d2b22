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

    // fillIn skips a meeting that has a summary; replace makes a new one and
    // keeps the old until the new one is there.
    enum class Mode { fillIn, replace };
    MeetingSummaryJob(const QUuid& transcriptionID, ModelContext& context, AppState* appState,
        MeetingSummaryService::Done done, Mode mode = Mode::fillIn);
    void start();

private:
    void callBackend(const std::shared_ptr<Transcription>& t, const QString& transcript);
    void applyResult(Result<MeetingSummaryResult, QString> result);
    void afterReview();
    std::shared_ptr<Transcription> lookUp() const;
    void completeTranscription();
    void clearProgressMark();
    void save();
    void finish(Result<void, QString> result, bool ownsId = true);

    QUuid id_;
    ModelContext& context_;
    AppState* appState_;
    MeetingSummaryService::Done done_;
    Mode mode_;
    // What the call was asked for (MeetingActionGate::analysisAsked).
    QByteArray asked_;
};
