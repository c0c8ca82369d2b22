#include "services/cloud/CloudAnswers.h"

#include "services/cloud/CloudAPIService.h"
#include "services/cloud/CloudJson.h"
#include "services/cloud/CloudReplyHandling.h"

#include <QJsonObject>
#include <QUuid>

using CloudReplyHandling::decodeObject;

namespace {

std::optional<AuthResponse> authResponseFields(const QJsonObject& o)
{
    const auto access = CloudJson::string(o, QStringLiteral("access_token"));
    const auto refresh = CloudJson::string(o, QStringLiteral("refresh_token"));
    const QJsonValue userValue = o.value(QStringLiteral("user"));
    if (!access || !refresh || !userValue.isObject())
        return std::nullopt;
    const auto email = CloudJson::string(userValue.toObject(), QStringLiteral("email"));
    const auto id = CloudJson::string(userValue.toObject(), QStringLiteral("id"));
    if (!email || !id)
        return std::nullopt;
    return AuthResponse{*access, *refresh, *email, *id};
}

// The page is opened by whatever handles the scheme on this desktop.
auto pageURLFields(const QString& key)
{
    return [key](const QJsonObject& o) -> std::optional<QUrl> {
        const auto text = CloudJson::string(o, key);
        if (!text || text->isEmpty())
            return std::nullopt;
        const QUrl url(*text, QUrl::StrictMode);
        if (!CloudAPIService::isAcceptableURL(url))
            return std::nullopt;
        return url;
    };
}

} // namespace

CloudResult<AuthResponse> CloudAnswers::auth(const QByteArray& body)
{
    return decodeObject(body, QStringLiteral("Invalid auth response"), authResponseFields);
}

CloudResult<UnlinkGoogleResponseDTO> CloudAnswers::unlinkGoogle(const QByteArray& body)
{
    const CloudResult<QJsonValue> parsed = CloudJson::parse(body);
    if (!parsed)
        return parsed.error();
    if (!parsed.value().isObject())
        return CloudAPIError::decoding(QStringLiteral("Expected to decode a dictionary."));
    const QJsonObject o = parsed.value().toObject();
    const QJsonValue success = o.value(QStringLiteral("success"));
    const auto providers = CloudJson::stringList(o, QStringLiteral("providers_remaining"));
    const QJsonValue user = o.value(QStringLiteral("user"));
    if (!success.isBool())
        return CloudAPIError::decoding(QStringLiteral("Key \"success\" missing or not a Boolean."));
    if (!providers)
        return CloudAPIError::decoding(QStringLiteral("Key \"providers_remaining\" missing or not a list of texts."));
    if (!user.isObject())
        return CloudAPIError::decoding(QStringLiteral("Key \"user\" missing or not an object."));
    const auto id = CloudJson::string(user.toObject(), QStringLiteral("id"));
    const auto email = CloudJson::string(user.toObject(), QStringLiteral("email"));
    if (!id || !email)
        return CloudAPIError::decoding(QStringLiteral("Key \"user\" lacks \"id\" or \"email\"."));
    return UnlinkGoogleResponseDTO{success.toBool(), *providers, UnlinkGoogleUserDTO{*id, *email}};
}

CloudResult<qint64> CloudAnswers::balance(const QByteArray& body)
{
    return decodeObject(body, QStringLiteral("Invalid balance response"),
        [](const QJsonObject& o) { return CloudJson::integer(o, QStringLiteral("balance_cents")); });
}

CloudResult<QList<CloudTransaction>> CloudAnswers::transactions(const QByteArray& body)
{
    auto fields = [](const QJsonObject& o) -> std::optional<QList<CloudTransaction>> {
        const auto elements = CloudJson::objectList(o, QStringLiteral("transactions"));
        if (!elements)
            return std::nullopt;
        QList<CloudTransaction> out;
        for (const QJsonObject& e : *elements) {
            const auto id = CloudJson::string(e, QStringLiteral("id"));
            const auto type = CloudJson::string(e, QStringLiteral("type"));
            const auto amount = CloudJson::integer(e, QStringLiteral("amount_cents"));
            if (!id || !type || !amount)
                continue;
            out << CloudTransaction{*id, *type, *amount, CloudJson::string(e, QStringLiteral("description")),
                CloudJson::string(e, QStringLiteral("created_at")).value_or(QString())};
        }
        return out;
    };
    return decodeObject(body, QStringLiteral("Invalid transactions response"), fields);
}

CloudResult<QUrl> CloudAnswers::checkoutURL(const QByteArray& body)
{
    return decodeObject(body, QStringLiteral("Invalid checkout response"), pageURLFields(QStringLiteral("checkout_url")));
}

CloudResult<QUrl> CloudAnswers::portalURL(const QByteArray& body)
{
    return decodeObject(body, QStringLiteral("Invalid portal response"), pageURLFields(QStringLiteral("portal_url")));
}

CloudResult<UploadConfig> CloudAnswers::uploadConfig(const QByteArray& body)
{
    return decodeObject(body, QStringLiteral("Invalid upload config response"),
        [](const QJsonObject& o) -> std::optional<UploadConfig> {
            const auto url = CloudJson::string(o, QStringLiteral("upload_url"));
            const auto key = CloudJson::string(o, QStringLiteral("upload_key"));
            if (!url || !key)
                return std::nullopt;
            return UploadConfig{*url, *key};
        });
}

CloudResult<NativeUploadTarget> CloudAnswers::nativeUploadTarget(const QByteArray& body)
{
    return decodeObject(body, QStringLiteral("Invalid upload-url response"),
        [](const QJsonObject& o) -> std::optional<NativeUploadTarget> {
            const auto path = CloudJson::string(o, QStringLiteral("audio_path"));
            const auto url = CloudJson::string(o, QStringLiteral("upload_url"));
            if (!path || !url)
                return std::nullopt;
            return NativeUploadTarget{*path, *url};
        });
}

CloudResult<QString> CloudAnswers::legacyUploadURL(const QByteArray& body)
{
    return decodeObject(body, QStringLiteral("Invalid AssemblyAI upload response"),
        [](const QJsonObject& o) { return CloudJson::string(o, QStringLiteral("upload_url")); });
}

CloudResult<TranscriptionStartResponse> CloudAnswers::transcriptionStart(const QByteArray& body)
{
    return decodeObject(body, QStringLiteral("Invalid transcription start response"),
        [](const QJsonObject& o) -> std::optional<TranscriptionStartResponse> {
            const auto jobId = CloudJson::string(o, QStringLiteral("job_id"));
            if (!jobId)
                return std::nullopt;
            return TranscriptionStartResponse{*jobId};
        });
}

CloudResult<TranscriptionStatusResponse> CloudAnswers::transcriptionStatus(const QByteArray& body)
{
    return decodeObject(body, QStringLiteral("Invalid status response"),
        [](const QJsonObject& o) -> std::optional<TranscriptionStatusResponse> {
            const auto status = CloudJson::string(o, QStringLiteral("status"));
            if (!status)
                return std::nullopt;
            return TranscriptionStatusResponse{*status, CloudJson::string(o, QStringLiteral("error"))};
        });
}

CloudResult<TranscriptionResultResponse> CloudAnswers::transcriptionResult(const QByteArray& body)
{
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
    return decodeObject(body, QStringLiteral("Invalid result response"), fields);
}

CloudResult<AnalyzeResponse> CloudAnswers::analyze(const QByteArray& body)
{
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
    return decodeObject(body, QStringLiteral("Invalid analyze response"), fields);
}

CloudResult<ReviewResponse> CloudAnswers::review(const QByteArray& body)
{
    auto fields = [](const QJsonObject& o) -> std::optional<ReviewResponse> {
        const auto groups = CloudJson::objectList(o, QStringLiteral("profile_diffs"));
        if (!groups)
            return std::nullopt;
        ReviewResponse out;
        for (const QJsonObject& g : *groups) {
            const auto id = CloudJson::string(g, QStringLiteral("participant_id"));
            const auto lines = CloudJson::objectList(g, QStringLiteral("diff_lines"));
            if (!id || !CloudReplyHandling::isCanonicalUuidText(*id) || !lines)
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
    return decodeObject(body, QStringLiteral("Invalid review response"), fields);
}
