#pragma once

#include "services/cloud/CloudResult.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class CloudAPIService;
class GoogleSignIn;

// The user's cloud account for the whole process: tokens, identity, linked
// sign-in providers and the credit. Lives on the main thread; screens watch
// its properties, services take tokens from it and report new balances to it.
// The tokens never leave it except through getAccessToken() and
// refreshAndGetToken(), and are never logged.
class CloudAuthService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY isLoggedInChanged)
    Q_PROPERTY(QString userEmail READ userEmailText NOTIFY userEmailChanged)
    Q_PROPERTY(QString userId READ userIdText NOTIFY userIdChanged)
    Q_PROPERTY(qint64 balanceCents READ balanceCents NOTIFY balanceCentsChanged)
    Q_PROPERTY(bool isRestoringSession READ isRestoringSession NOTIFY isRestoringSessionChanged)
    Q_PROPERTY(QStringList linkedProviders READ linkedProviders NOTIFY linkedProvidersChanged)
public:
    using Done = std::function<void(CloudResult<void>)>;
    using TokenDone = std::function<void(CloudResult<QString>)>;

    static CloudAuthService& shared();
    // The shared service, where one was made, signs out: each test case
    // starts signed out, as in a process of its own.
    static void signOutForTesting();
    // A holder over the given client (the shared one when null).
    explicit CloudAuthService(CloudAPIService* api = nullptr, QObject* parent = nullptr);

    // How long start-up waits for the secret store before the legacy session counts as absent.
    static constexpr qint64 legacyKeychainTimeoutMs = 2000;

    bool isLoggedIn() const { return isLoggedIn_; }
    std::optional<QString> userEmail() const { return userEmail_; }
    std::optional<QString> userId() const { return userId_; }
    qint64 balanceCents() const { return balanceCents_; }
    bool isRestoringSession() const { return isRestoringSession_; }
    QStringList linkedProviders() const { return linkedProviders_; }
    // Null QString for "none".
    QString userEmailText() const { return userEmail_.value_or(QString()); }
    QString userIdText() const { return userId_.value_or(QString()); }

    // Start-up: the session file, else a session moved once out of the legacy
    // keychain; validated against the backend. done runs when it has ended.
    void restoreSession(std::function<void()> done = {});
    // Signs in; a failure leaves the session as it was.
    void login(const QString& email, const QString& password, QObject* context, Done done);
    // Forwards to the backend; signs nobody in.
    void registerAccount(const QString& email, const QString& password, QObject* context, Done done);
    void logout();

    // The access token, or CloudAPIError::unauthorized() when nobody is signed in.
    CloudResult<QString> getAccessToken() const;
    // Refreshes the session (a failed refresh signs out), then answers as getAccessToken().
    // Overlapping refreshes share one request. Given the token the backend
    // rejected, no refresh happens when that token was already replaced.
    void refreshAndGetToken(QObject* context, TokenDone done, std::optional<QString> rejectedToken = std::nullopt);
    void refreshBalance(std::function<void()> done = {});
    void updateBalance(qint64 cents);

    // Google sign-in, linking and unlinking; the flow itself lives in
    // GoogleSignIn, which the sheets also watch for the waiting state.
    GoogleSignIn& googleSignIn();
    void signInWithGoogle(QObject* context, Done done);
    // The URL handler's entry for "halvora:" addresses.
    void handleOAuthCallback(const QString& url, QObject* context, Done done);
    void unlinkGoogle(QObject* context, Done done);

    // For the Google sign-in, which completes a session through the same steps.
    void saveSession(const QString& accessToken, const QString& refreshToken, const QString& email, const QString& userId);
    void setLinkedProviders(const QStringList& providers);
    void persistLinkedProviders();

signals:
    void isLoggedInChanged(bool);
    void userEmailChanged();
    void userIdChanged();
    void balanceCentsChanged(qint64);
    void isRestoringSessionChanged(bool);
    void linkedProvidersChanged(const QStringList&);

private:
    void validateAndRefreshIfNeeded(const QString& token, std::function<void()> done);
    void refreshSession(std::function<void()> done);
    void refreshUnlessReplaced(const QString& rejectedToken, std::function<void()> done);
    // After the backend rejected `rejectedToken`: the refresh, then one more
    // balance read with the fresh token.
    void refreshThenFetchBalance(const QString& rejectedToken, std::function<void()> done);
    void migrateFromKeychain(std::function<void(std::optional<QMap<QString, QString>>)> done);
    void finishRestore(std::function<void()> done);
    void writeSessionFile(const QMap<QString, QString>& values);

    void setLoggedIn(bool on);
    void setUserEmail(std::optional<QString> email);
    void setUserId(std::optional<QString> id);
    void setBalance(qint64 cents);

    CloudAPIService* api_;
    bool isLoggedIn_ = false;
    std::optional<QString> userEmail_;
    std::optional<QString> userId_;
    qint64 balanceCents_ = 0;
    bool isRestoringSession_ = true;
    QStringList linkedProviders_;
    std::optional<QString> accessToken_;
    std::optional<QString> refreshToken_;
    // Counts sign-ins and sign-outs, so an answer asked for before one of
    // them can tell that the session it would restore is no longer wanted.
    quint64 sessionChanges_ = 0;

    GoogleSignIn* googleSignIn_ = nullptr;
    bool refreshRunning_ = false;
    QList<std::function<void()>> refreshWaiters_;
};
