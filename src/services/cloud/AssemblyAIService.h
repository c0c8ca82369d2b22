#pragma once

#include "services/cloud/AssemblyAIError.h"
#include "core/CancellationToken.h"
#include "core/Result.h"
#include "services/cloud/CloudAPIError.h"
#include "services/pricing/TranscriptionProgress.h"
#include "services/cloud/TranscriptionResult.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class CloudAPIService;

// Why a cloud transcription ended without a result: an answer of the backend
// client (CloudAPIError, among them insufficientBalance), one of the driver's
// own errors, or the caller's cancellation.
class AssemblyAIFailure {
public:
    static AssemblyAIFailure cloud(const CloudAPIError& e) { return AssemblyAIFailure(e); }
    static AssemblyAIFailure driver(const AssemblyAIError& e) { return AssemblyAIFailure(e); }
    static AssemblyAIFailure cancelled() { return AssemblyAIFailure(); }

    bool isCancelled() const { return !cloud_ && !driver_; }
    bool isInsufficientBalance() const { return cloud_ && cloud_->is(CloudAPIError::Kind::InsufficientBalance); }
    const std::optional<CloudAPIError>& cloudError() const { return cloud_; }
    const std::optional<AssemblyAIError>& driverError() const { return driver_; }
    // The user-facing text.
    QString description() const;

private:
    AssemblyAIFailure() = default;
    explicit AssemblyAIFailure(const CloudAPIError& e) : cloud_(e) {}
    explicit AssemblyAIFailure(const AssemblyAIError& e) : driver_(e) {}
    std::optional<CloudAPIError> cloud_;
    std::optional<AssemblyAIError> driver_;
};

// Runs one cloud transcription from a local audio file to a finished
// transcript: upload, start, polling every 5 s, result, and the new balance
// booked into the session. Keeps no state between jobs; each call is a job of
// its own that ends exactly once through its completion, on the main thread.
class AssemblyAIService : public QObject {
    Q_OBJECT
public:
    // The parts of the signed-in session the driver needs. All main thread.
    class Session {
    public:
        virtual ~Session() = default;
        // The current access token; nothing when nobody is signed in.
        virtual std::optional<QString> accessToken() = 0;
        // Refreshes the session; nothing when that failed (the holder has signed out).
        virtual void refreshAndGetToken(QObject* context, std::function<void(std::optional<QString>)> done) = 0;
        virtual void updateBalance(qint64 cents) = 0;
    };

    // The file an upload sends, or why there is none.
    using UploadFile = Result<QString, AssemblyAIFailure>;
    using UploadReady = std::function<void(const UploadFile&)>;

    struct Request {
        QString audioURL; // a local file path
        // Makes the file to send (the recording itself, or a compressed copy
        // of it) each time the job has to upload: first and after a lost job
        // alike. Without it audioURL is sent as it is.
        std::function<void(UploadReady)> prepareUpload;
        std::optional<int> speakersExpected;
        QString language;
        std::optional<QStringList> keytermsPrompt;
        std::optional<QStringList> knownSpeakers;
        // Accepted for the companies' spelling rules; the start request has no
        // field for them, so nothing of it is sent.
        std::optional<QList<QVariantMap>> customSpelling;
        std::optional<QString> title;
        // A job this recording already started that may still finish and be
        // billed: the call continues with it while the backend knows it, and
        // uploads and starts anew only when the backend does not.
        std::optional<QString> jobId;
        // Told the job the backend now works on once it started, and nothing
        // once that job has ended there (its result fetched, or its own error).
        // A job whose start was answered after a cancel is told all the same:
        // it runs and is charged, and a retry continues it.
        std::function<void(const std::optional<QString>& jobId)> onJobChanged;
        // Told true when a job's start goes out, false once the backend
        // answered it (with a job, or a refusal). A start that got no answer
        // stays told as sent: the backend may have made the job.
        std::function<void(bool onItsWay)> onStartSent;
    };

    using StatusFn = std::function<void(const TranscriptionProgress&)>;
    struct Outcome {
        std::optional<TranscriptionResult> result;
        std::optional<AssemblyAIFailure> failure;
    };
    using Done = std::function<void(Outcome)>;

    // Failed status and result requests in a row that are waited out: no
    // answer at all, an unreadable one, or a server error (5xx).
    static constexpr int maxRetries = 3;
    static constexpr qint64 pollIntervalMs = 5000;
    static constexpr qint64 pollingLimitMs = 1800 * 1000;

    // api and session default to the process's client and its signed-in session.
    explicit AssemblyAIService(QObject* parent = nullptr);
    AssemblyAIService(CloudAPIService* api, std::shared_ptr<Session> session, QObject* parent = nullptr);
    ~AssemblyAIService() override;

    // The signed-in session of CloudAuthService.
    static std::shared_ptr<Session> defaultSession();

    void setSession(std::shared_ptr<Session> session) { session_ = std::move(session); }
    void setAPI(CloudAPIService* api) { api_ = api; }

    // Cancelling the token aborts the request in flight or the pause and ends
    // the job with a cancellation; nothing is reported after it. A start
    // already sent is the exception: it is listened to for as long as the
    // request itself lives (its answer, its failure or its own time-out), so
    // the job it made is told and kept whatever the user pressed.
    void transcribe(const Request& request, CancellationTokenPtr cancel, StatusFn onStatusChange, Done done);

    // Some job's start was sent and its answer has not come yet.
    bool hasStartOnItsWay() const { return startsOnTheirWay_ > 0; }

signals:
    // The last start on its way was answered (or ended without an answer).
    void startsAnswered();

private:
    class Job;
    void startSent();
    void startSettled();
    int startsOnTheirWay_ = 0;
    CloudAPIService* api_ = nullptr;
    std::shared_ptr<Session> session_;
};
