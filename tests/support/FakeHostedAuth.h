#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <memory>

// A stand-in for the hosted authentication service that runs the Google
// sign-in, speaking real HTTP on 127.0.0.1 inside the test process.
//
// authorize() plays the browser part: given the sign-in address the program
// opened, it issues a code bound to that address's code challenge and
// returns the callback address the service would redirect to. The token
// endpoint then behaves as the service's does:
//   POST /auth/v1/token?grant_type=pkce {"auth_code","code_verifier"}
//     200 {"access_token","refresh_token","token_type","expires_in","user":{"id","email"}}
//         when the code is known, unused, and SHA-256 of the verifier matches its challenge;
//     400 {"code":400,"error_code","msg"} otherwise; 401 without the right "apikey".
// Each code works once.
class FakeHostedAuth {
public:
    struct Request {
        QString path;
        QString query;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QJsonObject body;
    };
    struct User {
        QString id;    // as the service writes it: lower-case UUID
        QString email; // empty: the user has no address (sent as null)
    };

    FakeHostedAuth();
    ~FakeHostedAuth();
    FakeHostedAuth(const FakeHostedAuth&) = delete;
    FakeHostedAuth& operator=(const FakeHostedAuth&) = delete;

    QString baseURL() const;
    QString publicKey() const;
    // Points HALVORA_AUTH_URL and HALVORA_AUTH_KEY at this server.
    void exportAsAuthService() const;

    // The tokens the next sessions carry (defaults "google-access"/"google-refresh").
    void setSessionTokens(const QString& accessToken, const QString& refreshToken);
    // The callback address for a completed sign-in of this user.
    QUrl authorize(const QUrl& signInURL, const User& user);
    // The callback address of a sign-in the user refused at Google, with the
    // service's words for it.
    static QUrl deny(const QUrl& signInURL, const QString& description = QStringLiteral("The user denied access"));
    // The callback address the service redirects to (redirect_to), decoded.
    static QUrl redirectOf(const QUrl& signInURL);

    QList<Request> requests() const;

private:
    struct State;
    std::unique_ptr<State> d;
};
