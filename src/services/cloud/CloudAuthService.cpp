/*
 * Keeps the account session in memory, mirrors it to the session file and announces changes by
 * signals. restoreSession() fills it at start-up from that file or else from legacy keychain
 * entries, then tests the access token with a balance request. A rejected token leads through
 * refreshUnlessReplaced() to refreshSession(), where overlapping callers share one request that
 * ends in saveSession() or logout(). Because answers arrive later, the balance callbacks compare
 * accessToken_ with the token they were sent with, and the keychain migration compares
 * sessionChanges_, before touching the state.
 */
#include "services/cloud/CloudAuthService.h"

#include "platform/Clock.h"
#include "platform/LegacyKeychain.h"
#include "platform/AppLogger.h"
#include "services/cloud/CloudAPIService.h"
#include "services/cloud/CloudSessionFile.h"
#include "services/cloud/GoogleSignIn.h"
#include "services/cloud/HalvoraSupabaseClient.h"

#include <QPointer>
#include <QStringDecoder>

#include <memory>
#include <utility>

static constexpr auto kLogSource = "Halvora/CloudAuthService";

namespace {
// Keys of the session file. The access and refresh token keys must both be there for
// restoreSession() to use the file.
const QString kAccessToken = QStringLiteral("access_token");
const QString kRefreshToken = QStringLiteral("refresh_token");
const QString kEmail = QStringLiteral("email");
const QString kUserId = QStringLiteral("user_id");
const QString kLinkedProviders = QStringLiteral("linked_providers");

// Keychain accounts that may hold a legacy session. The order matters: index 0 is the combined
// session, which migrateFromKeychain() reads first, and the single items from index 1 on are read
// only when that one is of no use.
const QStringList kLegacyAccounts{QStringLiteral("cloud_session"), QStringLiteral("access_token"),
    QStringLiteral("refresh_token"), QStringLiteral("user_email"), QStringLiteral("user_id")};

// Keeps an absent key apart from a stored empty text, which QMap::value() alone would merge.
std::optional<QString> entry(const QMap<QString, QString>& values, const QString& key)
{
    if (!values.contains(key))
        return std::nullopt;
    return values.value(key);
}

QString decodeUtf8(const QByteArray& data)
{
    // Stateless, as each item is a complete text: a sequence cut off at the end counts as an error
    // instead of being held back for a next call.
    auto toUtf16 = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return toUtf16(data);
}
}

namespace {
CloudAuthService* g_sharedAuth = nullptr;
}

// Created on first use and without a parent, so it lives until the process ends. The creation
// takes no lock, which relies on the service staying on the main thread.
CloudAuthService& CloudAuthService::shared()
{
    if (!g_sharedAuth)
        g_sharedAuth = new CloudAuthService();
    return *g_sharedAuth;
}

// Looks at the pointer instead of calling shared(), so that a test which never used the service
// does not create one.
void CloudAuthService::signOutForTesting()
{
    if (g_sharedAuth && g_sharedAuth->isLoggedIn())
        g_sharedAuth->logout();
}

CloudAuthService::CloudAuthService(CloudAPIService* api, QObject* parent)
    : QObject(parent)
    , api_(api ? api : &CloudAPIService::shared())
{
}

// ---------------------------------------------------------------------------
// Published values

void CloudAuthService::setLoggedIn(bool on)
{
    if (isLoggedIn_ == on)
        return;
    isLoggedIn_ = on;
    emit isLoggedInChanged(on);
}

// Like the other setters, emits only on a real change, so screens are not refreshed for equal
// values. The member is set before the signal, which lets a listener read the new value.
void CloudAuthService::setUserEmail(std::optional<QString> email)
{
    if (userEmail_ == email)
        return;
    userEmail_ = std::move(email);
    emit userEmailChanged();
}

void CloudAuthService::setUserId(std::optional<QString> id)
{
    if (userId_ == id)
        return;
    userId_ = std::move(id);
    emit userIdChanged();
}

void CloudAuthService::setBalance(qint64 cents)
{
    if (balanceCents_ == cents)
        return;
    balanceCents_ = cents;
    emit balanceCentsChanged(cents);
}

void CloudAuthService::updateBalance(qint64 cents) { setBalance(cents); }

void CloudAuthService::setLinkedProviders(const QStringList& providers)
{
    if (linkedProviders_ != providers) {
        linkedProviders_ = providers;
        emit linkedProvidersChanged(providers);
    }
    // Runs even when the list did not change, so a session file that was written without the entry
    // still receives it.
    persistLinkedProviders();
}

// ---------------------------------------------------------------------------
// Start-up

void CloudAuthService::finishRestore(std::function<void()> done)
{
    isRestoringSession_ = false;
    emit isRestoringSessionChanged(false);
    if (done)
        done();
}

// Email, user id and providers are published before the backend has answered, but isLoggedIn stays
// false until the validation decides. Each path ends in finishRestore(), which clears
// isRestoringSession before it runs done.
void CloudAuthService::restoreSession(std::function<void()> done)
{
    const auto file = CloudSessionFile::read();
    if (file && file->contains(kAccessToken) && file->contains(kRefreshToken)) {
        accessToken_ = file->value(kAccessToken);
        refreshToken_ = file->value(kRefreshToken);
        setUserEmail(entry(*file, kEmail));
        setUserId(entry(*file, kUserId));
        // The providers are stored as one comma-separated text. "email,google" gives two entries;
        // a missing key gives an empty text, which splits into none and so falls back to "email".
        QStringList providers = file->value(kLinkedProviders).split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (providers.isEmpty())
            providers = QStringList{QStringLiteral("email")};
        setLinkedProviders(providers);
        const QString token = *accessToken_;
        validateAndRefreshIfNeeded(token, [this, done] { finishRestore(done); });
        return;
    }
    migrateFromKeychain([this, done](std::optional<QMap<QString, QString>> legacy) {
        if (!legacy)
            return finishRestore(done);
        accessToken_ = entry(*legacy, kAccessToken);
        refreshToken_ = entry(*legacy, kRefreshToken);
        setUserEmail(entry(*legacy, kEmail));
        setUserId(entry(*legacy, kUserId));
        // The migrated session carries no provider list into memory, so "email" is assumed. The
        // migration has already written the session file by now, which lets setLinkedProviders()
        // add the entry to it.
        setLinkedProviders(QStringList{QStringLiteral("email")});
        if (!accessToken_)
            return finishRestore(done);
        validateAndRefreshIfNeeded(*accessToken_, [this, done] { finishRestore(done); });
    });
}

// Answers done exactly once, with a session or with nothing, whichever comes first of the keychain
// and the timer. The combined entry is tried first, then the single items. A session that is found
// goes to the session file and its keychain entries are removed, so the next start finds it in the
// file.
void CloudAuthService::migrateFromKeychain(std::function<void(std::optional<QMap<QString, QString>>)> done)
{
    // A secret store that does not answer must not hold up start-up: after
    // the time-out the legacy session counts as absent and late answers are ignored.
    struct Migration {
        bool finished = false;
        Clock::TimerId timer = 0;
        std::function<void(std::optional<QMap<QString, QString>>)> done;
        QMap<QString, std::optional<QByteArray>> items;
    };
    auto m = std::make_shared<Migration>();
    m->done = std::move(done);
    // The single exit for all paths. The finished flag makes later calls do nothing, and the timer
    // id is read from the shared state when this runs, which is why it can be defined before the
    // timer exists.
    auto finish = [m](std::optional<QMap<QString, QString>> result) {
        if (m->finished)
            return;
        m->finished = true;
        Clock::shared().cancel(m->timer);
        m->done(std::move(result));
    };
    m->timer = Clock::shared().singleShot(legacyKeychainTimeoutMs, this, [finish] { finish(std::nullopt); });
    // The keychain answers later than the user may sign in or out; the
    // earlier version's session then neither replaces nor revives it.
    auto overtaken = [this, asked = sessionChanges_] { return sessionChanges_ != asked; };

    // The keychain is looked up at every step: the one the migration began
    // with may have been replaced while a read was pending.
    auto text = [m](const QString& account) -> std::optional<QString> {
        const auto item = m->items.value(account);
        if (!item)
            return std::nullopt;
        return decodeUtf8(*item);
    };
    // Runs after the last single item was read. The overtaken check has to come before the write,
    // or an old session would replace the file of a sign-in made in the meantime.
    auto fromSingleItems = [this, m, text, finish, overtaken] {
        if (overtaken())
            return finish(std::nullopt);
        const auto access = text(QStringLiteral("access_token"));
        // Both tokens are required here, whereas a missing email or user id is tolerated as an
        // empty text.
        const auto refresh = text(QStringLiteral("refresh_token"));
        if (!access || !refresh)
            return finish(std::nullopt);
        QMap<QString, QString> session{{kAccessToken, *access}, {kRefreshToken, *refresh},
            {kEmail, text(QStringLiteral("user_email")).value_or(QString())},
            {kUserId, text(QStringLiteral("user_id")).value_or(QString())}};
        writeSessionFile(session);
        for (const QString& account : kLegacyAccounts)
            LegacyKeychain::shared().remove(account);
        finish(session);
    };
    // Reads the remaining single items one after another, then decides.
    // Pending reads hold the reader; it holds itself only weakly.
    auto readRest = std::make_shared<std::function<void(int)>>();
    std::weak_ptr<std::function<void(int)>> weakRest = readRest;
    *readRest = [this, m, fromSingleItems, weakRest](int index) {
        if (m->finished)
            return;
        if (index >= kLegacyAccounts.size())
            return fromSingleItems();
        const QString account = kLegacyAccounts.at(index);
        // The strong reference moves into the callback and keeps the reader alive while a read is
        // pending. Were the reader to hold itself strongly, it would form a cycle and never be
        // freed.
        auto self = weakRest.lock();
        LegacyKeychain::shared().read(account, this, [m, account, self, index](std::optional<QByteArray> value) {
            if (m->finished)
                return;
            m->items.insert(account, value);
            (*self)(index + 1);
        });
    };
    LegacyKeychain::shared().read(QStringLiteral("cloud_session"), this, [this, m, finish, readRest, overtaken](std::optional<QByteArray> value) {
        if (m->finished)
            return;
        if (overtaken())
            return finish(std::nullopt);
        if (value) {
            const auto session = CloudSessionFile::parse(*value);
            // An access token is enough for the combined entry. Without a refresh token the
            // session works until the backend rejects it, and then refreshSession() signs out.
            if (session && session->contains(kAccessToken)) {
                writeSessionFile(*session);
                LegacyKeychain::shared().remove(QStringLiteral("cloud_session"));
                return finish(*session);
            }
        }
        (*readRest)(1);
    });
}

// ---------------------------------------------------------------------------
// Validation, refresh, balance

void CloudAuthService::validateAndRefreshIfNeeded(const QString& token, std::function<void()> done)
{
    // Uses the balance request as the test of the token. Success signs in with the balance already
    // set, a rejection goes on to a refresh, and any other error still counts as signed in.
    api_->getBalance(token, this, [this, token, done](CloudResult<qint64> r) {
        // A sign-out while the request ran makes its answer meaningless.
        if (accessToken_ != token)
            return done();
        if (r) {
            setBalance(r.value());
            setLoggedIn(true);
            return done();
        }
        if (r.error().is(CloudAPIError::Kind::Unauthorized))
            return refreshThenFetchBalance(token, done);
        // Offline or a server failure: keep working with the stored session.
        setLoggedIn(true);
        done();
    });
}

// Each caller is queued before the check for a running request, so a second caller joins the first
// one's request and is answered with it. One request matters because a refresh replaces both
// tokens.
void CloudAuthService::refreshSession(std::function<void()> done)
{
    if (done)
        refreshWaiters_.append(std::move(done));
    if (refreshRunning_)
        return;
    auto finish = [this] {
        refreshRunning_ = false;
        // The list is emptied and the flag cleared before the waiters run, so a waiter that asks
        // for another refresh starts a new one and does not alter the list being walked.
        const auto waiters = std::exchange(refreshWaiters_, {});
        for (const auto& w : waiters)
            w();
    };
    // Without a refresh token nothing can be renewed: the session ends at once and the waiters run
    // before this call returns.
    if (!refreshToken_) {
        logout();
        return finish();
    }
    refreshRunning_ = true;
    api_->refreshToken(*refreshToken_, this, [this, finish](CloudResult<AuthResponse> r) {
        if (r) {
            const AuthResponse& a = r.value();
            // The email and user id already known are kept; those of the answer only fill in when
            // none are set.
            saveSession(a.accessToken, a.refreshToken, userEmail_.value_or(a.email), userId_.value_or(a.userId));
        } else {
            AppLogger::shared().warning(QStringLiteral("Cloud: Token-Refresh fehlgeschlagen, Session beendet"), kLogSource);
            logout();
        }
        finish();
    });
}

// While a refresh is running the caller joins it even if its token was already replaced, since the
// current token is about to change too.
void CloudAuthService::refreshUnlessReplaced(const QString& rejectedToken, std::function<void()> done)
{
    // Another caller already refreshed (or signed out) while this request was
    // under way: the rejected token is gone, and a second refresh would only
    // rotate the tokens again.
    if (accessToken_ != rejectedToken && !refreshRunning_)
        return done();
    refreshSession(std::move(done));
}

CloudResult<QString> CloudAuthService::getAccessToken() const
{
    if (!accessToken_)
        return CloudAPIError::unauthorized();
    return *accessToken_;
}

// The token is looked up only after the refresh, so a refresh that ended in a sign-out is answered
// with the unauthorized error.
void CloudAuthService::refreshAndGetToken(QObject* context, TokenDone done, std::optional<QString> rejectedToken)
{
    QPointer<QObject> guard(context);
    // A null QPointer alone cannot tell a caller without a context from one whose context has been
    // destroyed. The first is still answered, the second is not.
    const bool hadContext = context != nullptr;
    auto answer = [this, guard, hadContext, done = std::move(done)] {
        if (hadContext && !guard)
            return;
        done(getAccessToken());
    };
    if (rejectedToken)
        refreshUnlessReplaced(*rejectedToken, std::move(answer));
    else
        refreshSession(std::move(answer));
}

// Any failure other than a rejected token leaves the shown balance as it is, and done carries no
// result, so callers cannot see the difference.
void CloudAuthService::refreshBalance(std::function<void()> done)
{
    auto finish = [done] {
        if (done)
            done();
    };
    if (!accessToken_)
        return finish();
    const QString token = *accessToken_;
    api_->getBalance(token, this, [this, token, finish](CloudResult<qint64> r) {
        if (r) {
            if (accessToken_ == token)
                setBalance(r.value());
            return finish();
        }
        if (!r.error().is(CloudAPIError::Kind::Unauthorized))
            return finish();
        refreshThenFetchBalance(token, finish);
    });
}

// Retries once only: a second rejection just ends in done, which keeps a backend that refuses
// fresh tokens from causing an endless loop. After a failed refresh there is no token left and the
// balance request is skipped.
void CloudAuthService::refreshThenFetchBalance(const QString& rejectedToken, std::function<void()> done)
{
    refreshUnlessReplaced(rejectedToken, [this, done] {
        if (!accessToken_)
            return done();
        const QString fresh = *accessToken_;
        api_->getBalance(fresh, this, [this, fresh, done](CloudResult<qint64> again) {
            if (again && accessToken_ == fresh)
                setBalance(again.value());
            done();
        });
    });
}

// ---------------------------------------------------------------------------
// Sign-in, sign-out, the session file

void CloudAuthService::login(const QString& email, const QString& password, QObject* context, Done done)
{
    QPointer<QObject> guard(context);
    const bool hadContext = context != nullptr;
    auto report = [guard, hadContext, done = std::move(done)](CloudResult<void> r) {
        if ((hadContext && !guard) || !done)
            return;
        done(r);
    };
    api_->login(email, password, this, [this, report](CloudResult<AuthResponse> r) {
        if (!r)
            return report(r.error());
        const AuthResponse& a = r.value();
        // Writes the file with the previous provider list, which setLinkedProviders() then
        // replaces with "email".
        saveSession(a.accessToken, a.refreshToken, a.email, a.userId);
        setLinkedProviders(QStringList{QStringLiteral("email")});
        const QString token = a.accessToken;
        api_->getBalance(token, this, [this, token, report](CloudResult<qint64> balance) {
            // A failed balance request does not fail the sign-in: the balance shows 0 and success
            // is reported. The comparison keeps a late answer from overwriting the balance of
            // another session.
            if (accessToken_ == token)
                setBalance(balance ? balance.value() : 0);
            report({});
        });
    });
}

void CloudAuthService::registerAccount(const QString& email, const QString& password, QObject* context, Done done)
{
    api_->registerAccount(email, password, context, std::move(done));
}

void CloudAuthService::saveSession(const QString& accessToken, const QString& refreshToken, const QString& email,
    const QString& userId)
{
    // Makes a keychain migration still under way give up instead of replacing this session.
    ++sessionChanges_;
    accessToken_ = accessToken;
    refreshToken_ = refreshToken;
    setUserEmail(email);
    setUserId(userId);
    setLoggedIn(true);
    writeSessionFile({{kAccessToken, accessToken}, {kRefreshToken, refreshToken}, {kEmail, email}, {kUserId, userId},
        {kLinkedProviders, linkedProviders_.join(QLatin1Char(','))}});
    AppLogger::shared().info(QStringLiteral("Cloud: Angemeldet als ") + email, kLogSource);
}

// Reads the whole file and changes one entry, so the tokens in it survive. With no readable file
// nothing is written, as providers without tokens would be no session.
void CloudAuthService::persistLinkedProviders()
{
    auto values = CloudSessionFile::read();
    if (!values)
        return;
    values->insert(kLinkedProviders, linkedProviders_.join(QLatin1Char(',')));
    writeSessionFile(*values);
}

void CloudAuthService::writeSessionFile(const QMap<QString, QString>& values)
{
    // A failed write is not the user's problem now: the session is live in memory.
    CloudSessionFile::write(values);
}

// The tokens are dropped before the first signal, so a listener that asks for a token while
// reacting to the sign-out already gets the unauthorized error.
void CloudAuthService::logout()
{
    ++sessionChanges_;
    accessToken_.reset();
    refreshToken_.reset();
    setLoggedIn(false);
    setUserEmail(std::nullopt);
    setUserId(std::nullopt);
    setBalance(0);
    // Cleared directly, since setLinkedProviders() would also rewrite the session file that is
    // removed just below.
    if (!linkedProviders_.isEmpty()) {
        linkedProviders_.clear();
        emit linkedProvidersChanged(linkedProviders_);
    }
    CloudSessionFile::remove();
    // The legacy entries go too, or the next start would find no session file and migrate the old
    // session back in.
    for (const QString& account : kLegacyAccounts)
        LegacyKeychain::shared().remove(account);
    AppLogger::shared().info(QStringLiteral("Cloud: Abgemeldet"), kLogSource);
}

// ---------------------------------------------------------------------------
// Google

GoogleSignIn& CloudAuthService::googleSignIn()
{
    // Created on first use and then reused, so sheets that watch its waiting state and the later
    // callback deal with the same object. As a child of this service it is deleted with it.
    if (!googleSignIn_)
        googleSignIn_ = new GoogleSignIn(*this, *api_, HalvoraSupabaseClient::shared(), this);
    return *googleSignIn_;
}

void CloudAuthService::signInWithGoogle(QObject* context, Done done)
{
    googleSignIn().signInWithGoogle(context, std::move(done));
}

void CloudAuthService::handleOAuthCallback(const QString& url, QObject* context, Done done)
{
    googleSignIn().handleOAuthCallback(url, context, std::move(done));
}

void CloudAuthService::unlinkGoogle(QObject* context, Done done) { googleSignIn().unlinkGoogle(context, std::move(done)); }
