// The transcription and analysis calls of the backend client: upload, start,
// status, result, analysis and profile review.

#include "services/cloud/CloudAPIService.h"

#include "core/FixedDates.h"
#include "core/TextRules.h"
#include "platform/AppLogger.h"
#include "platform/OutsideFile.h"
#include "services/cloud/CloudAnswers.h"
#include "services/cloud/CloudReplyHandling.h"
#include "services/cloud/SendOnceBody.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <limits>

// Carries a recording from a local file to a started transcription job, and sends the polling,
// analysis and review requests. The public methods pass their callback through guard and send
// under the handle it yields, and that same handle is what the caller gets back to cancel.
// Starting a job chains several requests under one handle: ask for a signed address, PUT the file
// there, then post the start request with a reference to the stored audio. If the backend answers
// that the signed route is unavailable, the chain fetches an upload configuration and sends the
// file that way before the same start request. A failure on the way ends the chain with its error,
// and cancellation is checked again between the steps.
static constexpr auto kLogSource = "Halvora/CloudAPIService";

using namespace CloudReplyHandling;

namespace {
// A meeting's audio as the upload's body. What stands at its path may have
// been replaced: a FIFO would hold the main thread in its open for good, a
// device would be read without end. The door opens only a regular file and
// never waits; the body reads the size it saw.
QFile* openForUpload(const QString& path, QString* reason)
{
    const OutsideFile door(path, std::numeric_limits<qint64>::max());
    // handOver can come back null in two ways, and the reason tells them apart: the door is open
    // but gave no file, or it did not open and names its own problem with the path. A non-null
    // file belongs to the caller, who must pass it on to a request or delete it.
    QFile* file = door.handOver();
    if (!file)
        *reason = door.isOpen() ? QStringLiteral("no descriptor left") : door.problem() + QStringLiteral(": ") + path;
    return file;
}
}

// ---------------------------------------------------------------------------
// Transcription upload and jobs

CloudCallHandle CloudAPIService::getUploadConfig(const QString& token, QObject* context, Done<UploadConfig> done)
{
    // g.call and g.done belong together: the request must run under the handle that is returned,
    // or the caller's cancel() would not reach it.
    auto g = guard(context, std::move(done));
    getUploadConfigOn(g.call, token, g.done);
    return g.call;
}

// Takes an existing handle instead of making one, so startTranscription can run this request as
// one step of a longer call. The public method wraps it for standalone use.
void CloudAPIService::getUploadConfigOn(const CloudCallHandle& call, const QString& token, Done<UploadConfig> done)
{
    get(call, endpoint(QStringLiteral("/api/transcribe/upload-config")), token,
        completeWith(std::move(done), CloudAnswers::uploadConfig));
}

CloudCallHandle CloudAPIService::requestNativeUploadURL(const QString& token, const QString& fileName,
    qint64 fileSizeBytes, const QString& contentType, QObject* context, Done<NativeUploadTarget> done)
{
    auto g = guard(context, std::move(done));
    requestNativeUploadURLOn(g.call, token, fileName, fileSizeBytes, contentType, g.done);
    return g.call;
}

// Like getUploadConfigOn, this works under the caller's handle. The size is sent as a JSON number,
// and the name and type describe the file only; no audio travels in this request.
void CloudAPIService::requestNativeUploadURLOn(const CloudCallHandle& call, const QString& token,
    const QString& fileName, qint64 fileSizeBytes, const QString& contentType, Done<NativeUploadTarget> done)
{
    const QJsonObject body{{QStringLiteral("file_name"), fileName}, {QStringLiteral("file_size_bytes"), fileSizeBytes},
        {QStringLiteral("content_type"), contentType}};
    // This request always carries the bearer header, even for an empty token.
    QNetworkRequest request = makeRequest(endpoint(QStringLiteral("/api/transcribe/upload-url")), QString(), true);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    send(call, SendOnceBody::send(*network_, request, "POST", QJsonDocument(body).toJson(QJsonDocument::Compact)),
        [call, done](const RawReply& r) {
            // Transport failures must be sorted out first, because checkResponse judges only the
            // HTTP status and would be looking at a reply that may have none.
            if (auto failure = lowerLevelFailure(call, r))
                return done(*failure);
            // The UploadURL rules are chosen because startTranscription acts on the kind of error
            // passed on here: NativeUploadUnavailable sends it down the other upload route, other
            // kinds end the call.
            if (auto failure = checkResponse(r, StatusRules::UploadURL))
                return done(*failure);
            done(logIfUnusable(CloudAnswers::nativeUploadTarget(r.body), r.status, r.body));
        });
}

void CloudAPIService::uploadAudioToSignedURL(const CloudCallHandle& call, const QString& filePath,
    const QString& uploadURL, const QString& contentType, ProgressFn onProgress,
    std::function<void(CloudResult<void>)> done)
{
    // Strict parsing leaves a malformed address invalid instead of repairing it, and
    // isAcceptableURL then refuses it. The check comes before the file is opened, so this early
    // return has no file to release.
    const QUrl url(uploadURL, QUrl::StrictMode);
    // The address comes from the backend; a file: or other scheme would make
    // the network layer write somewhere on this machine.
    if (!isAcceptableURL(url))
        return completeLater<void>(this, std::move(done), CloudAPIError::networkError(QStringLiteral("Ungültige Upload-URL")));
    QString reason;
    QFile* file = openForUpload(filePath, &reason);
    if (!file)
        return completeLater<void>(this, std::move(done), CloudAPIError::fileRead(reason));
    // Only the content type: the signed address is the authorisation.
    QNetworkRequest request(url);
    // Qt's transfer timeout counts time without any bytes moving, not the total. A large file may
    // upload for many minutes as long as no pause reaches 60 seconds.
    request.setTransferTimeout(timeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // The open file goes to the request as its body, and nothing below touches or deletes it. It
    // is streamed from disk, so a long recording is not loaded into memory.
    QNetworkReply* reply = SendOnceBody::send(*network_, request, "PUT", file);
    reportUploadProgress(reply, this, std::move(onProgress));
    send(call, reply, [call, done = std::move(done)](const RawReply& r) {
        if (auto failure = lowerLevelFailure(call, r))
            return done(*failure);
        // Success rests on the status alone and the body is not read: 200 or 204 passes, 302 or
        // 403 is a failed upload.
        if (r.status >= 200 && r.status <= 299)
            return done({});
        // The user reads plain words; the log gets what support needs, and
        // none of the storage's words, which may repeat the signed address.
        AppLogger::shared().error(uploadFailureLine(QStringLiteral("Supabase-Upload fehlgeschlagen"), r.status, r.body), kLogSource);
        done(CloudAPIError::uploadFailed(QStringLiteral("Supabase-Upload fehlgeschlagen (HTTP %1)").arg(r.status)));
    });
}

// Sends the file with the address and key from the upload configuration, and yields the audio
// address read from the answer's body. The signed route needs no such answer, since its storage
// path is known before the upload.
void CloudAPIService::uploadLegacy(const CloudCallHandle& call, const QString& filePath, const UploadConfig& config,
    ProgressFn onProgress, std::function<void(CloudResult<QString>)> done)
{
    QString reason;
    QFile* file = openForUpload(filePath, &reason);
    if (!file)
        return completeLater<QString>(this, std::move(done), CloudAPIError::fileRead(reason));
    const QUrl url(config.uploadURL, QUrl::StrictMode);
    if (!isAcceptableURL(url)) {
        // The file is already open here, unlike in uploadAudioToSignedURL, and no request has
        // taken it yet, so it must be deleted by hand before returning.
        delete file;
        return completeLater<QString>(this, std::move(done), CloudAPIError::networkError(QStringLiteral("Ungültige Upload-URL")));
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    // The transcription service expects its key as given, without "Bearer ".
    request.setRawHeader("authorization", config.uploadKey.toUtf8());
    // This route sends a fixed binary type, whatever the file's extension; only the signed route
    // passes on the type worked out from the name.
    request.setRawHeader("content-type", "application/octet-stream");
    request.setRawHeader("User-Agent", userAgentHeader_);
    QNetworkReply* reply = SendOnceBody::send(*network_, request, "POST", file);
    reportUploadProgress(reply, this, std::move(onProgress));
    send(call, reply, [call, done = std::move(done)](const RawReply& r) {
        if (auto failure = lowerLevelFailure(call, r))
            return done(*failure);
        if (r.status < 200 || r.status > 299) {
            AppLogger::shared().error(uploadFailureLine(QStringLiteral("Audio-Upload fehlgeschlagen"), r.status, r.body), kLogSource);
            return done(CloudAPIError::uploadFailed(QStringLiteral("Audio-Upload fehlgeschlagen (HTTP %1)").arg(r.status)));
        }
        // A 2xx status is not yet success: the body must also yield an address, otherwise the
        // parse error is what done receives.
        done(logIfUnusable(CloudAnswers::legacyUploadURL(r.body), r.status, r.body));
    });
}

// Builds on a copy of the audio reference, which holds audio_path or audio_url depending on the
// route taken. Optional values that carry nothing are left out entirely rather than sent as null
// or empty.
QJsonObject CloudAPIService::buildStartBody(const QJsonObject& audioReference, const QString& language,
    std::optional<int> speakersExpected, const std::optional<QStringList>& keytermsPrompt,
    const std::optional<QStringList>& knownSpeakers, const std::optional<QString>& filename)
{
    QJsonObject body = audioReference;
    body.insert(QStringLiteral("language"), language);
    // Zero and negative counts are treated like no count: 3 is sent as speakers_expected, 0 leaves
    // the key out.
    if (speakersExpected && *speakersExpected > 0)
        body.insert(QStringLiteral("speakers_expected"), *speakersExpected);
    if (keytermsPrompt && !keytermsPrompt->isEmpty())
        body.insert(QStringLiteral("keyterms_prompt"), QJsonArray::fromStringList(*keytermsPrompt));
    if (knownSpeakers) {
        QStringList names;
        // Blank names are dropped and the others cut to 35 graphemes, so an accented letter or
        // emoji is not split. Trimming serves only the blank test; the cut works on the name as
        // given, so leading spaces count. From "Anna", "  " and a 40-letter name, two entries
        // remain, the second with 35 letters.
        for (const QString& name : *knownSpeakers) {
            if (TextRules::trimWhitespaceAndNewlines(name).isEmpty())
                continue;
            names << TextRules::graphemePrefix(name, 35);
        }
        // A list holding only blank names ends up empty here, and the key is then omitted just as
        // if no list had been given.
        if (!names.isEmpty())
            body.insert(QStringLiteral("known_speakers"), QJsonArray::fromStringList(names));
    }
    if (filename && !filename->isEmpty())
        body.insert(QStringLiteral("filename"), *filename);
    return body;
}

CloudCallHandle CloudAPIService::startTranscription(const QString& token, const QString& audioPath,
    const QString& language, std::optional<int> speakersExpected, std::optional<QStringList> keytermsPrompt,
    std::optional<QStringList> knownSpeakers, std::optional<QString> filename, ProgressFn onUploadProgress,
    QObject* context, Done<TranscriptionStartResponse> done)
{
    auto g = guard(context, std::move(done));
    const CloudCallHandle call = g.call;
    // A missing file is reported with size 0 and does not stop the call here; it surfaces as a
    // file read error when the upload tries to open it. The name taken from the path goes into the
    // address request, while the separate filename argument goes only into the start body.
    const QFileInfo info(audioPath);
    const QString fileName = info.fileName();
    const qint64 size = info.exists() ? info.size() : 0;
    const QString type = contentType(fileName);

    // Last step of both routes. It captures its values by copy because it runs long after
    // startTranscription has returned. nativeRoad affects only the log line on success, not the
    // request.
    auto startJob = [this, call, token, language, speakersExpected, keytermsPrompt, knownSpeakers, filename,
                        done = g.done](const QJsonObject& reference, bool nativeRoad) {
        // A cancel that falls between two requests has none in flight to abort, so each step asks
        // again before it sends the next one.
        if (call->isCancelled())
            return done(CloudAPIError::cancelled());
        const QJsonObject body = buildStartBody(reference, language, speakersExpected, keytermsPrompt, knownSpeakers, filename);
        // Set only after the cancel check and just before the post, so a call that fails or is
        // cancelled during the upload ends without this mark.
        call->chargedRequestSent();
        post(call, QStringLiteral("/api/transcribe/start"), body, token,
            [done, nativeRoad](CloudResult<QByteArray> r, int status) {
                if (!r)
                    return done(r.error());
                CloudResult<TranscriptionStartResponse> started
                    = logIfUnusable(CloudAnswers::transcriptionStart(r.value()), status, r.value());
                if (started && nativeRoad)
                    AppLogger::shared().info(QStringLiteral("Native-v2-Upload abgeschlossen, job gestartet"), kLogSource);
                done(std::move(started));
            });
    };

    // The fallback route: configuration, then upload, then startJob. It opens the audio file
    // afresh from its path and reports to the same progress callback.
    auto legacyRoad = [this, call, token, audioPath, onUploadProgress, startJob, done = g.done] {
        if (call->isCancelled())
            return done(CloudAPIError::cancelled());
        getUploadConfigOn(call, token, [this, call, audioPath, onUploadProgress, startJob, done](CloudResult<UploadConfig> config) {
            if (!config)
                return done(config.error());
            if (call->isCancelled())
                return done(CloudAPIError::cancelled());
            uploadLegacy(call, audioPath, config.value(), onUploadProgress, [startJob, done](CloudResult<QString> uploaded) {
                if (!uploaded)
                    return done(uploaded.error());
                startJob(QJsonObject{{QStringLiteral("audio_url"), uploaded.value()}}, false);
            });
        });
    };

    requestNativeUploadURLOn(call, token, fileName, size, type,
        [this, call, audioPath, type, onUploadProgress, startJob, legacyRoad, done = g.done](CloudResult<NativeUploadTarget> r) {
            if (!r) {
                // Only this one kind of error leads to the fallback. No audio has been sent at
                // this point, so changing routes does not upload the file twice.
                if (r.error().is(CloudAPIError::Kind::NativeUploadUnavailable)) {
                    AppLogger::shared().warning(
                        QStringLiteral("Native-v2-Upload nicht verfügbar — Legacy-Pfad wird genutzt"), kLogSource);
                    return legacyRoad();
                }
                return done(r.error());
            }
            if (call->isCancelled())
                return done(CloudAPIError::cancelled());
            // Copied out because the result r is gone by the time the upload finishes, and the
            // start request needs this path to name the stored audio.
            const QString audioPathOnServer = r.value().audioPath;
            uploadAudioToSignedURL(call, audioPath, r.value().uploadURL, type, onUploadProgress,
                [startJob, audioPathOnServer, done](CloudResult<void> uploaded) {
                    if (!uploaded)
                        return done(uploaded.error());
                    startJob(QJsonObject{{QStringLiteral("audio_path"), audioPathOnServer}}, true);
                });
        });
    // Returned while the chain is still at its first request; the one handle covers every later
    // step as well.
    return call;
}

CloudCallHandle CloudAPIService::getTranscriptionStatus(const QString& token, const QString& jobId, QObject* context,
    Done<TranscriptionStatusResponse> done)
{
    // Sends a single status request; repeating it until the job is finished is left to the caller.
    auto g = guard(context, std::move(done));
    const QUrl url = endpoint(QStringLiteral("/api/transcribe/status"), {{QStringLiteral("job_id"), jobId}});
    get(g.call, url, token,
        completeWith(g.done, CloudAnswers::transcriptionStatus));
    return g.call;
}

CloudCallHandle CloudAPIService::getTranscriptionResult(const QString& token, const QString& jobId, QObject* context,
    Done<TranscriptionResultResponse> done)
{
    auto g = guard(context, std::move(done));
    const QUrl url = endpoint(QStringLiteral("/api/transcribe/result"), {{QStringLiteral("job_id"), jobId}});
    get(g.call, url, token, completeWith(g.done, CloudAnswers::transcriptionResult));
    return g.call;
}

// ---------------------------------------------------------------------------
// Analysis and review

CloudCallHandle CloudAPIService::analyze(const QString& token, const QString& transcript, const QString& language,
    std::optional<QString> customPrompt, std::optional<QJsonObject> entityContext, QObject* context,
    Done<AnalyzeResponse> done)
{
    auto g = guard(context, std::move(done));
    QJsonObject body{{QStringLiteral("transcript"), transcript}, {QStringLiteral("language"), language}};
    // Only an absent value drops the key. A prompt that is present but empty is still sent, unlike
    // the filename in buildStartBody.
    if (customPrompt)
        body.insert(QStringLiteral("custom_prompt"), *customPrompt);
    if (entityContext)
        body.insert(QStringLiteral("entity_context"), *entityContext);
    // Passes the five-minute wait, 300000 ms, in place of post's default of 60000 ms, which a long
    // analysis could outlast.
    post(g.call, QStringLiteral("/api/analyze"), body, token, completeWith(g.done, CloudAnswers::analyze), analysisAnswerWaitMs);
    return g.call;
}

CloudCallHandle CloudAPIService::fetchReview(const QString& token, const QString& transcript, const QString& language,
    const QList<ReviewAttendee>& attendees, QObject* context, Done<ReviewResponse> done)
{
    auto g = guard(context, std::move(done));
    QJsonArray people;
    // Each attendee becomes one object, in the order given. An empty list still sends attendees,
    // as an empty array.
    for (const ReviewAttendee& a : attendees) {
        QJsonObject person{{QStringLiteral("participant_id"), TextRules::uuidString(a.id)},
            {QStringLiteral("name"), a.name}, {QStringLiteral("current_profile_markdown"), a.profileMarkdown}};
        // The date is added only when present and valid, and is converted to UTC first: 10:00 at
        // UTC+2 goes out as 08:00 UTC. Without it the person is still sent, just lacking that key.
        if (a.lastUpdated && a.lastUpdated->isValid())
            person.insert(QStringLiteral("profile_last_updated"), FixedDates::iso(a.lastUpdated->toUTC()));
        people.append(person);
    }
    const QJsonObject body{{QStringLiteral("transcript"), transcript}, {QStringLiteral("language"), language},
        {QStringLiteral("attendees"), people}};
    post(g.call, QStringLiteral("/api/review"), body, token, completeWith(g.done, CloudAnswers::review), analysisAnswerWaitMs);
    return g.call;
}
