/*
 * Serves a token endpoint over HTTP and plays the browser's half of a PKCE sign-in. authorize()
 * files a grant under a fresh code and hands back the callback address. The program then posts
 * that code with its verifier, and the handler checks them against the grant and answers with the
 * session tokens. The handler runs on a server thread while the test calls from its own, so codes,
 * tokens and log share one mutex. Routes are registered before the server starts.
 */
#include "support/FakeHostedAuth.h"
#include "support/FakeBackendServer.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QMutex>
#include <QUrlQuery>

struct FakeHostedAuth::State {
    FakeBackendServer server;
    mutable QMutex mutex;
    QString accessToken = QStringLiteral("google-access");
    QString refreshToken = QStringLiteral("google-refresh");
    struct Grant {
        QString challenge;
        User user;
    };
    QMap<QString, Grant> codes;
    int issued = 0;
    QList<Request> log;
    const QString key = QStringLiteral("test-public-key");
};

namespace {
void answer(httplib::Response& res, int status, const QJsonObject& body)
{
    res.status = status;
    // The client would keep the connection, and the server's stop would wait for it.
    res.set_header("Connection", "close");
    res.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

void refuse(httplib::Response& res, int status, const char* code, const char* message)
{
    answer(res, status, QJsonObject{{"code", status}, {"error_code", code}, {"msg", message}});
}
}

FakeHostedAuth::FakeHostedAuth()
    : d(std::make_unique<State>())
{
    d->server.http.Post("/auth/v1/token", [this](const httplib::Request& req, httplib::Response& res) {
        Request logged;
        logged.path = QString::fromStdString(req.path);
        QStringList query;
        // Rebuilt from parsed parameters, so a test sees decoded names and values, not the raw
        // query text.
        for (const auto& [k, v] : req.params)
            query << QString::fromStdString(k) + QLatin1Char('=') + QString::fromStdString(v);
        logged.query = query.join(QLatin1Char('&'));
        for (const auto& [k, v] : req.headers)
            logged.headers.insert(QByteArray::fromStdString(k).toLower(), QByteArray::fromStdString(v));
        // A body that is not a JSON object becomes an empty object, so it fails below as an
        // unknown code.
        logged.body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();

        // Held to the end of the handler. Logging comes before the checks, so refused requests
        // also show up in requests().
        QMutexLocker lock(&d->mutex);
        d->log << logged;
        if (logged.headers.value("apikey") != d->key.toUtf8())
            return refuse(res, 401, "no_authorization", "Invalid API key");
        if (req.get_param_value("grant_type") != "pkce")
            return refuse(res, 400, "validation_failed", "unsupported_grant_type");
        const QString code = logged.body.value("auth_code").toString();
        const QString verifier = logged.body.value("code_verifier").toString();
        if (!d->codes.contains(code))
            return refuse(res, 404, "flow_state_not_found", "invalid flow state, no valid flow state found");
        // Taken out before the verifier is checked: a wrong verifier uses the code up too, and a
        // second try gets 404.
        const State::Grant grant = d->codes.take(code);
        // The S256 form of the challenge: the 32 hash bytes become 43 base64url characters once
        // the padding is dropped. Padding or the plain alphabet would break the comparison.
        const QString expected = QString::fromLatin1(
            QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        if (verifier.isEmpty() || expected != grant.challenge)
            return refuse(res, 400, "bad_code_verifier", "code challenge does not match previously saved code verifier");
        QJsonObject user{{"id", grant.user.id}, {"aud", "authenticated"}, {"role", "authenticated"}};
        user.insert("email", grant.user.email.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(grant.user.email));
        answer(res, 200, QJsonObject{{"access_token", d->accessToken}, {"refresh_token", d->refreshToken},
                             {"token_type", "bearer"}, {"expires_in", 3600}, {"user", user}});
    });
    d->server.start("FakeHostedAuth");
}

FakeHostedAuth::~FakeHostedAuth()
{
    // Joins the server thread while the state is whole. The server is the state's first member and
    // so destroyed last, when the mutex and codes its handler uses would already be gone.
    d->server.stop();
}

QString FakeHostedAuth::baseURL() const { return QStringLiteral("http://127.0.0.1:") + QString::number(d->server.port()); }
QString FakeHostedAuth::publicKey() const { return d->key; }

void FakeHostedAuth::exportAsAuthService() const
{
    qputenv("HALVORA_AUTH_URL", baseURL().toUtf8());
    qputenv("HALVORA_AUTH_KEY", d->key.toUtf8());
}

void FakeHostedAuth::setSessionTokens(const QString& accessToken, const QString& refreshToken)
{
    QMutexLocker lock(&d->mutex);
    d->accessToken = accessToken;
    d->refreshToken = refreshToken;
}

QUrl FakeHostedAuth::redirectOf(const QUrl& signInURL)
{
    // The address arrives percent-encoded inside another one, so it is decoded fully before
    // parsing. A missing or malformed redirect_to gives an empty or invalid URL.
    return QUrl(QUrlQuery(signInURL).queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded), QUrl::StrictMode);
}

QUrl FakeHostedAuth::authorize(const QUrl& signInURL, const User& user)
{
    const QUrlQuery items(signInURL);
    QString code;
    {
        QMutexLocker lock(&d->mutex);
        // Counted up under the lock, so codes run code-1, code-2 and no sign-in overwrites
        // another's grant.
        code = QStringLiteral("code-") + QString::number(++d->issued);
        d->codes.insert(code, State::Grant{items.queryItemValue(QStringLiteral("code_challenge")), user});
    }
    QUrl callback = redirectOf(signInURL);
    // Starts from the callback's own query so its items survive: ?a=1 becomes ?a=1&code=code-1.
    QUrlQuery query(callback);
    query.addQueryItem(QStringLiteral("code"), code);
    callback.setQuery(query);
    return callback;
}

QUrl FakeHostedAuth::deny(const QUrl& signInURL, const QString& description)
{
    QUrl callback = redirectOf(signInURL);
    QUrlQuery query(callback);
    query.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
    query.addQueryItem(QStringLiteral("error_description"), description);
    callback.setQuery(query);
    return callback;
}

QList<FakeHostedAuth::Request> FakeHostedAuth::requests() const
{
    // Returns a copy, which later requests do not change.
    QMutexLocker lock(&d->mutex);
    return d->log;
}
