/*
 * Sends the backend requests for sign-in, balance and payment and turns each answer into a typed
 * result or a CloudAPIError. A public call builds its request from the base address, starts it and
 * returns a handle at once; the outcome comes later through its completion. Most calls go through
 * get or post, which judge transport and status before a decoder sees the body, while login and
 * unlinkGoogle judge the raw reply themselves. Calls share one network manager, one base address
 * and one User-Agent. Tokens are passed in per call and not refreshed here: a 401 is reported as
 * Unauthorized for the caller to deal with.
 */
#include "services/cloud/CloudAPIService.h"

#include "core/AppVersion.h"
#include "core/SettingsKeys.h"
#include "localization/LocalizationService.h"
#include "platform/AppLogger.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "services/cloud/CloudAnswers.h"
#include "services/cloud/CloudJson.h"
#include "services/cloud/CloudReplyHandling.h"
#include "services/cloud/SendOnceBody.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <atomic>

static constexpr auto kLogSource = "Halvora/CloudAPIService";

using namespace CloudReplyHandling;

namespace {

// Accepts the name localhost in any case and literal loopback addresses, IPv4 or IPv6.
// setAddress() only parses and does no name lookup, so another host name that happens to resolve
// to this machine is not accepted.
bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}


// Set once the shared instance exists, for the tests' reset.
std::atomic<CloudAPIService*> g_shared { nullptr };
} // namespace

// ---------------------------------------------------------------------------
// Instance, base address, headers

CloudAPIService& CloudAPIService::shared()
{
    // The static initializer runs once even when several threads ask first. The pointer is stored
    // in g_shared so that the reset can find the instance without creating it.
    static CloudAPIService* instance = [] {
        auto* created = new CloudAPIService(baseURLFromEnvironment());
        g_shared.store(created);
        return created;
    }();
    return *instance;
}

void CloudAPIService::resetForTesting()
{
    // Without an instance there is nothing to do: the first call of shared() reads the environment
    // anyway. Only the base address changes; handles and signal connections to the instance stay
    // valid.
    if (CloudAPIService* instance = g_shared.load())
        instance->baseURL_ = baseURLFromEnvironment();
}

CloudAPIService::CloudAPIService(const QString& baseURL, QObject* parent)
    : QObject(parent)
    , baseURL_(baseURL)
    , network_(new QNetworkAccessManager(this))
    , userAgentHeader_(QStringLiteral("Halvora/%1 (%2) Linux/%3")
              .arg(AppVersion::version(), AppVersion::build(), AppVersion::kernelVersion())
              .toUtf8())
{
    // Request paths begin with a slash and are appended as text, so a base ending in one or more
    // slashes would give a doubled slash in the address.
    while (baseURL_.endsWith(QLatin1Char('/')))
        baseURL_.chop(1);
}

CloudAPIService::~CloudAPIService() = default;

QString CloudAPIService::defaultBaseURL() { return QStringLiteral("https://api.halvora.app"); }

QString CloudAPIService::baseURLFromEnvironment()
{
    // The environment variable wins over the stored setting, and the setting over the built-in
    // default. Trimming makes a value of blanks count as not set. An environment value that is set
    // but unacceptable leads straight to the default; the stored setting is not tried then.
    QString candidate = qEnvironmentVariable("HALVORA_BACKEND_URL").trimmed();
    if (candidate.isEmpty())
        candidate = UserDefaults::standard().stringOr(SettingsKeys::backendBaseURL, QString()).trimmed();
    if (candidate.isEmpty())
        return defaultBaseURL();
    // Only the origin counts; every request path starts with "/api/".
    const std::optional<QString> origin = acceptableOrigin(candidate);
    if (!origin) {
        // A rejected address is still logged, so it goes through addressForLog first: it may hold
        // a password.
        AppLogger::shared().warning(
            QStringLiteral("Backend-Adresse ungültig, Standard wird genutzt: ") + addressForLog(candidate), kLogSource);
        return defaultBaseURL();
    }
    return *origin;
}

QString CloudAPIService::addressForLog(const QString& address)
{
    // Everything between "scheme://" (or the start) and the last "@" before the
    // path is user information: a name, often with a password.
    static const QRegularExpression userInfo(QStringLiteral(R"(^((?:[A-Za-z][A-Za-z0-9+.\-]*:)?//)?[^/?#]*@)"));
    // Works on the text and not on a QUrl, because the addresses passed in have failed the check
    // and may not parse. For example user:pw@host/x is logged as host/x; text without user
    // information stays as it is.
    QString shown = address;
    return shown.replace(userInfo, QStringLiteral("\\1"));
}

std::optional<QString> CloudAPIService::acceptableOrigin(const QString& address)
{
    // StrictMode rejects malformed text instead of repairing it, so a typing error leads to the
    // default address and not to a guessed host.
    const QUrl url(address, QUrl::StrictMode);
    if (!isAcceptableURL(url))
        return std::nullopt;
    // Scheme, host and port are what remains: a value ending in :8443/v1?x=1 ends in :8443
    // afterwards. A path prefix in the setting therefore has no effect on requests.
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded);
}

// Takes https for any host, but plain http only for this machine, since passwords and bearer
// tokens would otherwise cross the network unencrypted. Every other scheme and an address without
// a host are refused.
bool CloudAPIService::isAcceptableURL(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

QString CloudAPIService::contentType(const QString& fileName)
{
    // Only the last suffix counts, in any case: talk.final.MP3 gives audio/mpeg. The file is not
    // opened, so the type follows the name alone, and an unknown or absent suffix falls through to
    // the general binary type.
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == QLatin1String("mp3"))
        return QStringLiteral("audio/mpeg");
    if (ext == QLatin1String("m4a"))
        return QStringLiteral("audio/mp4");
    if (ext == QLatin1String("wav"))
        return QStringLiteral("audio/wav");
    if (ext == QLatin1String("aac"))
        return QStringLiteral("audio/aac");
    if (ext == QLatin1String("ogg"))
        return QStringLiteral("audio/ogg");
    if (ext == QLatin1String("flac"))
        return QStringLiteral("audio/flac");
    return QStringLiteral("application/octet-stream");
}

QString CloudAPIService::userAgent() const { return QString::fromUtf8(userAgentHeader_); }

// The path has to start with a slash, as the base address ends without one. Only query values are
// encoded, not keys or the path: a value a&b+c becomes a%26b%2Bc, while a key is used as given.
QUrl CloudAPIService::endpoint(const QString& path, const QList<std::pair<QString, QString>>& query) const
{
    QUrl url(baseURL_ + path);
    if (!query.isEmpty()) {
        QUrlQuery q;
        // Values are encoded completely, so an id holding "&", "+" or "%" reaches
        // the backend as it was; ordinary ids need no escaping and go out unchanged.
        for (const auto& [key, value] : query)
            q.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        url.setQuery(q);
    }
    return url;
}

QNetworkRequest CloudAPIService::makeRequest(const QUrl& url, const QString& token, bool json) const
{
    QNetworkRequest request(url);
    // This default also covers calls that set no wait of their own; post() replaces it when the
    // caller asks for a different one.
    request.setTransferTimeout(timeoutMs);
    request.setRawHeader("User-Agent", userAgentHeader_);
    if (json)
        request.setRawHeader("Content-Type", "application/json");
    // An empty token means a call made before sign-in, such as login or register, and leaves the
    // header out altogether instead of sending an empty bearer value.
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    return request;
}

// ---------------------------------------------------------------------------
// Sending and judging

void CloudAPIService::send(const CloudCallHandle& call, QNetworkReply* reply, RawFn onFinished)
{
    // The call has to know its reply while it runs, so that a cancellation or time-out can reach
    // it. The finished handler takes the reply out again before deleting it, so the call is not
    // left pointing at a deleted object.
    call->setCurrentReply(reply);
    connect(reply, &QNetworkReply::finished, this, [call, reply, onFinished = std::move(onFinished)] {
        RawReply r;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Qt reports an error for 4xx/5xx answers too; an answer that carries a
        // status is an HTTP answer all the same.
        r.isHttp = status.isValid() && status.toInt() > 0;
        // Status 0 stands for no HTTP answer, the same meaning it has in
        // CloudAPIError::httpStatus().
        r.status = r.isHttp ? status.toInt() : 0;
        r.body = reply->readAll();
        r.networkError = reply->error();
        r.errorString = reply->errorString();
        call->setCurrentReply(nullptr);
        // deleteLater() and not delete, because this code runs inside a signal of the reply
        // itself.
        reply->deleteLater();
        onFinished(r);
    });
    // Covers a call cancelled before its reply existed. The abort must follow the connect: it
    // makes the reply emit finished, and with no handler attached yet the completion would be
    // lost.
    if (call->isCancelled())
        reply->abort();
}

namespace {

// The ordinary judgement of an answer: transport first, then the status; the
// body of a successful answer goes on.
auto bodyOnSuccess(const CloudCallHandle& call, std::function<void(CloudResult<QByteArray>, int)> done)
{
    return [call, done = std::move(done)](const CloudAPIService::RawReply& r) {
        // The order matters: a reply without a status that got as far as checkResponse would
        // become a networkError, and callers that retry on isTransport() would not recognise it.
        if (auto failure = lowerLevelFailure(call, r))
            return done(*failure, r.status);
        if (auto failure = CloudAPIService::checkResponse(r))
            return done(*failure, r.status);
        done(r.body, r.status);
    };
}
}

namespace {
std::optional<CloudAPIError> failureForStatus(const CloudAPIService::RawReply& reply, CloudAPIService::StatusRules rules);
}

std::optional<CloudAPIError> CloudAPIService::checkResponse(const RawReply& reply, StatusRules rules)
{
    // Callers that retry tell a passing server failure from a final answer by its status.
    const std::optional<CloudAPIError> failure = failureForStatus(reply, rules);
    // The status is attached here, in one place, so the rules below need not care. Without it
    // isServerSide() and isBackendRefusal() would be false for each of these failures. A reply
    // that was no HTTP answer keeps 0.
    if (failure && reply.isHttp)
        return failure->withHttpStatus(reply.status);
    return failure;
}

namespace {
// Maps a status to an error, special cases first and the general server error last; nothing is
// returned for 200 to 299. The order decides: a status caught by an early case does not get as far
// as the backend's own error text.
std::optional<CloudAPIError> failureForStatus(const CloudAPIService::RawReply& reply, CloudAPIService::StatusRules rules)
{
    using StatusRules = CloudAPIService::StatusRules;
    if (!reply.isHttp)
        return CloudAPIError::networkError(QStringLiteral("Invalid response"));
    const int status = reply.status;
    if (status >= 200 && status <= 299)
        return std::nullopt;
    const bool uploadURL = rules == StatusRules::UploadURL;
    // Only when asking for an upload address do 404 and 501 mean that native upload is not
    // offered. Under the ordinary rules a 404 ends below as a server error.
    if (uploadURL && (status == 404 || status == 501))
        return CloudAPIError::nativeUploadUnavailable();
    // Under the upload rules a 503 is not read as an overloaded service but falls through to the
    // general server error.
    if (status == 503 && !uploadURL)
        return CloudAPIError::serviceOverloaded();
    if (status == 402) {
        // The credit is read from the body on a best-effort basis: {"balance_cents": 37} gives 37,
        // and a body that is not JSON, is no object or lacks the key gives 0. The kind stays
        // InsufficientBalance either way.
        const CloudResult<QJsonValue> parsed = CloudJson::parse(reply.body);
        qint64 cents = 0;
        if (parsed && parsed.value().isObject())
            cents = CloudJson::integer(parsed.value().toObject(), QStringLiteral("balance_cents")).value_or(0);
        return CloudAPIError::insufficientBalance(cents);
    }
    // The body is not read, so this error has no message. AuthorizedCall::run looks for this kind
    // to refresh the session and repeat the call once.
    if (status == 401)
        return CloudAPIError::unauthorized();
    // The backend's own words are used when the body is an object with a text under "error".
    // Otherwise, as with an HTML page sent with a 500, the message is "HTTP 500".
    const CloudResult<QJsonValue> parsed = CloudJson::parse(reply.body);
    if (parsed && parsed.value().isObject()) {
        if (const auto text = CloudJson::string(parsed.value().toObject(), QStringLiteral("error")))
            return CloudAPIError::serverError(*text);
    }
    return CloudAPIError::serverError(QStringLiteral("HTTP ") + QString::number(status));
}
}

// Hands on the raw bytes of a successful answer; decoding is left to the completion. No JSON
// content type is set, as there is no body.
void CloudAPIService::get(const CloudCallHandle& call, const QUrl& url, const QString& token, BytesFn done)
{
    send(call, SendOnceBody::send(*network_, makeRequest(url, token, false), "GET", QByteArray()),
        bodyOnSuccess(call, std::move(done)));
}

void CloudAPIService::post(const CloudCallHandle& call, const QString& path, const QJsonObject& body,
    const QString& token, BytesFn done, qint64 answerWaitMs)
{
    const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
    QNetworkRequest request = makeRequest(endpoint(path), token, true);
    // Only a wait that differs from the default gets its own timer. With answerWaitMs at 120000
    // the Clock ends the call after 120 s, while the transport would give up only timeoutMs later.
    if (answerWaitMs != timeoutMs) {
        // The transport's own wait is no shorter, so the Clock's is the one that ends it.
        request.setTransferTimeout(int(answerWaitMs) + timeoutMs);
        // The timer holds the call weakly, so a finished call can be freed before the wait is
        // over; when it is gone, the timer does nothing.
        std::weak_ptr<CloudCall> weak = call;
        Clock::shared().singleShot(answerWaitMs, this, [weak] {
            if (const auto c = weak.lock())
                c->timeOut();
        });
    }
    send(call, SendOnceBody::send(*network_, request, "POST", bytes), bodyOnSuccess(call, std::move(done)));
}

// ---------------------------------------------------------------------------
// Account, balance and payment

CloudCallHandle CloudAPIService::login(const QString& email, const QString& password, QObject* context, Done<AuthResponse> done)
{
    // g.done is the completion to use from here on, and g.call is both the handle given back for
    // cancelling and the one send() registers the reply with. The same pair is used in each call
    // below.
    auto g = guard(context, std::move(done));
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}})
                                 .toJson(QJsonDocument::Compact);
    send(g.call, SendOnceBody::send(*network_, makeRequest(endpoint(QStringLiteral("/api/auth/login")), QString(), true), "POST", bytes),
        [call = g.call, done = g.done](const RawReply& r) {
            if (auto failure = lowerLevelFailure(call, r))
                return done(*failure);
            if (auto failure = checkResponse(r)) {
                // A refused e-mail and password reads as such, whatever words the
                // auth service chose; other refusals (an unconfirmed e-mail) keep theirs.
                const QString text = failure->message();
                // A 401 is tested by status because its error has no text to search. For a 400 the
                // text decides: "Invalid login credentials" counts as refused, "Email not
                // confirmed" does not and is passed on unchanged. Passing the 401 on as
                // Unauthorized would tell the user to sign in while doing just that.
                const bool refused = r.status == 401
                    || (r.status == 400 && (text.contains(QLatin1String("Invalid login credentials"), Qt::CaseInsensitive)
                                               || text.contains(QLatin1String("invalid_credentials"))
                                               || text.contains(QLatin1String("invalid_grant"))));
                if (!refused)
                    return done(*failure);
                AppLogger::shared().warning(QStringLiteral("Sign-in refused (HTTP %1): %2").arg(r.status).arg(text), kLogSource);
                return done(CloudAPIError::wrongCredentials(text));
            }
            done(logIfUnusable(CloudAnswers::auth(r.body), r.status, r.body));
        });
    return g.call;
}

CloudCallHandle CloudAPIService::registerAccount(const QString& email, const QString& password, QObject* context, Done<void> done)
{
    auto g = guard(context, std::move(done));
    // The body of a successful answer is dropped, so the caller learns only that the backend
    // accepted the registration and gets no tokens from this call.
    post(g.call, QStringLiteral("/api/auth/register"),
        QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}}, QString(),
        [done = g.done](CloudResult<QByteArray> r, int) { r ? done({}) : done(r.error()); });
    return g.call;
}

CloudCallHandle CloudAPIService::refreshToken(const QString& refreshToken, QObject* context, Done<AuthResponse> done)
{
    auto g = guard(context, std::move(done));
    // The refresh token travels in the body and no bearer header is sent, so the call works when
    // the access token has expired. The answer is decoded like that of login.
    post(g.call, QStringLiteral("/api/auth/refresh"), QJsonObject{{QStringLiteral("refresh_token"), refreshToken}},
        QString(), completeWith(g.done, CloudAnswers::auth));
    return g.call;
}

CloudCallHandle CloudAPIService::requestPasswordReset(const QString& email, QObject* context, Done<void> done)
{
    auto g = guard(context, std::move(done));
    // Success means only that the backend accepted the request; its answer body is not passed on.
    post(g.call, QStringLiteral("/api/auth/password-reset"), QJsonObject{{QStringLiteral("email"), email}}, QString(),
        [done = g.done](CloudResult<QByteArray> r, int) { r ? done({}) : done(r.error()); });
    return g.call;
}

CloudCallHandle CloudAPIService::unlinkGoogle(const QString& token, QObject* context, Done<UnlinkGoogleResponseDTO> done)
{
    auto g = guard(context, std::move(done));
    QNetworkRequest request = makeRequest(endpoint(QStringLiteral("/api/auth/unlink-google")), token, true);
    // The request is declared as JSON, so it sends an empty object rather than no body.
    send(g.call, SendOnceBody::send(*network_, request, "POST", QByteArrayLiteral("{}")), [call = g.call, done = g.done](const RawReply& r) {
        if (auto failure = lowerLevelFailure(call, r))
            return done(*failure);
        if (r.status == 429)
            return done(CloudAPIError::serverError(localized("Zu viele Versuche. Bitte warte einen Moment.")));
        // Tested before the general case below, so an expired token still shows as Unauthorized
        // and not as a failed unlink.
        if (r.status == 401)
            return done(CloudAPIError::unauthorized());
        // Stricter than checkResponse: only 200 counts, so even a 204 is a failure. These errors
        // are made without withHttpStatus(), so httpStatus() is 0 and a 500 here does not show as
        // isServerSide(); the real status is only in the log.
        if (r.status != 200) {
            AppLogger::shared().warning(QStringLiteral("unlinkGoogle: HTTP ") + QString::number(r.status), kLogSource);
            return done(CloudAPIError::serverError(localized("Trennen fehlgeschlagen.")));
        }
        done(logIfUnusable(CloudAnswers::unlinkGoogle(r.body), r.status, r.body));
    });
    return g.call;
}

CloudCallHandle CloudAPIService::getBalance(const QString& token, QObject* context, Done<qint64> done)
{
    auto g = guard(context, std::move(done));
    get(g.call, endpoint(QStringLiteral("/api/balance")), token,
        completeWith(g.done, CloudAnswers::balance));
    return g.call;
}

CloudCallHandle CloudAPIService::getTransactions(const QString& token, int limit, QObject* context,
    Done<QList<CloudTransaction>> done)
{
    auto g = guard(context, std::move(done));
    // The limit is sent as given, 50 as limit=50, with no range check on this side.
    const QUrl url = endpoint(QStringLiteral("/api/transactions"), {{QStringLiteral("limit"), QString::number(limit)}});
    get(g.call, url, token, completeWith(g.done, CloudAnswers::transactions));
    return g.call;
}

CloudCallHandle CloudAPIService::createCheckoutSession(const QString& token, qint64 amountCents, QObject* context, Done<QUrl> done)
{
    auto g = guard(context, std::move(done));
    // The amount goes out in cents, so 1000 stands for 10.00. Nothing here remembers an open
    // checkout: each call sends a new request, and the result is the address to open, not a
    // payment.
    post(g.call, QStringLiteral("/api/checkout"), QJsonObject{{QStringLiteral("package_cents"), amountCents}}, token,
        completeWith(g.done, CloudAnswers::checkoutURL));
    return g.call;
}

CloudCallHandle CloudAPIService::getPortalURL(const QString& token, QObject* context, Done<QUrl> done)
{
    // The request has no parameter besides the token, so the token alone tells the backend whose
    // portal is wanted.
    auto g = guard(context, std::move(done));
    get(g.call, endpoint(QStringLiteral("/api/stripe/portal")), token,
        completeWith(g.done, CloudAnswers::portalURL));
    return g.call;
}
