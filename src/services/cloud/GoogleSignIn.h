#pragma once

#include "platform/Clock.h"
#include "services/cloud/CloudResult.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class CloudAPIService;
class CloudAuthService;
class HalvoraSupabaseClient;

// The Google sign-in of the cloud account, and linking and unlinking Google.
// The browser opens the hosted service's sign-in page; its redirect
// "halvora://auth-callback" reaches this process through the URL handler
// (directly, or handed over by a second start of the program).
//
// Any web page or local program can open a "halvora:" address, so a callback
// is only believed while a sign-in started here is waiting for it, only for
// the host "auth-callback", only with that sign-in's "state", and only once.
// Everything else is dropped with one log line; a forged callback must never
// switch the user into somebody else's account.
class GoogleSignIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPending READ isPending NOTIFY isPendingChanged)
public:
    using Done = std::function<void(CloudResult<void>)>;

    // A sign-in nobody finishes in the browser ends as cancelled after this.
    static constexpr qint64 timeoutMs = 10 * 60 * 1000;
    static QString redirectAddress() { return QStringLiteral("halvora://auth-callback"); }

    GoogleSignIn(CloudAuthService& auth, CloudAPIService& api, HalvoraSupabaseClient& client, QObject* parent = nullptr);
    ~GoogleSignIn() override;

    // Opens the sign-in page and completes when the callback has become the
    // session, or with the failure. Cancelling, the time-out and a second
    // sign-in replacing this one complete with CloudAPIError::cancelled().
    // done is dropped once context is destroyed; the sign-in itself goes on.
    void signInWithGoogle(QObject* context, Done done);
    // The URL handler's entry. A callback of the waiting sign-in completes it;
    // anything else changes nothing. done receives what nobody else will
    // report: the failure of an accepted callback whose sign-in lost its
    // waiter. Tokens in the address are never logged.
    void handleOAuthCallback(const QString& url, QObject* context, Done done);
    // Whether the address is the callback of the sign-in that sent `state`:
    // "halvora://auth-callback" with exactly that one state.
    static bool isCallbackFor(const QString& url, const QString& state);
    // Ends the waiting sign-in as cancelled (no effect while none waits).
    void cancel();
    bool isPending() const { return pending_.has_value(); }

    void unlinkGoogle(QObject* context, Done done);

signals:
    void isPendingChanged(bool pending);

private:
    struct Pending {
        QString verifier;
        QString state;
        Clock::TimerId timer = 0;
        Done done;
        QPointer<QObject> context;
        bool hadContext = false;
        bool callbackTaken = false;
        quint64 serial = 0;
    };
    bool acceptsCallback(const QString& url, QString* reason) const;
    // Ends the waiting sign-in with the result; true when a waiter received it.
    bool finishPending(const CloudResult<void>& result);
    void failWebSession(const CloudAPIError& error);
    void applySession(const QString& accessToken, const QString& refreshToken, const std::optional<QString>& email,
        const QString& userId, std::function<void()> done);
    void finishUnlink(const QStringList& providers, const QString& logPrefix);

    CloudAuthService& auth_;
    CloudAPIService& api_;
    HalvoraSupabaseClient& client_;
    std::optional<Pending> pending_;
    quint64 serial_ = 0;
};
