#include "services/cloud/AssemblyAIService.h"

#include "core/TextRules.h"
#include "localization/LocalizationService.h"
#include "platform/Clock.h"
#include "platform/AppLogger.h"
#include "services/cloud/CloudAPIService.h"
#include "services/cloud/CloudAuthService.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <utility>

static constexpr auto kLogSource = "Halvora/AssemblyAIService";

namespace {
// What a refusal of the backend means for the user, read from its status and,
// for the audio, from its words; those words themselves only reach the log.
enum class Refusal { refused, audioUnusable, serverTrouble, tryLater };

bool mentionsTheAudio(const QString& text)
{
    static const QStringList hints {QStringLiteral("audio"), QStringLiteral("duration"), QStringLiteral("too short"),
        QStringLiteral("codec"), QStringLiteral("decod"), QStringLiteral("transcod"), QStringLiteral("speech"),
        QStringLiteral("silen"), QStringLiteral("media")};
    const QString lower = text.toLower();
    return std::any_of(hints.begin(), hints.end(), [&](const QString& h) { return lower.contains(h); });
}

std::optional<Refusal> refusalOf(const CloudAPIError& e)
{
    if (e.is(CloudAPIError::Kind::ServiceOverloaded))
        return Refusal::tryLater;
    if (!e.isBackendRefusal())
        return std::nullopt;
    const int status = e.httpStatus();
    if (status == 429 || status == 503)
        return Refusal::tryLater;
    if (status == 413 || status == 415 || status == 422 || mentionsTheAudio(e.message()))
        return Refusal::audioUnusable;
    if (status >= 500)
        return Refusal::serverTrouble;
    return Refusal::refused;
}

QString refusalText(Refusal r)
{
    switch (r) {
    case Refusal::refused:
        return localized("Der Server hat den Auftrag abgelehnt. Bitte versuche es erneut oder wende dich an den Support.");
    case Refusal::audioUnusable:
        return localized("Die Aufnahme lässt sich nicht transkribieren: Die Audiodatei ist leer, zu kurz oder beschädigt.");
    case Refusal::serverTrouble:
        return AssemblyAIError::serverTrouble().description();
    case Refusal::tryLater:
        return localized("Der Server ist gerade ausgelastet. Bitte versuche es in ein paar Minuten erneut.");
    }
    return {};
}
}

QString AssemblyAIFailure::description() const
{
    if (cloud_) {
        if (const std::optional<Refusal> refusal = refusalOf(*cloud_))
            return refusalText(*refusal);
        return cloud_->description();
    }
    if (driver_) {
        // A job the backend gave up on carries the transcription vendor's own
        // words; they went to the log, the user gets ours.
        if (driver_->kind() == AssemblyAIError::Case::transcriptionFailed)
            return refusalText(mentionsTheAudio(driver_->message()) ? Refusal::audioUnusable : Refusal::serverTrouble);
        return driver_->description();
    }
    return CloudAPIError::cancelled().description();
}

// One running transcription. Lives until it has reported its outcome.
class AssemblyAIService::Job : public QObject {
public:
    Job(AssemblyAIService* owner, Request request, CancellationTokenPtr cancel, StatusFn status, Done done)
        : QObject(owner)
        , owner_(owner)
        , api_(owner->api_)
        , session_(owner->session_)
        , request_(std::move(request))
        , cancel_(cancel ? std::move(cancel) : CancellationToken::create())
        , status_(std::move(status))
        , done_(std::move(done))
    {
    }

    void run()
    {
        if (cancel_->isCancelled())
            return fail(AssemblyAIFailure::cancelled());
        const std::optional<QString> token = session_ ? session_->accessToken() : std::nullopt;
        if (!token || token->isEmpty())
            return fail(AssemblyAIFailure::cloud(CloudAPIError::unauthorized()));
        if (request_.jobId && !request_.jobId->isEmpty())
            return resume(*token, *request_.jobId);
        upload(*token);
    }

private:
    // Every upload, the first one and one after a lost job, sends what the
    // caller prepares for it.
    void upload(const QString& token)
    {
        if (!request_.prepareUpload)
            return startWithFile(token, request_.audioURL);
        QPointer<Job> self(this);
        request_.prepareUpload([self, token](const UploadFile& file) {
            if (!self || self->finished_)
                return;
            if (self->cancel_->isCancelled())
                return self->fail(AssemblyAIFailure::cancelled());
            if (!file)
                return self->fail(file.error());
            self->startWithFile(token, file.value());
        });
    }

    void startWithFile(const QString& token, const QString& path)
    {
        uploadPath_ = path;
        const QFileInfo info(uploadPath_);
        report(TranscriptionProgress::uploading(0, info.exists() ? info.size() : 0));
        start(token, false);
    }

    void start(const QString& token, bool repeated)
    {
        QPointer<Job> self(this);
        auto onUpload = [self](qint64 sent, qint64 total) {
            if (self)
                self->report(TranscriptionProgress::uploading(sent, total));
        };
        std::optional<int> speakers = request_.speakersExpected;
        const CloudCallHandle call = api_->startTranscription(token, uploadPath_, request_.language, speakers,
            request_.keytermsPrompt, request_.knownSpeakers, request_.title, onUpload, this,
            [this, token, repeated](CloudResult<TranscriptionStartResponse> r) {
                startAnswered(r);
                if (!answerStillWanted())
                    return;
                if (!r) {
                    if (r.error().is(CloudAPIError::Kind::Unauthorized) && !repeated)
                        return refresh([this](const QString& fresh) { start(fresh, true); });
                    return fail(AssemblyAIFailure::cloud(r.error()));
                }
                currentToken_ = token;
                AppLogger::shared().info(QStringLiteral("Cloud transcription started: job_id=%1, language=%2")
                                             .arg(jobId_, request_.language),
                    kLogSource);
                report(TranscriptionProgress::transcribing());
                pollStart_ = Clock::shared().now();
                poll();
            });
        watch(call);
        const std::weak_ptr<CloudCall> weakCall = call;
        call->setOnChargedRequestSent([self, weakCall] {
            if (self)
                self->startSent(weakCall.lock());
        });
    }

    // From here the backend makes a job that runs and is charged whatever we
    // do: a cancel no longer aborts the request but listens to it to its end
    // (an answer, a failure or the request's own time-out), so the job is
    // kept as any cancelled job is kept. No bound of ours cuts it shorter:
    // a job named after our bound would be paid and never fetched.
    void startSent(const CloudCallHandle& call)
    {
        if (finished_ || !call)
            return;
        startOnItsWay_ = true;
        owner_->startSent();
        if (request_.onStartSent)
            request_.onStartSent(true);
        cancel_->setOnCancel([] {
            AppLogger::shared().info(QStringLiteral("Cancelled while a job's start is on its way — waiting for its answer"), kLogSource);
        });
    }

    // A job an answer names is told before anything else, also after a cancel.
    void startAnswered(const CloudResult<TranscriptionStartResponse>& r)
    {
        if (finished_)
            return;
        if (r) {
            jobId_ = r.value().jobId;
            jobChanged(jobId_);
        }
        // Only an answer of the backend says that no job was made; a start
        // that got none (a lost connection, our own abort) may have made one.
        const bool answered = r || r.error().httpStatus() >= 300;
        if (answered && request_.onStartSent)
            request_.onStartSent(false);
        settleStart();
    }

    void settleStart()
    {
        if (std::exchange(startOnItsWay_, false))
            owner_->startSettled();
    }

    // The job started earlier for this recording: its first status answer
    // decides whether it goes on or a new one is started.
    void resume(const QString& token, const QString& jobId)
    {
        jobId_ = jobId;
        currentToken_ = token;
        resuming_ = true;
        AppLogger::shared().info(QStringLiteral("Cloud transcription resumed: job_id=") + jobId_, kLogSource);
        report(TranscriptionProgress::transcribing());
        pollStart_ = Clock::shared().now();
        poll();
    }

    // The backend no longer knows the earlier job, or it ended in an error:
    // nothing of it can be billed any more, so the recording goes up again.
    void startAfresh(const QString& why)
    {
        AppLogger::shared().warning(QStringLiteral("Cloud job %1 not continued (%2) — starting a new one").arg(jobId_, why), kLogSource);
        resuming_ = false;
        jobId_.clear();
        jobChanged(std::nullopt);
        upload(currentToken_);
    }

    void jobChanged(const std::optional<QString>& jobId)
    {
        if (request_.onJobChanged)
            request_.onJobChanged(jobId);
    }

    void poll()
    {
        if (finished_)
            return;
        if (cancel_->isCancelled())
            return fail(AssemblyAIFailure::cancelled());
        if (pollStart_.msecsTo(Clock::shared().now()) > pollingLimitMs) {
            AppLogger::shared().error(QStringLiteral("Cloud polling timeout after 30 minutes for job ") + jobId_, kLogSource);
            return fail(AssemblyAIFailure::driver(AssemblyAIError::pollingTimeout()));
        }
        const CloudCallHandle call = api_->getTranscriptionStatus(currentToken_, jobId_, this,
            [this](CloudResult<TranscriptionStatusResponse> r) {
                if (!answerStillWanted())
                    return;
                if (!r)
                    return pollFailed(r.error());
                const QString& status = r.value().status;
                // An answer shows the backend alive, but "completed" only
                // leads to the result fetch: its failures go on counting, or
                // a result that never comes would be asked for without end.
                if (status != QLatin1String("completed"))
                    failures_ = 0;
                if (std::exchange(resuming_, false) && status == QLatin1String("error"))
                    return startAfresh(QStringLiteral("status error"));
                if (status == QLatin1String("completed"))
                    return fetchResult();
                if (status == QLatin1String("error")) {
                    const std::optional<QString>& text = r.value().error;
                    AppLogger::shared().error(
                        QStringLiteral("Cloud transcription error: ") + text.value_or(QStringLiteral("unknown")), kLogSource);
                    jobChanged(std::nullopt);
                    return fail(AssemblyAIFailure::driver(
                        AssemblyAIError::transcriptionFailed(text.value_or(QStringLiteral("Unknown error")))));
                }
                if (status == QLatin1String("processing"))
                    report(TranscriptionProgress::transcribing());
                else if (status == QLatin1String("queued"))
                    report(TranscriptionProgress::queued());
                pause(pollIntervalMs);
            });
        watch(call);
    }

    void fetchResult()
    {
        const CloudCallHandle call = api_->getTranscriptionResult(currentToken_, jobId_, this,
            [this](CloudResult<TranscriptionResultResponse> r) {
                if (!answerStillWanted())
                    return;
                if (!r)
                    return pollFailed(r.error());
                succeed(r.value());
            });
        watch(call);
    }

    void pollFailed(const CloudAPIError& error)
    {
        if (error.isCancelled())
            return fail(AssemblyAIFailure::cancelled());
        if (error.is(CloudAPIError::Kind::Unauthorized)) {
            AppLogger::shared().warning(
                QStringLiteral("Cloud polling: 401 für job %1 — Token wird aktualisiert").arg(jobId_), kLogSource);
            return refresh([this](const QString& fresh) {
                currentToken_ = fresh;
                poll();
            });
        }
        if (resuming_ && (error.httpStatus() == 404 || error.httpStatus() == 410))
            return startAfresh(QStringLiteral("HTTP %1").arg(error.httpStatus()));
        // A backend answer (or one the client could not read as one) is final;
        // failures below the protocol and passing server errors are worth
        // waiting for: giving up on a job that may still finish would have a
        // retry pay for a second one.
        const bool transient = error.isTransport() || error.is(CloudAPIError::Kind::InvalidJson) || error.isServerSide();
        if (!transient)
            return fail(AssemblyAIFailure::cloud(error));
        ++failures_;
        if (failures_ > maxRetries) {
            AppLogger::shared().error(
                QStringLiteral("Cloud polling aborted after %1 retries: %2").arg(maxRetries).arg(error.description()),
                kLogSource);
            // Answers that kept failing are the server's trouble, not a lost network.
            if (!error.isTransport())
                return fail(AssemblyAIFailure::driver(AssemblyAIError::serverTrouble()));
            return fail(AssemblyAIFailure::driver(AssemblyAIError::networkInterrupted(failures_)));
        }
        const qint64 pauseSeconds = 5LL << failures_;
        AppLogger::shared().warning(QStringLiteral("Cloud polling network error (attempt %1/%2), retrying in %3s")
                                        .arg(failures_)
                                        .arg(maxRetries)
                                        .arg(pauseSeconds),
            kLogSource);
        report(TranscriptionProgress::retrying(failures_, maxRetries));
        pause(pauseSeconds * 1000);
    }

    void refresh(std::function<void(const QString&)> next)
    {
        if (!session_)
            return fail(AssemblyAIFailure::cloud(CloudAPIError::unauthorized()));
        QPointer<Job> self(this);
        session_->refreshAndGetToken(this, [self, next = std::move(next)](std::optional<QString> fresh) {
            if (!self || self->finished_)
                return;
            if (self->cancel_->isCancelled())
                return self->fail(AssemblyAIFailure::cancelled());
            if (!fresh || fresh->isEmpty())
                return self->fail(AssemblyAIFailure::cloud(CloudAPIError::unauthorized()));
            next(*fresh);
        });
    }

    // Every answer first ends its step's cancel handler; an answer that arrives
    // after the job ended or was cancelled changes nothing.
    bool answerStillWanted()
    {
        if (finished_)
            return false;
        cancel_->clearOnCancel();
        if (cancel_->isCancelled()) {
            fail(AssemblyAIFailure::cancelled());
            return false;
        }
        return true;
    }

    void pause(qint64 ms)
    {
        const Clock::TimerId id = Clock::shared().singleShot(ms, this, [this] {
            cancel_->clearOnCancel();
            poll();
        });
        cancel_->setOnCancel([this, id] {
            Clock::shared().cancel(id);
            fail(AssemblyAIFailure::cancelled());
        });
    }

    void watch(const CloudCallHandle& call)
    {
        if (!call || call->isFinished() || finished_)
            return;
        cancel_->setOnCancel([call] { call->cancel(); });
    }

    void succeed(const TranscriptionResultResponse& r)
    {
        jobChanged(std::nullopt);
        if (session_ && r.newBalanceCents)
            session_->updateBalance(*r.newBalanceCents);
        AppLogger::shared().info(QStringLiteral("Cloud transcription complete: %1 utterances, cost=%2 cents")
                                     .arg(r.utterances.size())
                                     .arg(r.costCents),
            kLogSource);
        TranscriptionResult result;
        result.text = r.text;
        result.utterances.reserve(r.utterances.size());
        for (const CloudUtterance& u : r.utterances)
            result.utterances.append(Utterance(u.speaker, u.text, u.start, u.end));
        result.duration = r.duration;
        result.detectedSpeakers = r.detectedSpeakers;
        result.language = r.language;
        result.speakerMapping = r.speakerMapping;
        Outcome out;
        out.result = std::move(result);
        finish(std::move(out));
    }

    void fail(const AssemblyAIFailure& failure)
    {
        // The user reads plain words; what the backend said is kept for support.
        if (const std::optional<CloudAPIError>& e = failure.cloudError(); e && (e->isBackendRefusal() || e->is(CloudAPIError::Kind::ServiceOverloaded)))
            AppLogger::shared().warning(QStringLiteral("Cloud request refused (HTTP %1): %2")
                                            .arg(e->httpStatus())
                                            .arg(TextRules::graphemePrefix(TextRules::trimWhitespaceAndNewlines(e->message()), 300)),
                kLogSource);
        Outcome out;
        out.failure = failure;
        finish(std::move(out));
    }

    void finish(Outcome out)
    {
        if (finished_)
            return;
        finished_ = true;
        settleStart();
        cancel_->clearOnCancel();
        Done done = std::move(done_);
        deleteLater();
        if (done)
            done(std::move(out));
    }

    void report(const TranscriptionProgress& p)
    {
        if (!finished_ && !cancel_->isCancelled() && status_)
            status_(p);
    }

    AssemblyAIService* owner_;
    CloudAPIService* api_;
    std::shared_ptr<Session> session_;
    Request request_;
    CancellationTokenPtr cancel_;
    StatusFn status_;
    Done done_;
    QString uploadPath_;
    QString jobId_;
    QString currentToken_;
    QDateTime pollStart_;
    int failures_ = 0;
    // Continuing an earlier job until its first status answer.
    bool resuming_ = false;
    bool finished_ = false;
    // The start is sent and not answered yet.
    bool startOnItsWay_ = false;
};

AssemblyAIService::AssemblyAIService(QObject* parent)
    : AssemblyAIService(&CloudAPIService::shared(), defaultSession(), parent)
{
}

AssemblyAIService::AssemblyAIService(CloudAPIService* api, std::shared_ptr<Session> session, QObject* parent)
    : QObject(parent)
    , api_(api)
    , session_(std::move(session))
{
}

AssemblyAIService::~AssemblyAIService() = default;

void AssemblyAIService::startSent() { ++startsOnTheirWay_; }

void AssemblyAIService::startSettled()
{
    if (startsOnTheirWay_ > 0 && --startsOnTheirWay_ == 0)
        emit startsAnswered();
}

void AssemblyAIService::transcribe(const Request& request, CancellationTokenPtr cancel, StatusFn onStatusChange, Done done)
{
    auto* job = new Job(this, request, std::move(cancel), std::move(onStatusChange), std::move(done));
    job->run();
}

namespace {
// The process's signed-in session as the driver sees it.
class CloudAuthSession final : public AssemblyAIService::Session {
public:
    std::optional<QString> accessToken() override
    {
        const CloudResult<QString> token = CloudAuthService::shared().getAccessToken();
        if (!token)
            return std::nullopt;
        return token.value();
    }
    void refreshAndGetToken(QObject* context, std::function<void(std::optional<QString>)> done) override
    {
        CloudAuthService::shared().refreshAndGetToken(context, [done = std::move(done)](CloudResult<QString> token) {
            done(token ? std::optional<QString>(token.value()) : std::nullopt);
        });
    }
    void updateBalance(qint64 cents) override { CloudAuthService::shared().updateBalance(cents); }
};
}

std::shared_ptr<AssemblyAIService::Session> AssemblyAIService::defaultSession()
{
    return std::make_shared<CloudAuthSession>();
}
