#pragma once

#include "services/cloud/CloudResult.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;

// Our client of the hosted authentication service that runs the Google
// sign-in. It speaks the service's PKCE flow: the sign-in address carries a
// code challenge, and the callback's code becomes a session only together
// with the verifier that stayed in this process.
//
// The project address and the public key are settings: HALVORA_AUTH_URL /
// HALVORA_AUTH_KEY in the environment, else "auth.projectURL" /
// "auth.publicKey", else the bundled defaults.
class HalvoraSupabaseClient : public QObject {
    Q_OBJECT
public:
    struct Session {
        QString accessToken;
        QString refreshToken;
        QString userId; // canonical upper-case UUID text
        std::optional<QString> email;
    };
    template <typename T>
    using Done = std::function<void(CloudResult<T>)>;

    static HalvoraSupabaseClient& shared();
    HalvoraSupabaseClient(const QString& projectURL, const QString& publicKey, QObject* parent = nullptr);

    static constexpr int timeoutMs = 60000;
    static QString defaultProjectURL();
    static QString defaultPublicKey();
    static QString projectURLFromEnvironment();
    static QString publicKeyFromEnvironment();

    QString projectURL() const { return projectURL_; }

    // The provider's sign-in page of the service. Fails when the project
    // address is unusable.
    CloudResult<QUrl> getOAuthSignInURL(const QString& provider, const QUrl& redirectTo, const QString& codeChallenge) const;
    // Turns a callback address into a session: an error the service put into
    // the callback fails with its description; otherwise its "code" is
    // exchanged with the verifier. done runs once, on the main thread, and
    // not after context is destroyed.
    void session(const QUrl& callbackURL, const QString& codeVerifier, QObject* context, Done<Session> done);

    // The callback's authorization code, or the error the service put into it.
    static CloudResult<QString> authorizationCode(const QUrl& callbackURL);
    // The service's answer to the code exchange.
    static CloudResult<Session> parseSession(const QByteArray& body);
    // The text of a failed answer: {"error_description"}, {"msg"}, {"message"}
    // or {"error"}, else the status.
    static QString serviceErrorText(const QByteArray& body, int status);

private:
    void exchangeCodeForSession(const QString& code, const QString& codeVerifier, QObject* context, Done<Session> done);

    QString projectURL_;
    QString publicKey_;
    QNetworkAccessManager* network_;
};
