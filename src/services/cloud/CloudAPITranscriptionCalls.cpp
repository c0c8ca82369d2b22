// The transcription and analysis calls of the backend client: upload, start,
// status, result, analysis and profile review.

#include "services/cloud/CloudAPIService.h"

#include "core/TextRules.h"
#include "platform/AppLogger.h"
#include "services/cloud/CloudJson.h"
#include "services/cloud/CloudReplyHandling.h"
#include "services/cloud/SendOnceBody.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

static constexpr auto kLogSource = "Halvora/CloudAPIService";

using namespace CloudReplyHandling;

// ---------------------------------------------------------------------------
// Transcription upload and jobs

CloudCallHandle CloudAPIService::getUploadConfig(const QString& token, QObject* context, Done<UploadConfig> done)
{
    auto g = guard(context, std::move(done));
    getUploadConfigOn(g.call, token, g.done);
    return g.call;
}

void CloudAPIService::getUploadConfigOn(const CloudCallHandle& call, const QString& token, Done<UploadConfig> done)
{
    get(call, endpoint(QStringLiteral("/api/transcribe/upload-config")), token,
        completeWithObject(std::move(done), QStringLiteral("Invalid upload config response"),
            [](const QJsonObject& o) -> std::optional<UploadConfig> {
                const auto url = CloudJson::string(o, QStringLiteral("upload_url"));
                const auto key = CloudJson::string(o, QStringLiteral("upload_key"));
                if (!url || !key)
                    return std::nullopt;
                return UploadConfig{*url, *key};
            }));
}

CloudCallHandle CloudAPIService::requestNativeUploadURL(const QString& token, const QString& fileName,
    qint64 fileSizeBytes, const QString& contentType, QObject* context, Done<NativeUploadTarget> done)
{
    auto g = guard(context, std::move(done));
    requestNativeUploadURLOn(g.call, token, fileName, fileSizeBytes, contentType, g.done);
    return g.call;
}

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
            if (auto failure = lowerLevelFailure(call, r))
                return done(*failure);
            if (auto failure = checkResponse(r, StatusRules::UploadURL))
                return done(*failure);
            done(decodeObject(r.body, QStringLiteral("Invalid upload-url response"),
                [](const QJsonObject& o) -> std::optional<NativeUploadTarget> {
                    const auto path = CloudJson::string(o, QStringLiteral("audio_path"));
                    const auto url = CloudJson::string(o, QStringLiteral("upload_url"));
                    if (!path || !url)
                        return std::nullopt;
                    return NativeUploadTarget{*path, *url};
                }));
        });
}

void CloudAPIService::uploadAudioToSignedURL(const CloudCallHandle& call, const QString& filePath,
    const QString& uploadURL, const QString& contentType, ProgressFn onProgress,
    std::function<void(CloudResult<void>)> done)
{
    const QUrl url(uploadURL, QUrl::StrictMode);
    // The address comes from the backend; a file: or other scheme would make
    // the network layer write somewhere on this machine.
    if (!isAcceptableURL(url))
        return completeLater<void>(this, std::move(done), CloudAPIError::networkError(QStringLiteral("Ungültige Upload-URL")));
    auto* file = new QFile(filePath);
    if (!file->open(QIODevice::ReadOnly)) {
        const QString reason = file->errorString();
        delete file;
        return completeLater<void>(this, std::move(done), CloudAPIError::fileRead(reason));
    }
    // Only the content type: the signed address is the authorisation.
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    QNetworkReply* reply = SendOnceBody::send(*network_, request, "PUT", file);
    reportUploadProgress(reply, this, std::move(onProgress));
    send(call, reply, [call, done = std::move(done)](const RawReply& r) {
        if (auto failure = lowerLevelFailure(call, r))
            return done(*failure);
        if (r.status >= 200 && r.status <= 299)
            return done({});
        const QString text = TextRules::graphemePrefix(
            TextRules::trimWhitespaceAndNewlines(QString::fromUtf8(r.body)), 300);
        QString message = QStringLiteral("Supabase-Upload fehlgeschlagen (HTTP %1)").arg(r.status);
        if (!text.isEmpty())
            message += QStringLiteral(": ") + text;
        done(CloudAPIError::serverError(message));
    });
}

void CloudAPIService::uploadLegacy(const CloudCallHandle& call, const QString& filePath, const UploadConfig& config,
    ProgressFn onProgress, std::function<void(CloudResult<QString>)> done)
{
    auto* file = new QFile(filePath);
    if (!file->open(QIODevice::ReadOnly)) {
        const QString reason = file->errorString();
        delete file;
        return completeLater<QString>(this, std::move(done), CloudAPIError::fileRead(reason));
    }
    const QUrl url(config.uploadURL, QUrl::StrictMode);
    if (!isAcceptableURL(url)) {
        delete file;
        return completeLater<QString>(this, std::move(done), CloudAPIError::networkError(QStringLiteral("Ungültige Upload-URL")));
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    // The transcription service expects its key as given, without "Bearer ".
    request.setRawHeader("authorization", config.uploadKey.toUtf8());
    request.setRawHeader("content-type", "application/octet-stream");
    request.setRawHeader("User-Agent", userAgentHeader_);
    QNetworkReply* reply = SendOnceBody::send(*network_, request, "POST", file);
    reportUploadProgress(reply, this, std::move(onProgress));
    send(call, reply, [call, done = std::move(done)](const RawReply& r) {
        if (auto failure = lowerLevelFailure(call, r))
            return done(*failure);
        if (r.status < 200 || r.status > 299)
            return done(CloudAPIError::serverError(QStringLiteral("Audio-Upload fehlgeschlagen (HTTP %1)").arg(r.status)));
        done(decodeObject(r.body, QStringLiteral("Invalid AssemblyAI upload response"),
            [](const QJsonObject& o) { return CloudJson::string(o, QStringLiteral("upload_url")); }));
    });
}

QJsonObject CloudAPIService::buildStartBody(const QJsonObject& audioReference, const QString& language,
    std::optional<int> speakersExpected, const std::optional<QStringList>& keytermsPrompt,
    const std::optional<QStringList>& knownSpeakers, const std::optional<QString>& filename)
{
    QJsonObject body = audioReference;
    body.insert(QStringLiteral("language"), language);
    if (speakersExpected && *speakersExpected > 0)
        body.insert(QStringLiteral("speakers_expected"), *speakersExpected);
    if (keytermsPrompt && !keytermsPrompt->isEmpty())
        body.insert(QStringLiteral("keyterms_prompt"), QJsonArray::fromStringList(*keytermsPrompt));
    if (knownSpeakers) {
        QStringList names;
        for (const QString& name : *knownSpeakers) {
            if (TextRules::trimWhitespaceAndNewlines(name).isEmpty())
                continue;
            names << TextRules::graphemePrefix(name, 35);
        }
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
    const QFileInfo info(audioPath);
    const QString fileName = info.fileName();
    const qint64 size = info.exists() ? info.size() : 0;
    const QString type = contentType(fileName);

    auto startJob = [this, call, token, language, speakersExpected, keytermsPrompt, knownSpeakers, filename,
                        done = g.done](const QJsonObject& reference, bool nativeRoad) {
        if (call->isCancelled())
            return done(CloudAPIError::cancelled());
        const QJsonObject body = buildStartBody(reference, language, speakersExpected, keytermsPrompt, knownSpeakers, filename);
        post(call, QStringLiteral("/api/transcribe/start"), body, token,
            completeWithObject(done, QStringLiteral("Invalid transcription start response"),
                [nativeRoad](const QJsonObject& o) -> std::optional<TranscriptionStartResponse> {
                    const auto jobId = CloudJson::string(o, QStringLiteral("job_id"));
                    if (!jobId)
                        return std::nullopt;
                    if (nativeRoad)
                        AppLogger::shared().info(QStringLiteral("Native-v2-Upload abgeschlossen, job gestartet"), kLogSource);
                    return TranscriptionStartResponse{*jobId};
                }));
    };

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
                if (r.error().is(CloudAPIError::Kind::NativeUploadUnavailable)) {
                    AppLogger::shared().warning(
                        QStringLiteral("Native-v2-Upload nicht verfügbar — Legacy-Pfad wird genutzt"), kLogSource);
                    return legacyRoad();
                }
                return done(r.error());
            }
            if (call->isCancelled())
                return done(CloudAPIError::cancelled());
            const QString audioPathOnServer = r.value().audioPath;
            uploadAudioToSignedURL(call, audioPath, r.value().uploadURL, type, onUploadProgress,
                [startJob, audioPathOnServer, done](CloudResult<void> uploaded) {
                    if (!uploaded)
                        return done(uploaded.error());
                    startJob(QJsonObject{{QStringLiteral("audio_path"), audioPathOnServer}}, true);
                });
        });
    return call;
}

CloudCallHandle CloudAPIService::getTranscriptionStatus(const QString& token, const QString& jobId, QObject* context,
    Done<TranscriptionStatusResponse> done)
{
    auto g = guard(context, std::move(done));
    const QUrl url = endpoint(QStringLiteral("/api/transcribe/status"), {{QStringLiteral("job_id"), jobId}});
    get(g.call, url, token,
        completeWithObject(g.done, QStringLiteral("Invalid status response"),
            [](const QJsonObject& o) -> std::optional<TranscriptionStatusResponse> {
                const auto status = CloudJson::string(o, QStringLiteral("status"));
                if (!status)
                    return std::nullopt;
                return TranscriptionStatusResponse{*status, CloudJson::string(o, QStringLiteral("error"))};
            }));
    return g.call;
}

CloudCallHandle CloudAPIService::getTranscriptionResult(const QString& token, const QString& jobId, QObject* context,
    Done<TranscriptionResultResponse> done)
{
    auto g = guard(context, std::move(done));
    const QUrl url = endpoint(QStringLiteral("/api/transcribe/result"), {{QStringLiteral("job_id"), jobId}});
    auto fields = [](const QJsonObject& o) -> std::optional<TranscriptionResultResponse> {
        TranscriptionResultResponse out;
        out.text = CloudJson::string(o, QStringLiteral("text")).value_or(QString());
        for (const QJsonObject& u : CloudJson::objectList(o, QStringLiteral("utterances")).value_or(QList<QJsonObject>())) {
            const auto speaker = CloudJson::string(u, QStringLiteral("speaker"));
            const auto text = CloudJson::string(u, QStringLiteral("text"));
            const auto start = CloudJson::number(u, QStringLiteral("start"));
            const auto end = CloudJson::number(u, QStringLiteral("end"));
            if (speaker && text && start && end)
                out.utterances << CloudUtterance{*speaker, *text, *start, *end};
        }
        out.duration = CloudJson::number(o, QStringLiteral("duration")).value_or(0.0);
        out.detectedSpeakers = CloudJson::stringList(o, QStringLiteral("detected_speakers")).value_or(QStringList());
        out.language = CloudJson::string(o, QStringLiteral("language"));
        out.costCents = CloudJson::integer(o, QStringLiteral("cost_cents")).value_or(0);
        out.newBalanceCents = CloudJson::integer(o, QStringLiteral("new_balance_cents"));
        out.speakerMapping = CloudJson::stringMap(o, QStringLiteral("speaker_mapping"));
        return out;
    };
    get(g.call, url, token, completeWithObject(g.done, QStringLiteral("Invalid result response"), fields));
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
    if (customPrompt)
        body.insert(QStringLiteral("custom_prompt"), *customPrompt);
    if (entityContext)
        body.insert(QStringLiteral("entity_context"), *entityContext);
    auto fields = [](const QJsonObject& o) -> std::optional<AnalyzeResponse> {
        const auto result = CloudJson::string(o, QStringLiteral("result"));
        if (!result)
            return std::nullopt;
        AnalyzeResponse out;
        out.result = *result;
        out.costCents = CloudJson::integer(o, QStringLiteral("cost_cents")).value_or(0);
        out.newBalanceCents = CloudJson::integer(o, QStringLiteral("new_balance_cents"));
        for (const QJsonObject& e : CloudJson::objectList(o, QStringLiteral("review_items")).value_or(QList<QJsonObject>())) {
            const auto quote = CloudJson::string(e, QStringLiteral("quote"));
            const auto suspected = CloudJson::string(e, QStringLiteral("suspected_name"));
            if (!quote || !suspected)
                continue;
            TranscriptReviewItem item;
            item.quote = *quote;
            item.suspectedName = *suspected;
            item.confidence = CloudJson::number(e, QStringLiteral("confidence")).value_or(0.0);
            item.question = CloudJson::string(e, QStringLiteral("question")).value_or(QString());
            item.state = TranscriptReviewItem::State::Pending;
            item.kind = CloudJson::string(e, QStringLiteral("kind")) == QStringLiteral("term")
                ? TranscriptReviewItem::Kind::Term
                : TranscriptReviewItem::Kind::Person;
            item.observed = CloudJson::string(e, QStringLiteral("observed"));
            out.reviewItems << item;
        }
        return out;
    };
    post(g.call, QStringLiteral("/api/analyze"), body, token,
        completeWithObject(g.done, QStringLiteral("Invalid analyze response"), fields));
    return g.call;
}

CloudCallHandle CloudAPIService::fetchReview(const QString& token, const QString& transcript, const QString& language,
    const QList<ReviewAttendee>& attendees, QObject* context, Done<ReviewResponse> done)
{
    auto g = guard(context, std::move(done));
    QJsonArray people;
    for (const ReviewAttendee& a : attendees) {
        QJsonObject person{{QStringLiteral("participant_id"), TextRules::uuidString(a.id)},
            {QStringLiteral("name"), a.name}, {QStringLiteral("current_profile_markdown"), a.profileMarkdown}};
        if (a.lastUpdated && a.lastUpdated->isValid())
            person.insert(QStringLiteral("profile_last_updated"), a.lastUpdated->toUTC().toString(Qt::ISODate));
        people.append(person);
    }
    const QJsonObject body{{QStringLiteral("transcript"), transcript}, {QStringLiteral("language"), language},
        {QStringLiteral("attendees"), people}};
    auto fields = [](const QJsonObject& o) -> std::optional<ReviewResponse> {
        const auto groups = CloudJson::objectList(o, QStringLiteral("profile_diffs"));
        if (!groups)
            return std::nullopt;
        ReviewResponse out;
        for (const QJsonObject& g : *groups) {
            const auto id = CloudJson::string(g, QStringLiteral("participant_id"));
            const auto lines = CloudJson::objectList(g, QStringLiteral("diff_lines"));
            if (!id || !isCanonicalUuidText(*id) || !lines)
                continue;
            ProfileDiffGroup group;
            group.participantID = QUuid::fromString(*id);
            for (const QJsonObject& l : *lines) {
                const auto kind = CloudJson::string(l, QStringLiteral("kind"));
                const auto content = CloudJson::string(l, QStringLiteral("content"));
                if (!kind || !content)
                    continue;
                group.diffLines << ProfileDiffLine{*kind, *content, CloudJson::string(l, QStringLiteral("section_hint"))};
            }
            out.profileDiffs << group;
        }
        out.costCents = CloudJson::integer(o, QStringLiteral("cost_cents")).value_or(0);
        out.newBalanceCents = CloudJson::integer(o, QStringLiteral("new_balance_cents"));
        return out;
    };
    post(g.call, QStringLiteral("/api/review"), body, token,
        completeWithObject(g.done, QStringLiteral("Invalid review response"), fields));
    return g.call;
}
