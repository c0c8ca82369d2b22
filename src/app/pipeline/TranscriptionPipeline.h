#pragma once

#include "app/pipeline/ConversionQueue.h"
#include "app/pipeline/RecordingSetUp.h"
#include "app/pipeline/TranscriptionQueue.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QStringList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppState;
class PersistentModel;
class Transcription;
namespace MeetingAudio {
struct RecordingCandidates;
}

// The way from a stopped recording or an imported file to a transcript: the
// save sheet's exits, the conversion queue, the transcription queue, and
// cancelling whatever runs or waits for a record.
class TranscriptionPipeline : public QObject {
    Q_OBJECT
public:
    explicit TranscriptionPipeline(AppState& state, QObject* parent = nullptr);
    ~TranscriptionPipeline() override;

    void beginSave(const QString& filename, bool transcribe, const std::optional<QString>& language,
        const RecordingSetUp& setUp = {});
    void saveWavToDesktop();
    void transcribeExisting(const std::shared_ptr<Transcription>& transcription);
    // What the road that confirmed an import hears once its meeting is made,
    // or none (refused, and the user told why). Main thread.
    using Claimed = std::function<void(const std::shared_ptr<Transcription>&)>;
    // The meeting is made only once the look whether one holds the file's
    // recording already has answered beside the window (askKnownRecording).
    void startTranscription(const QString& audioURL, const QString& title, const std::optional<QString>& language,
        const std::optional<QDateTime>& meetingDate, bool preCompress, const RecordingSetUp& setUp = {}, Claimed claimed = {});
    // An imported file kept as a finished meeting without a transcript: the
    // record the import road makes, with no job queued; made as above.
    void storeWithoutTranscription(const QString& audioURL, const QString& title, const std::optional<QString>& language,
        const std::optional<QDateTime>& meetingDate, const RecordingSetUp& setUp = {}, Claimed claimed = {});
    // Whether a confirmed import still waits for that answer.
    bool isClaiming() const { return !claims_.isEmpty(); }
    // decided: runs once the retry is queued or refused. answer: the user's
    // answer to the gate's question (MeetingActionGate), carried to the job:
    // whether it continues the kept job or starts a new one.
    void retryTranscription(const std::shared_ptr<Transcription>& transcription, std::function<void()> decided = {},
        std::optional<KeptJobAnswer> answer = std::nullopt);
    void cancelTranscription(const std::shared_ptr<Transcription>& transcription);
    // Which meeting holds the recording the file at `path` holds already
    // (MeetingAudio::meetingsOfRecording), asked by every import road before
    // it copies anything, and again by its confirm: the look at the disk runs
    // on the pool, and meetings still being read beside the window are
    // waited for, never read here. `answer` gets the first such meeting, or none, on the main
    // thread; never after `context` is gone.
    void askKnownRecording(const QString& path, QObject* context, std::function<void(std::shared_ptr<Transcription>)> answer);
    // The meeting whose recording the file at `path` seems to hold by its
    // content alone (a copy of its file, the file read from another device),
    // where none holds it outright; asked as above, for the form to ask the
    // user before anything is paid.
    void askLikelyRecording(const QString& path, QObject* context, std::function<void(std::shared_ptr<Transcription>)> answer);
    // The user is told in words that `owner` holds the file's recording
    // already, and that meeting opens.
    void refuseKnownRecording(const QString& path, const std::shared_ptr<Transcription>& owner);

    ConversionQueue& conversions() { return conversions_; }
    const ConversionQueue& conversions() const { return conversions_; }
    // The start's sweep of what earlier runs left (TempFolderSweep), on the work pool.
    QFuture<QStringList> startSweep() const { return startSweep_; }
    TranscriptionQueue& transcriptions() { return transcriptions_; }
    const TranscriptionQueue& transcriptions() const { return transcriptions_; }

private:
    // The look behind askKnownRecording and askLikelyRecording.
    void lookUpRecording(const QString& path, QObject* context,
        std::function<void(const MeetingAudio::RecordingCandidates&)> answer);
    // A confirmed import waiting for its meeting.
    struct Claim {
        QString audioURL;
        QString title;
        std::optional<QString> language;
        std::optional<QDateTime> meetingDate;
        RecordingSetUp setUp;
        Claimed then;
        // The form's companies, held while the claim waits: one deleted
        // meanwhile must not be freed under the claim (the meeting is made
        // without it).
        std::vector<std::shared_ptr<PersistentModel>> heldCustomers;
    };
    // A new meeting for the audio, stamped with the form's choices, handed
    // to the claim's `then`; none when the store refused, when the quit has
    // begun, or when a meeting holds this recording already (then that
    // meeting opens, and the user is told why). The pick asked the same, but
    // another road may have made a meeting of the file since.
    void claimRecord(Claim claim);
    // Asks for the first claim waiting; one at a time, so a claim behind
    // another of the same file finds the meeting the first one made.
    void askNextClaim();
    std::shared_ptr<Transcription> settleClaim(const Claim& claim, const std::shared_ptr<Transcription>& owner);
    // The transcription of a meeting just claimed: the balance, then the queue.
    void transcribeClaimed(const std::shared_ptr<Transcription>& record, bool preCompress);
    void keepClaimed(const std::shared_ptr<Transcription>& record, const QString& audioURL);
    // Why a run of the stored meeting cannot start for want of its audio:
    // none named, or its file missing, and no kept job to continue.
    static std::optional<QString> audioMissing(const Transcription& transcription);
    // Puts the form's choices (people, speaker count, workshop flags, the
    // main speaker) on the record.
    void stampSessionState(Transcription& record, const RecordingSetUp& setUp);
    // A step the backend charges for that must not start now: the user is
    // told why, and nothing is queued.
    bool refusedAsPaidStep(const Transcription* meeting, bool asked = false);
    void requestNotificationAuthorizationIfNeeded();

    AppState& state_;
    TranscriptionQueue transcriptions_;
    ConversionQueue conversions_;
    QFuture<QStringList> startSweep_;
    // In the order confirmed; the first one's look runs.
    QList<Claim> claims_;
};
