/*
 * Sorts what came back from a request into results and errors, and limits what the log learns of
 * it. lowerLevelFailure() handles replies that were cancelled or never became an HTTP answer,
 * while readObject() turns a body into an object or an error. Answers that cannot be used are
 * logged through answerShape(), failed uploads are described by uploadFailureLine(), and both
 * quote only names from the body, not its other content. Upload progress passes through a small
 * throttle that lives as long as its connection.
 */
#include "services/cloud/CloudReplyHandling.h"

#include "platform/AppLogger.h"
#include "platform/Clock.h"
#include "services/cloud/CloudJson.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>

namespace {
// Thins upload progress to changes of at least 1 % or pauses of 0.12 s; the
// first and the last report always pass.
class UploadProgressDelegate {
public:
    explicit UploadProgressDelegate(CloudAPIService::ProgressFn onProgress)
        : onProgress_(std::move(onProgress))
    {
    }

    void report(qint64 sent, qint64 expected)
    {
        if (!onProgress_)
            return;
        // An unknown total (below 1) counts as fraction 0 instead of dividing by zero.
        const double fraction = expected >= 1 ? double(sent) / double(expected) : 0.0;
        const QDateTime now = Clock::shared().now();
        // With 1000 bytes expected and 495 reported 50 ms ago, 500 is dropped (a step of 0.005,
        // under 120 ms), while 510 passes (a step of 0.015).
        const bool pass = sent >= expected || fraction >= 1.0 || std::fabs(fraction - lastEmittedFraction_) >= 0.01
            || !lastEmittedAt_.isValid() || lastEmittedAt_.msecsTo(now) >= 120;
        if (!pass)
            return;
        lastEmittedFraction_ = fraction;
        lastEmittedAt_ = now;
        onProgress_(sent, expected);
    }

private:
    CloudAPIService::ProgressFn onProgress_;
    // Below any real fraction, so the first report differs by at least 1 and passes.
    double lastEmittedFraction_ = -1.0;
    QDateTime lastEmittedAt_;
};
}

namespace CloudReplyHandling {

void reportUploadProgress(QNetworkReply* reply, QObject* context, CloudAPIService::ProgressFn onProgress)
{
    // Shared because the connected lambda must be copyable; its copy keeps the throttle's state
    // from one signal to the next.
    auto progress = std::make_shared<UploadProgressDelegate>(std::move(onProgress));
    // A body the transport cannot rewind is reported without its total; the
    // length we declared is the total.
    const qint64 declared = reply->request().header(QNetworkRequest::ContentLengthHeader).toLongLong();
    QObject::connect(reply, &QNetworkReply::uploadProgress, context, [progress, declared](qint64 sent, qint64 total) {
        // A request without a declared length reads as 0 here, and the total from Qt is used
        // instead.
        if (total > 0)
            progress->report(sent, declared > 0 ? declared : total);
    });
}

namespace {
constexpr auto kLogSource = "Halvora/CloudAPIService";
// Enough names to tell one answer from another without a list that floods the log.
constexpr int kMaxKeyNames = 24;
constexpr int kMaxKeyLength = 40;

// A key of 40 characters stays whole; from 41 on it is cut to 40 and marked.
QString keyName(const QString& key)
{
    return key.size() > kMaxKeyLength ? key.left(kMaxKeyLength) + QStringLiteral("…") : key;
}

// Adds a parent before its children. With depth 1, an object user holding id and meta gives user,
// user.id and user.meta, but nothing from inside meta. All levels append to the same list, so the
// cap of kMaxKeyNames holds for the whole answer, not per object.
void collectKeys(const QJsonObject& o, const QString& prefix, int depth, QStringList& out)
{
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (out.size() >= kMaxKeyNames)
            return;
        const QString name = prefix + keyName(it.key());
        out << name;
        if (depth > 0 && it.value().isObject())
            collectKeys(it.value().toObject(), name + QLatin1Char('.'), depth - 1, out);
    }
}
}

QString answerShape(const QByteArray& body)
{
    const QString length = QStringLiteral("%1 bytes").arg(body.size());
    const CloudResult<QJsonValue> parsed = CloudJson::parse(body);
    if (!parsed)
        return length + QStringLiteral(", no JSON");
    const QJsonValue& v = parsed.value();
    if (v.isArray())
        return length + QStringLiteral(", a list of %1").arg(v.toArray().size());
    if (!v.isObject())
        return length + QStringLiteral(", no object");
    QStringList keys;
    collectKeys(v.toObject(), QString(), 1, keys);
    if (keys.isEmpty())
        return length + QStringLiteral(", no keys");
    QString text = length + QStringLiteral(", keys: ") + keys.join(QStringLiteral(", "));
    // Collecting stops at the cap, so a full list is marked as one that may go on.
    if (keys.size() >= kMaxKeyNames)
        text += QStringLiteral(", …");
    return text;
}

QString storageErrorCode(const QByteArray& body)
{
    // A code is a name, not a sentence: anything else could be the body's own words.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z][A-Za-z0-9_.-]{0,63}$"));
    // Tried in order, so "code" wins over "error". A missing or non-text field, or XML without a
    // Code element, adds an empty text, which plainName rejects.
    QStringList candidates;
    if (const CloudResult<QJsonValue> parsed = CloudJson::parse(body); parsed && parsed.value().isObject()) {
        const QJsonObject o = parsed.value().toObject();
        candidates << o.value(QStringLiteral("code")).toString() << o.value(QStringLiteral("error")).toString();
    } else {
        // S3-style storages answer in XML.
        static const QRegularExpression xmlCode(QStringLiteral("<Code>([^<]*)</Code>"));
        candidates << xmlCode.match(QString::fromUtf8(body)).captured(1);
    }
    for (const QString& c : std::as_const(candidates))
        if (plainName.match(c).hasMatch())
            return c;
    return {};
}

// A 250-byte answer with status 403 and a known code ends as "(HTTP 403, 250 bytes, code
// SignatureDoesNotMatch)"; without a plain code that last part is left out.
QString uploadFailureLine(const QString& what, int status, const QByteArray& body)
{
    QString line = QStringLiteral("%1 (HTTP %2, %3 bytes").arg(what).arg(status).arg(body.size());
    if (const QString code = storageErrorCode(body); !code.isEmpty())
        line += QStringLiteral(", code ") + code;
    return line + QLatin1Char(')');
}

void logUnusableAnswer(const CloudAPIError& error, int status, const QByteArray& body)
{
    if (!error.isUnusableAnswer())
        return;
    AppLogger::shared().error(
        QStringLiteral("%1 (HTTP %2, %3)").arg(error.message()).arg(status).arg(answerShape(body)), kLogSource);
}

CloudAPIError invalidAnswer(const QString& invalidText) { return CloudAPIError::invalidAnswer(invalidText); }

CloudResult<QJsonObject> readObject(const QByteArray& body, const QString& invalidText)
{
    CloudResult<QJsonValue> parsed = CloudJson::parse(body);
    // The parser's verdict names a place in the text, never a piece of it.
    if (!parsed)
        return CloudAPIError::invalidJson(QStringLiteral("%1 (%2)").arg(invalidText, parsed.error().message()));
    if (!parsed.value().isObject())
        return invalidAnswer(invalidText);
    return parsed.value().toObject();
}

std::optional<CloudAPIError> lowerLevelFailure(const CloudCallHandle& call, const CloudAPIService::RawReply& r)
{
    // Must come before the test for cancellation: timeOut() goes through cancel() and so sets both
    // flags. Both tests precede isHttp, so a call that was given up stays given up even when an
    // HTTP status arrived.
    if (call->hasTimedOut()) {
        AppLogger::shared().warning(QStringLiteral("Backend request gave up waiting for its answer"), kLogSource);
        return CloudAPIError::transport(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."));
    }
    if (call->isCancelled())
        return CloudAPIError::cancelled();
    if (r.isHttp)
        return std::nullopt;
    // Cancels made through the call were returned above, so an abort that reaches this line came
    // from elsewhere and is told as a time-out, not as the user's cancellation.
    if (r.networkError == QNetworkReply::OperationCanceledError) {
        AppLogger::shared().warning(QStringLiteral("Backend request timed out"), kLogSource);
        return CloudAPIError::transport(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."));
    }
    if (r.networkError != QNetworkReply::NoError) {
        AppLogger::shared().warning(QStringLiteral("Backend request failed without an answer (network error %1): %2")
                                        .arg(int(r.networkError))
                                        .arg(r.errorString),
            kLogSource);
        return CloudAPIError::transport(r.networkError, r.errorString);
    }
    return CloudAPIError::networkError(QStringLiteral("Invalid response"));
}

// Accepts 36 characters in groups of 8-4-4-4-12 hex digits of either case. Braces or missing
// hyphens fail, and the version digit is not checked.
bool isCanonicalUuidText(const QString& s)
{
    static const QRegularExpression re(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return re.match(s).hasMatch();
}

}
