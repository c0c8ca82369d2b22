/*
 * Turns a finished browser sign-in into session tokens with a single HTTP request. The caller
 * first gets a page address from getOAuthSignInURL, which sends nothing itself, and later hands
 * the redirect address to session(). From there authorizationCode extracts the code,
 * exchangeCodeForSession posts it with the verifier, and parseSession checks the answer. Between
 * these steps the client remembers nothing about the sign-in, so the caller must keep the verifier
 * that belongs to the challenge.
 */
#include "services/cloud/SendOnceBody.h"
#include "services/cloud/HalvoraSupabaseClient.h"
#include "core/SettingsKeys.h"

#include "platform/UserDefaults.h"
#include "platform/AppLogger.h"
#include "services/cloud/CloudAPIService.h"
#include "services/cloud/CloudJson.h"
#include "services/cloud/CloudReplyHandling.h"
#include "core/TextRules.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

static constexpr auto kLogSource = "Halvora/HalvoraSupabaseClient";

// Q_INIT_RESOURCE must not be used inside a namespace, so this wrapper stays outside the anonymous
// one below.
static void initHostedAuthResources() { Q_INIT_RESOURCE(hostedauth); }

namespace {
// Parsed once, on first use, and then kept. A file that is missing or isn't a JSON object gives an
// empty object, so both defaults become empty strings instead of failing here.
QJsonObject bundledDefaults()
{
    static const QJsonObject defaults = [] {
        initHostedAuthResources();
        QFile f(QStringLiteral(":/core/hosted_auth.json"));
        if (!f.open(QIODevice::ReadOnly))
            return QJsonObject();
        return QJsonDocument::fromJson(f.readAll()).object();
    }();
    return defaults;
}

// The environment wins over the stored setting. Both are trimmed, so a variable holding only
// blanks counts as unset and the setting is used; an empty result means neither is set.
QString configured(const char* environment, const QString& settingKey)
{
    QString value = qEnvironmentVariable(environment).trimmed();
    if (value.isEmpty())
        value = UserDefaults::standard().stringOr(settingKey, QString()).trimmed();
    return value;
}
}

HalvoraSupabaseClient& HalvoraSupabaseClient::shared()
{
    // Address and key are read on the first call only, so a later change of the settings doesn't
    // reach this instance. It is never deleted.
    static HalvoraSupabaseClient* instance = new HalvoraSupabaseClient(projectURLFromEnvironment(), publicKeyFromEnvironment());
    return *instance;
}

HalvoraSupabaseClient::HalvoraSupabaseClient(const QString& projectURL, const QString& publicKey, QObject* parent)
    : QObject(parent)
    , projectURL_(projectURL)
    , publicKey_(publicKey)
    , network_(new QNetworkAccessManager(this))
{
    // The request paths are appended with their own leading slash; an address ending in "//" loses
    // both here.
    while (projectURL_.endsWith(QLatin1Char('/')))
        projectURL_.chop(1);
}

QString HalvoraSupabaseClient::defaultProjectURL() { return bundledDefaults().value(QStringLiteral("projectURL")).toString(); }

QString HalvoraSupabaseClient::defaultPublicKey() { return bundledDefaults().value(QStringLiteral("publicKey")).toString(); }

QString HalvoraSupabaseClient::projectURLFromEnvironment()
{
    const QString candidate = configured("HALVORA_AUTH_URL", SettingsKeys::authProjectURL);
    if (candidate.isEmpty())
        return defaultProjectURL();
    // Continues with the origin returned here, not the text as configured. A rejected address
    // falls back to the bundled one, and the warning carries only the form addressForLog makes of
    // it.
    const std::optional<QString> origin = CloudAPIService::acceptableOrigin(candidate);
    if (!origin) {
        AppLogger::shared().warning(
            QStringLiteral("Anmeldedienst-Adresse ungültig, Standard wird genutzt: ")
                + CloudAPIService::addressForLog(candidate), kLogSource);
        return defaultProjectURL();
    }
    return *origin;
}

QString HalvoraSupabaseClient::publicKeyFromEnvironment()
{
    const QString candidate = configured("HALVORA_AUTH_KEY", SettingsKeys::authPublicKey);
    return candidate.isEmpty() ? defaultPublicKey() : candidate;
}

CloudResult<QUrl> HalvoraSupabaseClient::getOAuthSignInURL(const QString& provider, const QUrl& redirectTo,
    const QString& codeChallenge) const
{
    // The address is checked before any parameter is added, so an unusable project address ends as
    // an error result and no page address leaves this method.
    QUrl url(projectURL_ + QStringLiteral("/auth/v1/authorize"), QUrl::StrictMode);
    if (!CloudAPIService::isAcceptableURL(url))
        return CloudAPIError::serverError(QStringLiteral("Invalid authentication service address"));
    // The redirect carries its own query ("state"), so it is encoded completely
    // as one value instead of trusting the query's delimiter rules.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("provider"), provider);
    query.addQueryItem(QStringLiteral("redirect_to"),
        QString::fromLatin1(QUrl::toPercentEncoding(redirectTo.toString(QUrl::FullyEncoded))));
    query.addQueryItem(QStringLiteral("code_challenge"), codeChallenge);
    // Must name the hash that PKCE::challenge applies (SHA-256), because the service repeats it on
    // the verifier during the exchange.
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("s256"));
    url.setQuery(query);
    return url;
}

QString HalvoraSupabaseClient::serviceErrorText(const QByteArray& body, int status)
{
    const QJsonObject o = QJsonDocument::fromJson(body).object();
    // The first non-empty text wins, so the order runs from the most descriptive field to the
    // barest. A body that isn't a JSON object, such as a gateway's HTML page with status 502, ends
    // as "HTTP 502".
    for (const char* key : {"error_description", "msg", "message", "error"}) {
        const auto text = CloudJson::string(o, QString::fromLatin1(key));
        if (text && !text->isEmpty())
            return *text;
    }
    return QStringLiteral("HTTP ") + QString::number(status);
}

CloudResult<HalvoraSupabaseClient::Session> HalvoraSupabaseClient::parseSession(const QByteArray& body)
{
    const QString invalid = QStringLiteral("Invalid session response");
    const CloudResult<QJsonValue> parsed = CloudJson::parse(body);
    // Text that isn't JSON fails as invalidJson with the parser's message; JSON lacking a needed
    // field fails as invalidAnswer below. Both tokens and the user id are required, the email is
    // not.
    if (!parsed)
        return CloudAPIError::invalidJson(QStringLiteral("%1 (%2)").arg(invalid, parsed.error().message()));
    const QJsonObject o = parsed.value().toObject();
    const auto access = CloudJson::string(o, QStringLiteral("access_token"));
    const auto refresh = CloudJson::string(o, QStringLiteral("refresh_token"));
    const QJsonObject user = o.value(QStringLiteral("user")).toObject();
    const auto id = CloudJson::string(user, QStringLiteral("id"));
    if (!access || access->isEmpty() || !refresh || refresh->isEmpty() || !id)
        return CloudAPIError::invalidAnswer(invalid);
    // A malformed id yields the null UUID, so this one test rejects both that and an all-zero id.
    // The id is then rewritten in one spelling, whatever form the service sent.
    const QUuid uuid = QUuid::fromString(*id);
    if (uuid.isNull())
        return CloudAPIError::invalidAnswer(invalid);
    HalvoraSupabaseClient::Session session{*access, *refresh, TextRules::uuidString(uuid), std::nullopt};
    if (const auto email = CloudJson::string(user, QStringLiteral("email")); email && !email->isEmpty())
        session.email = *email;
    return session;
}

void HalvoraSupabaseClient::session(const QUrl& callbackURL, const QString& codeVerifier, QObject* context,
    Done<Session> done)
{
    CloudResult<QString> code = authorizationCode(callbackURL);
    if (!code) {
        const CloudResult<Session> failure = code.error();
        // Reported through the event loop, so done never runs inside the call to session(), just
        // as with the network path. Using context as the receiver drops the report once it is
        // destroyed.
        QTimer::singleShot(0, context ? context : this, [done, failure] { done(failure); });
        return;
    }
    exchangeCodeForSession(code.value(), codeVerifier, context, std::move(done));
}

CloudResult<QString> HalvoraSupabaseClient::authorizationCode(const QUrl& callbackURL)
{
    // The service reports a failed sign-in in the query, or in the fragment
    // for older flows; its description is shown to the user.
    for (const QUrlQuery& items : {QUrlQuery(callbackURL), QUrlQuery(callbackURL.fragment())}) {
        // The key's presence decides, even with an empty value. Errors are looked for before the
        // code, so a callback carrying both counts as failed.
        if (!items.hasQueryItem(QStringLiteral("error")))
            continue;
        QString text = items.queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded);
        if (text.isEmpty())
            text = items.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
        // QUrlQuery leaves "+" alone when decoding, so "access+denied" becomes "access denied"
        // only here.
        text.replace(QLatin1Char('+'), QLatin1Char(' '));
        return CloudAPIError::serverError(text);
    }
    const QString code = QUrlQuery(callbackURL).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty())
        return CloudAPIError::serverError(QStringLiteral("No authorization code in the callback"));
    return code;
}

void HalvoraSupabaseClient::exchangeCodeForSession(const QString& code, const QString& codeVerifier, QObject* context,
    Done<Session> done)
{
    QUrl url(projectURL_ + QStringLiteral("/auth/v1/token"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("pkce"));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("apikey", publicKey_.toUtf8());
    request.setRawHeader("Authorization", "Bearer " + publicKey_.toUtf8());
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("auth_code"), code},
                                              {QStringLiteral("code_verifier"), codeVerifier}})
                                .toJson(QJsonDocument::Compact);
    // An authorization code is good for one exchange. If the transport silently repeated the POST,
    // the second attempt could be refused although the first had succeeded.
    QNetworkReply* reply = SendOnceBody::send(*network_, request, "POST", body);
    QPointer<QObject> guard(context);
    // A null guard alone can't tell a destroyed context from one that was never passed; this flag
    // keeps the two apart.
    const bool hadContext = context != nullptr;
    // Abort makes the reply emit finished, so the handler below still runs and cleans up.
    // QPointers are cleared before destroyed is emitted, so the guard is already null there and
    // done is skipped.
    if (context)
        connect(context, &QObject::destroyed, reply, &QNetworkReply::abort);
    connect(reply, &QNetworkReply::finished, this, [reply, guard, hadContext, done = std::move(done)] {
        reply->deleteLater();
        if (hadContext && !guard)
            return;
        const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No status means no HTTP answer arrived, for instance after a lost connection or a
        // time-out. An answer such as 400 also sets reply->error(), but it has a status and goes
        // on to the service's own error text.
        if (!statusValue.isValid())
            return done(CloudAPIError::transport(reply->error(), reply->errorString()));
        const int status = statusValue.toInt();
        const QByteArray answer = reply->readAll();
        if (status < 200 || status >= 300)
            return done(CloudAPIError::serverError(serviceErrorText(answer, status)));
        done(CloudReplyHandling::logIfUnusable(parseSession(answer), status, answer));
    });
}
