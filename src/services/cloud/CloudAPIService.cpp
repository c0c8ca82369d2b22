#include "services/cloud/CloudAPIService.h"
#include "core/SettingsKeys.h"

#include "core/AppVersion.h"
#include "localization/LocalizationService.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/AppLogger.h"
#include "services/cloud/CloudJson.h"
#include "core/TextRules.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>

#include <cmath>
#include <type_traits>

static constexpr auto kLogSource = "Halvora/CloudAPIService";

namespace {

// Wraps a caller's completion: runs at most once, never after the caller's
// context object is gone, and cancels the operation when that object dies.
template <typename T>
struct Guarded {
    CloudCallHandle call;
    CloudAPIService::Done<T> done;
};

template <typename T>
Guarded<T> guard(QObject* context, CloudAPIService::Done<T> done)
{
    auto call = std::make_shared<CloudCall>();
    QPointer<QObject> ctx(context);
    const bool hadContext = context != nullptr;
    auto connection = std::make_shared<QMetaObject::Connection>();
    if (context) {
        std::weak_ptr<CloudCall> weak = call;
        *connection = QObject::connect(context, &QObject::destroyed, [weak] {
            if (auto c = weak.lock())
                c->cancel();
        });
    }
    CloudAPIService::Done<T> wrapped = [call, ctx, hadContext, connection, done = std::move(done)](CloudResult<T> r) {
        if (!call->finish())
            return;
        QObject::disconnect(*connection);
        if (hadContext && !ctx)
            return;
        if (done)
            done(std::move(r));
    };
    return {call, std::move(wrapped)};
}

// Delivers a result from the event loop, so no completion runs inside the
// call that started the operation.
template <typename T>
void completeLater(QObject* owner, CloudAPIService::Done<T> done, CloudResult<T> result)
{
    QTimer::singleShot(0, owner, [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
}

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
        const double fraction = expected >= 1 ? double(sent) / double(expected) : 0.0;
        const QDateTime now = Clock::shared().now();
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
    double lastEmittedFraction_ = -1.0;
    QDateTime lastEmittedAt_;
};

// Passes an upload's progress through the delegate; reports before the total is known are dropped.
void reportUploadProgress(QNetworkReply* reply, QObject* context, CloudAPIService::ProgressFn onProgress)
{
    auto progress = std::make_shared<UploadProgressDelegate>(std::move(onProgress));
    QObject::connect(reply, &QNetworkReply::uploadProgress, context, [progress](qint64 sent, qint64 total) {
        if (total > 0)
            progress->report(sent, total);
    });
}

// Reads the body as JSON and requires an object; otherwise the endpoint's own text.
CloudResult<QJsonObject> readObject(const QByteArray& body, const QString& invalidText)
{
    CloudResult<QJsonValue> parsed = CloudJson::parse(body);
    if (!parsed)
        return parsed.error();
    if (!parsed.value().isObject())
        return CloudAPIError::serverError(invalidText);
    return parsed.value().toObject();
}

// Reads an answer object into a value: `fields` returns the value, or nullopt
// when a field the value needs is missing, which fails with the endpoint's text.
template <typename Fields>
auto decodeObject(const QByteArray& body, const QString& invalidText, const Fields& fields)
    -> CloudResult<typename std::invoke_result_t<const Fields&, const QJsonObject&>::value_type>
{
    CloudResult<QJsonObject> o = readObject(body, invalidText);
    if (!o)
        return o.error();
    auto value = fields(o.value());
    if (!value)
        return CloudAPIError::serverError(invalidText);
    return std::move(*value);
}

// The completion of a request whose answer is decoded by decodeObject.
template <typename T, typename Fields>
auto completeWithObject(CloudAPIService::Done<T> done, const QString& invalidText, Fields fields)
{
    return [done = std::move(done), invalidText, fields = std::move(fields)](CloudResult<QByteArray> r) {
        r ? done(decodeObject(r.value(), invalidText, fields)) : done(r.error());
    };
}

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

auto completeWithAuthResponse(CloudAPIService::Done<AuthResponse> done)
{
    return completeWithObject(std::move(done), QStringLiteral("Invalid auth response"), authResponseFields);
}

// The checkout and portal pages are handed to the desktop's opener, which
// would launch whatever handles the scheme; only web addresses are accepted.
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

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

bool isCanonicalUuidText(const QString& s)
{
    static const QRegularExpression re(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return re.match(s).hasMatch();
}

} // namespace

// ---------------------------------------------------------------------------
// Instance, base address, headers

CloudAPIService& CloudAPIService::shared()
{
    static CloudAPIService* instance = new CloudAPIService(baseURLFromEnvironment());
    return *instance;
}

CloudAPIService::CloudAPIService(const QString& baseURL, QObject* parent)
    : QObject(parent)
    , baseURL_(baseURL)
    , network_(new QNetworkAccessManager(this))
    , userAgentHeader_(QStringLiteral("Halvora/%1 (%2) Linux/%3")
              .arg(AppVersion::version(), AppVersion::build(), AppVersion::kernelVersion())
              .toUtf8())
{
    while (baseURL_.endsWith(QLatin1Char('/')))
        baseURL_.chop(1);
}

CloudAPIService::~CloudAPIService() = default;

QString CloudAPIService::defaultBaseURL() { return QStringLiteral("https://api.halvora.app"); }

QString CloudAPIService::baseURLFromEnvironment()
{
    QString candidate = qEnvironmentVariable("HALVORA_BACKEND_URL").trimmed();
    if (candidate.isEmpty())
        candidate = UserDefaults::standard().stringOr(SettingsKeys::backendBaseURL, QString()).trimmed();
    if (candidate.isEmpty())
        return defaultBaseURL();
    // Only the origin counts; every request path starts with "/api/".
    const std::optional<QString> origin = acceptableOrigin(candidate);
    if (!origin) {
        AppLogger::shared().warning(
            QStringLiteral("Backend-Adresse ungültig, Standard wird genutzt: ") + candidate, kLogSource);
        return defaultBaseURL();
    }
    return *origin;
}

std::optional<QString> CloudAPIService::acceptableOrigin(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!isAcceptableURL(url))
        return std::nullopt;
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded);
}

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
    request.setTransferTimeout(timeoutMs);
    request.setRawHeader("User-Agent", userAgentHeader_);
    if (json)
        request.setRawHeader("Content-Type", "application/json");
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    return request;
}

// ---------------------------------------------------------------------------
// Sending and judging

void CloudAPIService::send(const CloudCallHandle& call, QNetworkReply* reply, RawFn onFinished)
{
    call->setCurrentReply(reply);
    connect(reply, &QNetworkReply::finished, this, [call, reply, onFinished = std::move(onFinished)] {
        RawReply r;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Qt reports an error for 4xx/5xx answers too; an answer that carries a
        // status is an HTTP answer all the same.
        r.isHttp = status.isValid() && status.toInt() > 0;
        r.status = r.isHttp ? status.toInt() : 0;
        r.body = reply->readAll();
        r.networkError = reply->error();
        r.errorString = reply->errorString();
        call->setCurrentReply(nullptr);
        reply->deleteLater();
        onFinished(r);
    });
    if (call->isCancelled())
        reply->abort();
}

namespace {
// A reply without an HTTP status: cancellation, a transport failure, or (no
// error at all) something that is not an HTTP answer.
std::optional<CloudAPIError> lowerLevelFailure(const CloudCallHandle& call, const CloudAPIService::RawReply& r)
{
    if (call->isCancelled())
        return CloudAPIError::cancelled();
    if (r.isHttp)
        return std::nullopt;
    if (r.networkError == QNetworkReply::OperationCanceledError)
        return CloudAPIError::transport(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."));
    if (r.networkError != QNetworkReply::NoError)
        return CloudAPIError::transport(r.networkError, r.errorString);
    return CloudAPIError::networkError(QStringLiteral("Invalid response"));
}

// The ordinary judgement of an answer: transport first, then the status; the
// body of a successful answer goes on.
auto bodyOnSuccess(const CloudCallHandle& call, std::function<void(CloudResult<QByteArray>)> done)
{
    return [call, done = std::move(done)](const CloudAPIService::RawReply& r) {
        if (auto failure = lowerLevelFailure(call, r))
            return done(*failure);
        if (auto failure = CloudAPIService::checkResponse(r))
            return done(*failure);
        done(r.body);
    };
}
}

std::optional<CloudAPIError> CloudAPIService::checkResponse(const RawReply& reply, StatusRules rules)
{
    if (!reply.isHttp)
        return CloudAPIError::networkError(QStringLiteral("Invalid response"));
    const int status = reply.status;
    if (status >= 200 && status <= 299)
        return std::nullopt;
    const bool uploadURL = rules == StatusRules::UploadURL;
    if (uploadURL && (status == 404 || status == 501))
        return CloudAPIError::nativeUploadUnavailable();
    if (status == 503 && !uploadURL)
        return CloudAPIError::serviceOverloaded();
    if (status == 402) {
        const CloudResult<QJsonValue> parsed = CloudJson::parse(reply.body);
        qint64 cents = 0;
        if (parsed && parsed.value().isObject())
            cents = CloudJson::integer(parsed.value().toObject(), QStringLiteral("balance_cents")).value_or(0);
        return CloudAPIError::insufficientBalance(cents);
    }
    if (status == 401)
        return CloudAPIError::unauthorized();
    const CloudResult<QJsonValue> parsed = CloudJson::parse(reply.body);
    if (parsed && parsed.value().isObject()) {
        if (const auto text = CloudJson::string(parsed.value().toObject(), QStringLiteral("error")))
            return CloudAPIError::serverError(*text);
    }
    return CloudAPIError::serverError(QStringLiteral("HTTP ") + QString::number(status));
}

void CloudAPIService::get(const CloudCallHandle& call, const QUrl& url, const QString& token, BytesFn done)
{
    send(call, network_->get(makeRequest(url, token, false)), bodyOnSuccess(call, std::move(done)));
}

void CloudAPIService::post(const CloudCallHandle& call, const QString& path, const QJsonObject& body,
    const QString& token, BytesFn done)
{
    const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
    send(call, network_->post(makeRequest(endpoint(path), token, true), bytes), bodyOnSuccess(call, std::move(done)));
}

// ---------------------------------------------------------------------------
// Account, balance and payment

CloudCallHandle CloudAPIService::login(const QString& email, const QString& password, QObject* context, Done<AuthResponse> done)
{
    auto g = guard(context, std::move(done));
    post(g.call, QStringLiteral("/api/auth/login"),
        QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}}, QString(),
        completeWithAuthResponse(g.done));
    return g.call;
}

CloudCallHandle CloudAPIService::registerAccount(const QString& email, const QString& password, QObject* context, Done<void> done)
{
    auto g = guard(context, std::move(done));
    post(g.call, QStringLiteral("/api/auth/register"),
        QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}}, QString(),
        [done = g.done](CloudResult<QByteArray> r) { r ? done({}) : done(r.error()); });
    return g.call;
}

CloudCallHandle CloudAPIService::refreshToken(const QString& refreshToken, QObject* context, Done<AuthResponse> done)
{
    auto g = guard(context, std::move(done));
    post(g.call, QStringLiteral("/api/auth/refresh"), QJsonObject{{QStringLiteral("refresh_token"), refreshToken}},
        QString(), completeWithAuthResponse(g.done));
    return g.call;
}

CloudCallHandle CloudAPIService::requestPasswordReset(const QString& email, QObject* context, Done<void> done)
{
    auto g = guard(context, std::move(done));
    post(g.call, QStringLiteral("/api/auth/password-reset"), QJsonObject{{QStringLiteral("email"), email}}, QString(),
        [done = g.done](CloudResult<QByteArray> r) { r ? done({}) : done(r.error()); });
    return g.call;
}

CloudCallHandle CloudAPIService::unlinkGoogle(const QString& token, QObject* context, Done<UnlinkGoogleResponseDTO> done)
{
    auto g = guard(context, std::move(done));
    QNetworkRequest request = makeRequest(endpoint(QStringLiteral("/api/auth/unlink-google")), token, true);
    send(g.call, network_->post(request, QByteArrayLiteral("{}")), [call = g.call, done = g.done](const RawReply& r) {
        if (auto failure = lowerLevelFailure(call, r))
            return done(*failure);
        if (r.status == 429)
            return done(CloudAPIError::serverError(localized("Zu viele Versuche. Bitte warte einen Moment.")));
        if (r.status == 401)
            return done(CloudAPIError::unauthorized());
        if (r.status != 200) {
            AppLogger::shared().warning(QStringLiteral("unlinkGoogle: HTTP ") + QString::number(r.status), kLogSource);
            return done(CloudAPIError::serverError(localized("Trennen fehlgeschlagen.")));
        }
        // This answer is decoded strictly: every key is required with its type.
        const CloudResult<QJsonValue> parsed = CloudJson::parse(r.body);
        if (!parsed)
            return done(parsed.error());
        if (!parsed.value().isObject())
            return done(CloudAPIError::decoding(QStringLiteral("Expected to decode a dictionary.")));
        const QJsonObject o = parsed.value().toObject();
        const QJsonValue success = o.value(QStringLiteral("success"));
        const auto providers = CloudJson::stringList(o, QStringLiteral("providers_remaining"));
        const QJsonValue user = o.value(QStringLiteral("user"));
        if (!success.isBool())
            return done(CloudAPIError::decoding(QStringLiteral("Key \"success\" missing or not a Boolean.")));
        if (!providers)
            return done(CloudAPIError::decoding(QStringLiteral("Key \"providers_remaining\" missing or not a list of texts.")));
        if (!user.isObject())
            return done(CloudAPIError::decoding(QStringLiteral("Key \"user\" missing or not an object.")));
        const auto id = CloudJson::string(user.toObject(), QStringLiteral("id"));
        const auto email = CloudJson::string(user.toObject(), QStringLiteral("email"));
        if (!id || !email)
            return done(CloudAPIError::decoding(QStringLiteral("Key \"user\" lacks \"id\" or \"email\".")));
        done(UnlinkGoogleResponseDTO{success.toBool(), *providers, UnlinkGoogleUserDTO{*id, *email}});
    });
    return g.call;
}

CloudCallHandle CloudAPIService::getBalance(const QString& token, QObject* context, Done<qint64> done)
{
    auto g = guard(context, std::move(done));
    get(g.call, endpoint(QStringLiteral("/api/balance")), token,
        completeWithObject(g.done, QStringLiteral("Invalid balance response"),
            [](const QJsonObject& o) { return CloudJson::integer(o, QStringLiteral("balance_cents")); }));
    return g.call;
}

CloudCallHandle CloudAPIService::getTransactions(const QString& token, int limit, QObject* context,
    Done<QList<CloudTransaction>> done)
{
    auto g = guard(context, std::move(done));
    const QUrl url = endpoint(QStringLiteral("/api/transactions"), {{QStringLiteral("limit"), QString::number(limit)}});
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
    get(g.call, url, token, completeWithObject(g.done, QStringLiteral("Invalid transactions response"), fields));
    return g.call;
}

CloudCallHandle CloudAPIService::createCheckoutSession(const QString& token, qint64 amountCents, QObject* context, Done<QUrl> done)
{
    auto g = guard(context, std::move(done));
    post(g.call, QStringLiteral("/api/checkout"), QJsonObject{{QStringLiteral("package_cents"), amountCents}}, token,
        completeWithObject(g.done, QStringLiteral("Invalid checkout response"), pageURLFields(QStringLiteral("checkout_url"))));
    return g.call;
}

CloudCallHandle CloudAPIService::getPortalURL(const QString& token, QObject* context, Done<QUrl> done)
{
    auto g = guard(context, std::move(done));
    get(g.call, endpoint(QStringLiteral("/api/stripe/portal")), token,
        completeWithObject(g.done, QStringLiteral("Invalid portal response"), pageURLFields(QStringLiteral("portal_url"))));
    return g.call;
}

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
    send(call, network_->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)),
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
    request.setHeader(QNetworkRequest::ContentLengthHeader, file->size());
    QNetworkReply* reply = network_->put(request, file);
    file->setParent(reply);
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
    request.setHeader(QNetworkRequest::ContentLengthHeader, file->size());
    QNetworkReply* reply = network_->post(request, file);
    file->setParent(reply);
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
