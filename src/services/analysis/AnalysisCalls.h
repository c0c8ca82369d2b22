#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

class CloudAPIError;
class ModelContext;
class Transcription;

// The paid analysis calls of a meeting (its summary, a prompt, the profile
// review) from the moment one is sent until its answer has reached the
// meeting. One whose answer did not (no answer within the backend's time, a
// cut connection, a meeting changed meanwhile, a quit) may have been charged:
// it stays noted with the meeting, nothing asks it again on its own for the
// meeting as it was asked, and the analysis tab says when it was asked, that
// it may have been charged and that asking again is charged again, until the
// user asks again. Main thread only.
class AnalysisCalls {
public:
    enum class Kind { summary, prompt, review };
    // `out`: sent, no answer yet. The others: how its answer was lost.
    enum class Why { out, timedOut, cut, changed, quit };
    struct Call {
        Kind kind = Kind::summary;
        // The prompt's id, for a prompt.
        QUuid prompt;
        // Invalid for a mark an earlier edition left, which kept no time.
        QDateTime askedAt;
        // What it was asked of (MeetingActionGate::analysisAsked).
        QByteArray asked;
        Why why = Why::out;
    };

    static QList<Call> of(const Transcription& meeting);
    // A call goes out: noted with the meeting (the caller saves) and as in
    // flight in this process; an earlier note of the same call goes.
    static void sent(Transcription& meeting, Kind kind, const QByteArray& asked, const QUuid& prompt = {});
    // Its answer reached the meeting, or the backend refused it (and charged
    // nothing): forgotten.
    static void answered(Transcription& meeting, Kind kind, const QUuid& prompt = {});
    // Its answer did not reach the meeting: kept as possibly charged.
    static void lost(Transcription& meeting, Kind kind, Why why, const QUuid& prompt = {});
    // Its meeting is gone, or nobody in this process waits for its answer
    // any more (the store that asked it went): the process forgets it; what
    // the meeting notes stays, for the next showing to end.
    static void noLongerAwaited(const QUuid& meeting, Kind kind, const QUuid& prompt = {});
    // A failed call that may have reached the backend and been charged (no
    // answer in time, the connection cut after the request went out), and
    // how; none for an answer of the backend's own or a request that never
    // reached it.
    static std::optional<Why> lostBy(const CloudAPIError& error);

    static bool inFlight(const QUuid& meeting, Kind kind, const QUuid& prompt = {});
    // Some paid analysis of this meeting, or of any, is on its way.
    static bool anyInFlight(const QUuid& meeting);
    static QList<QUuid> meetingsInFlight();
    // What is on its way in this process, one phrase each ("Zusammenfassung
    // von „Titel“"), for the quit's question.
    static QStringList namesInFlight(const ModelContext& context);

    // The lost call of this kind (of this prompt); with `asked` only one
    // asked of the meeting as that.
    static std::optional<Call> lostCall(const Transcription& meeting, Kind kind, const QByteArray& asked = {},
        const QUuid& prompt = {});
    // The user asks again: the notes of that analysis go (a summary's takes
    // the review's along, which only a summary starts).
    static void forget(Transcription& meeting, Kind kind, const QUuid& prompt = {});

    // Ends what an ended run left: a call noted as out that is in flight
    // nowhere in this process is one a quit interrupted; the summary's mark
    // (`isSummaryInProgress`) without a summary job (`summaryJobRuns`) goes.
    // The status is the caller's. Returns whether the meeting changed (the
    // caller saves).
    static bool endLeftovers(Transcription& meeting, bool summaryJobRuns);
    // The same over a library at its start, where no job runs yet: the
    // meetings whose summary mark was left, and the status "analyzing" it
    // left with them (the prompts' notes are ended when their meeting's tab
    // is shown). Saves; returns how many changed.
    static int endLeftoversAtStart(ModelContext& context);

    // What the tab says of the lost calls, one line each, newest first.
    static QStringList notes(const Transcription& meeting, const ModelContext& context);
};
