/*
 * Turns the raw bytes of a backend answer into typed results, one function per endpoint, with no
 * state kept between calls. Except for unlinkGoogle(), each hands decodeObject() an error text for
 * its endpoint and a small reader that picks fields out of the JSON object. A reader returns an
 * empty optional when a field the endpoint cannot do without is missing. Lists are more forgiving:
 * records() runs an element reader over them and drops the elements that do not read, so one bad
 * entry does not cost the whole answer.
 */
#include "services/cloud/CloudAnswers.h"

#include "services/cloud/CloudAPIService.h"
#include "services/cloud/CloudJson.h"
#include "services/cloud/CloudReplyHandling.h"

#include <QJsonObject>
#include <QUuid>

using CloudJson::integer;
using CloudJson::number;
using CloudJson::objectList;
using CloudJson::string;
using CloudReplyHandling::decodeObject;

namespace {

// The tokens sit at the top level, email and id inside the nested "user" object. All four must be
// present, or there is no AuthResponse at all, so a sign-in never continues with half a session.
std::optional<AuthResponse> authResponseFields(const QJsonObject& o)
{
    // A user that is no object has neither field.
    const QJsonObject user = o.value(u"user").toObject();
    return CloudJson::make<AuthResponse>(
        string(o, u"access_token"), string(o, u"refresh_token"), string(user, u"email"), string(user, u"id"));
}

// The page is opened by whatever handles the scheme on this desktop.
auto pageURLFields(const QString& key)
{
    // The key is captured by value because the returned lambda outlives this call, and with it the
    // reference parameter.
    return [key](const QJsonObject& o) -> std::optional<QUrl> {
        const auto text = string(o, key);
        // A missing key, a value that is no text and an empty text all end the same way: no URL.
        if (!text || text->isEmpty())
            return std::nullopt;
        // StrictMode makes QUrl refuse malformed text, where the default tolerant mode would
        // repair it into an address the backend did not send.
        const QUrl url(*text, QUrl::StrictMode);
        if (!CloudAPIService::isAcceptableURL(url))
            return std::nullopt;
        return url;
    };
}

// The elements of a list that read as a whole record; the others are left out.
template <typename Read>
auto records(const QList<QJsonObject>& elements, const Read& read)
{
    // The element type comes from the reader itself: transaction() returns
    // std::optional<CloudTransaction>, whose value_type makes this a QList<CloudTransaction>. A
    // reader therefore has to return an optional.
    QList<typename std::invoke_result_t<const Read&, const QJsonObject&>::value_type> out;
    // The order of the input is kept. Of three elements whose second does not read, the first and
    // third remain, and nothing tells the caller that one was dropped.
    for (const QJsonObject& e : elements)
        if (auto r = read(e))
            out << std::move(*r);
    return out;
}

// What a paid call cost and the balance after it. A missing balance stays
// missing, so the one shown is kept.
template <typename Paid>
void readCharge(const QJsonObject& o, Paid& out)
{
    // A missing cost becomes 0, so callers cannot tell it from a call that cost nothing.
    out.costCents = integer(o, u"cost_cents").value_or(0);
    out.newBalanceCents = integer(o, u"new_balance_cents");
}

// An entry without id, type or amount is dropped rather than listed with an invented amount of 0.
// A missing description stays an empty optional, while a missing creation time becomes a null
// QString.
std::optional<CloudTransaction> transaction(const QJsonObject& e)
{
    const auto needed = CloudJson::all(string(e, u"id"), string(e, u"type"), integer(e, u"amount_cents"));
    if (!needed)
        return std::nullopt;
    const auto& [id, type, amount] = *needed;
    return CloudTransaction{id, type, amount, string(e, u"description"), string(e, u"created_at").value_or(QString())};
}

// All four fields are required: an utterance without both of its times or without a speaker is
// left out of the transcript's list.
std::optional<CloudUtterance> utterance(const QJsonObject& u)
{
    return CloudJson::make<CloudUtterance>(string(u, u"speaker"), string(u, u"text"), number(u, u"start"), number(u, u"end"));
}

// Only the quote and the suspected name are required; the other fields fall back to defaults, so a
// sparse item still reaches the user.
std::optional<TranscriptReviewItem> reviewItem(const QJsonObject& e)
{
    const auto needed = CloudJson::all(string(e, u"quote"), string(e, u"suspected_name"));
    if (!needed)
        return std::nullopt;
    TranscriptReviewItem item;
    std::tie(item.quote, item.suspectedName) = *needed;
    item.confidence = number(e, u"confidence").value_or(0.0);
    item.question = string(e, u"question").value_or(QString());
    // The state is not read from the answer: each item starts out undecided.
    item.state = TranscriptReviewItem::State::Pending;
    // Only the exact text "term" selects Term. A missing kind or any other text, "Term" with a
    // capital included, counts as Person.
    item.kind = string(e, u"kind") == QStringLiteral("term") ? TranscriptReviewItem::Kind::Term
                                                             : TranscriptReviewItem::Kind::Person;
    item.observed = string(e, u"observed");
    return item;
}

// The kind is passed on as the text it arrived as, so an unknown kind is not filtered out here.
std::optional<ProfileDiffLine> diffLine(const QJsonObject& l)
{
    const auto needed = CloudJson::all(string(l, u"kind"), string(l, u"content"));
    if (!needed)
        return std::nullopt;
    const auto& [kind, content] = *needed;
    return ProfileDiffLine{kind, content, string(l, u"section_hint")};
}

// A group for a participant the review can name by a canonical id, with its lines.
std::optional<ProfileDiffGroup> diffGroup(const QJsonObject& g)
{
    // The text is checked before the conversion because QUuid::fromString() answers unparsable
    // text with a null UUID instead of an error, which would leave a group that belongs to nobody.
    // Lines that diffLine() cannot read are dropped singly; a group that loses all of them still
    // remains, with an empty list.
    const auto needed = CloudJson::all(string(g, u"participant_id"), objectList(g, u"diff_lines"));
    if (!needed || !CloudReplyHandling::isCanonicalUuidText(std::get<0>(*needed)))
        return std::nullopt;
    const auto& [id, lines] = *needed;
    return ProfileDiffGroup{QUuid::fromString(id), records(lines, diffLine)};
}

} // namespace

CloudResult<AuthResponse> CloudAnswers::auth(const QByteArray& body)
{
    return decodeObject(body, QStringLiteral("Invalid auth response"), authResponseFields);
}

// Parses the body itself instead of using decodeObject(), which takes a single text for the
// endpoint, while here each failing key gets its own message. The checks run in a fixed order, so
// with several bad keys only the first is reported: success, then providers_remaining, then user.
CloudResult<UnlinkGoogleResponseDTO> CloudAnswers::unlinkGoogle(const QByteArray& body)
{
    const CloudResult<QJsonValue> parsed = CloudJson::parse(body);
    if (!parsed)
        return parsed.error();
    if (!parsed.value().isObject())
        return CloudAPIError::decoding(QStringLiteral("Expected to decode a dictionary."));
    const QJsonObject o = parsed.value().toObject();
    const QJsonValue success = o.value(u"success");
    const auto providers = CloudJson::stringList(o, u"providers_remaining");
    const QJsonValue user = o.value(u"user");
    // The type is tested explicitly because toBool() turns a missing or non-Boolean value into
    // false, which would pass for a real "success": false.
    if (!success.isBool())
        return CloudAPIError::decoding(QStringLiteral("Key \"success\" missing or not a Boolean."));
    if (!providers)
        return CloudAPIError::decoding(QStringLiteral("Key \"providers_remaining\" missing or not a list of texts."));
    if (!user.isObject())
        return CloudAPIError::decoding(QStringLiteral("Key \"user\" missing or not an object."));
    const auto userFields = CloudJson::make<UnlinkGoogleUserDTO>(string(user.toObject(), u"id"), string(user.toObject(), u"email"));
    if (!userFields)
        return CloudAPIError::decoding(QStringLiteral("Key \"user\" lacks \"id\" or \"email\"."));
    return UnlinkGoogleResponseDTO{success.toBool(), *providers, *userFields};
}

CloudResult<qint64> CloudAnswers::balance(const QByteArray& body)
{
    return decodeObject(body, QStringLiteral("Invalid balance response"),
        [](const QJsonObject& o) { return integer(o, u"balance_cents"); });
}

// The list itself is required, so an answer without it is an error and not an empty history.
// Single entries that do not read are merely left out.
CloudResult<QList<CloudTransaction>> CloudAnswers::transactions(const QByteArray& body)
{
    return decodeObject(body, QStringLiteral("Invalid transactions response"),
        [](const QJsonObject& o) -> std::optional<QList<CloudTransaction>> {
            const auto elements = objectList(o, u"transactions");
            if (!elements)
                return std::nullopt;
            return records(*elements, transaction);
        });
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
    return decodeObject(body, QStringLiteral("Invalid upload config response"), [](const QJsonObject& o) {
        return CloudJson::make<UploadConfig>(string(o, u"upload_url"), string(o, u"upload_key"));
    });
}

CloudResult<NativeUploadTarget> CloudAnswers::nativeUploadTarget(const QByteArray& body)
{
    return decodeObject(body, QStringLiteral("Invalid upload-url response"), [](const QJsonObject& o) {
        return CloudJson::make<NativeUploadTarget>(string(o, u"audio_path"), string(o, u"upload_url"));
    });
}

CloudResult<QString> CloudAnswers::legacyUploadURL(const QByteArray& body)
{
    return decodeObject(body, QStringLiteral("Invalid AssemblyAI upload response"),
        [](const QJsonObject& o) { return string(o, u"upload_url"); });
}

CloudResult<TranscriptionStartResponse> CloudAnswers::transcriptionStart(const QByteArray& body)
{
    return decodeObject(body, QStringLiteral("Invalid transcription start response"),
        [](const QJsonObject& o) { return CloudJson::make<TranscriptionStartResponse>(string(o, u"job_id")); });
}

// Only the status is required, and it is handed on as text without a check against known values.
// An error text is optional and accompanies the status instead of failing the call.
CloudResult<TranscriptionStatusResponse> CloudAnswers::transcriptionStatus(const QByteArray& body)
{
    return decodeObject(body, QStringLiteral("Invalid status response"),
        [](const QJsonObject& o) -> std::optional<TranscriptionStatusResponse> {
            const auto status = string(o, u"status");
            if (!status)
                return std::nullopt;
            return TranscriptionStatusResponse{*status, string(o, u"error")};
        });
}

// No key is required here. An empty object reads as a result with empty text, no utterances,
// duration 0.0 and cost 0, so callers must not take success as proof of a transcript.
CloudResult<TranscriptionResultResponse> CloudAnswers::transcriptionResult(const QByteArray& body)
{
    return decodeObject(body, QStringLiteral("Invalid result response"),
        [](const QJsonObject& o) -> std::optional<TranscriptionResultResponse> {
            TranscriptionResultResponse out;
            out.text = string(o, u"text").value_or(QString());
            out.utterances = records(objectList(o, u"utterances").value_or(QList<QJsonObject>()), utterance);
            out.duration = number(o, u"duration").value_or(0.0);
            out.detectedSpeakers = CloudJson::stringList(o, u"detected_speakers").value_or(QStringList());
            out.language = string(o, u"language");
            readCharge(o, out);
            out.speakerMapping = CloudJson::stringMap(o, u"speaker_mapping");
            return out;
        });
}

// The result text is the one required key. Missing review items mean an empty list, since the
// analysis is usable without them.
CloudResult<AnalyzeResponse> CloudAnswers::analyze(const QByteArray& body)
{
    return decodeObject(body, QStringLiteral("Invalid analyze response"),
        [](const QJsonObject& o) -> std::optional<AnalyzeResponse> {
            const auto result = string(o, u"result");
            if (!result)
                return std::nullopt;
            AnalyzeResponse out;
            out.result = *result;
            readCharge(o, out);
            out.reviewItems = records(objectList(o, u"review_items").value_or(QList<QJsonObject>()), reviewItem);
            return out;
        });
}

// Unlike the review items of analyze(), the list is required here, as it is the substance of the
// answer. An empty list is still a valid review without changes.
CloudResult<ReviewResponse> CloudAnswers::review(const QByteArray& body)
{
    return decodeObject(body, QStringLiteral("Invalid review response"),
        [](const QJsonObject& o) -> std::optional<ReviewResponse> {
            const auto groups = objectList(o, u"profile_diffs");
            if (!groups)
                return std::nullopt;
            ReviewResponse out;
            out.profileDiffs = records(*groups, diffGroup);
            readCharge(o, out);
            return out;
        });
}
