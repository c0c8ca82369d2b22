/*
 * Signs the user in with Google through the browser and unlinks Google from the account.
 * signInWithGoogle() keeps the verifier, state and completion in pending_ and opens the browser;
 * handleOAuthCallback() checks the returned address, exchanges it for a session and passes that to
 * auth_. A waiting sign-in ends through finishPending(), which empties pending_ before it calls
 * the completion. A serial number lets the timer, the browser failure and the session exchange
 * notice that a newer attempt has taken over. unlinkGoogle() does not touch pending_.
 */
#include "services/cloud/GoogleSignIn.h"

#include "localization/LocalizationService.h"
#include "platform/ActivationPolicy.h"
#include "platform/UrlOpener.h"
#include "platform/WindowRegistry.h"
#include "platform/AppLogger.h"
#include "services/cloud/CloudAPIService.h"
#include "services/cloud/CloudAuthService.h"
#include "services/cloud/HalvoraSupabaseClient.h"
#include "services/cloud/PKCE.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

// These lines belong to the account session, whose category they carry.
static constexpr auto kLogSource = "Halvora/CloudAuthService";

namespace {
const QString kEmail = QStringLiteral("email");
const QString kGoogle = QStringLiteral("google");

// Wraps a caller's completion so that it never runs after its context died.
GoogleSignIn::Done guarded(QObject* context, GoogleSignIn::Done done)
{
    QPointer<QObject> guard(context);
    // A null QPointer alone cannot tell a caller without a context, who is still answered, from
    // one whose context has died.
    const bool hadContext = context != nullptr;
    return [guard, hadContext, done = std::move(done)](CloudResult<void> r) {
        if ((hadContext && !guard) || !done)
            return;
        done(r);
    };
}

// The names email and google give ["email", "google"]; an empty list gives [].
QString quotedList(const QStringList& names)
{
    QStringList quoted;
    for (const QString& n : names)
        quoted << QLatin1Char('"') + n + QLatin1Char('"');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}
}

GoogleSignIn::GoogleSignIn(CloudAuthService& auth, CloudAPIService& api, HalvoraSupabaseClient& client, QObject* parent)
    : QObject(parent)
    , auth_(auth)
    , api_(api)
    , client_(client)
{
}

// Stops the timer; a completion still waiting is dropped without being called.
GoogleSignIn::~GoogleSignIn()
{
    if (pending_)
        Clock::shared().cancel(pending_->timer);
}

// ---------------------------------------------------------------------------
// Sign-in

void GoogleSignIn::signInWithGoogle(QObject* context, Done done)
{
    ActivationPolicy::shared().setPolicy(ActivationPolicy::Policy::Regular);
    WindowRegistry::shared().activateApplication();

    // Only one sign-in waits at a time: the newer one owns the browser tab
    // the user is looking at, and the older one's state is worthless now.
    if (pending_)
        failWebSession(CloudAPIError::cancelled());

    Pending p;
    p.verifier = PKCE::generateVerifier();
    p.state = PKCE::generateState();
    p.done = std::move(done);
    p.context = context;
    p.hadContext = context != nullptr;
    // Numbers the attempts, so a timer or browser failure left over from attempt 3 cannot end
    // attempt 4.
    p.serial = ++serial_;

    // The state travels in the redirect address and comes back with the callback, where
    // isCallbackFor() compares it with the kept one.
    QUrl redirect(redirectAddress());
    QUrlQuery redirectQuery;
    redirectQuery.addQueryItem(QStringLiteral("state"), p.state);
    redirect.setQuery(redirectQuery);
    // Only the challenge derived from the verifier goes into the address; the verifier itself is
    // held back for the session exchange.
    const CloudResult<QUrl> url = client_.getOAuthSignInURL(QStringLiteral("google"), redirect, PKCE::challenge(p.verifier));
    if (!url) {
        // Nothing is pending yet, so finishPending() could not report this. The completion is
        // called from the event loop, not from inside this method.
        auto report = guarded(context, std::move(p.done));
        const CloudAPIError error = url.error();
        QTimer::singleShot(0, this, [report, error] { report(error); });
        return;
    }

    // Copied because p is moved into pending_ below, while the lambdas still need the number.
    const quint64 serial = p.serial;
    // The timer limits only the wait for the browser. Once the callback was taken, the exchange
    // may run on.
    p.timer = Clock::shared().singleShot(timeoutMs, this, [this, serial] {
        if (pending_ && pending_->serial == serial && !pending_->callbackTaken)
            failWebSession(CloudAPIError::cancelled());
    });
    pending_ = std::move(p);
    emit isPendingChanged(true);

    // Without a browser the callback can never come; waiting would only
    // leave the sheet spinning until the time-out. The opener starts beside
    // the window and may fail only then, on the work pool.
    const auto noBrowser = [this, serial] {
        if (pending_ && pending_->serial == serial && !pending_->callbackTaken)
            failWebSession(CloudAPIError::browserNotOpened());
    };
    QPointer<GoogleSignIn> self(this);
    const bool started = UrlOpener::shared().openWatched(url.value(), [self, noBrowser] {
        // The opener may report from the work pool, so the failure is queued to the application's
        // thread, and self is tested and pending_ read there.
        QMetaObject::invokeMethod(qApp, [self, noBrowser] {
            if (self)
                noBrowser();
        }, Qt::QueuedConnection);
    });
    // Run later with this object as context, so it is dropped if the object dies first; noBrowser
    // checks the serial again by then.
    if (!started)
        QTimer::singleShot(0, this, noBrowser);
}

// Does nothing once the callback was taken: the exchange then runs to its own end.
void GoogleSignIn::cancel()
{
    if (pending_ && !pending_->callbackTaken)
        failWebSession(CloudAPIError::cancelled());
}

void GoogleSignIn::failWebSession(const CloudAPIError& error)
{
    AppLogger::shared().warning(QStringLiteral("OAuth abgebrochen oder fehlgeschlagen: ") + error.description(), kLogSource);
    finishPending(error);
}

// Returns true only when the waiting completion was called. False means that nobody was told,
// because nothing was pending, the context had died or no completion was given;
// handleOAuthCallback() then reports a failure to its own caller.
bool GoogleSignIn::finishPending(const CloudResult<void>& result)
{
    if (!pending_)
        return false;
    // Moved out and reset before the signal and the completion, so that either may start a new
    // sign-in without having its fresh pending_ cleared here.
    Pending p = std::move(*pending_);
    pending_.reset();
    Clock::shared().cancel(p.timer);
    emit isPendingChanged(false);
    if ((p.hadContext && !p.context) || !p.done)
        return false;
    p.done(result);
    return true;
}

// The state must appear exactly once: a query with state=abc twice gives a list of two values and
// does not match, even if both are right.
bool GoogleSignIn::isCallbackFor(const QString& url, const QString& state)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QUrlQuery query(parsed);
    return parsed.isValid() && parsed.scheme() == QLatin1String("halvora")
        && parsed.host() == QLatin1String("auth-callback") && (parsed.path().isEmpty() || parsed.path() == QLatin1String("/"))
        && query.allQueryItemValues(QStringLiteral("state"), QUrl::FullyDecoded) == QStringList{state};
}

// Writes the reason only when it refuses, and the pointer must not be null. A second callback for
// the same sign-in is refused too, as callbackTaken is already set.
bool GoogleSignIn::acceptsCallback(const QString& url, QString* reason) const
{
    if (!pending_ || pending_->callbackTaken) {
        *reason = QStringLiteral("keine Anmeldung ausstehend");
        return false;
    }
    const bool matches = isCallbackFor(url, pending_->state);
    if (!matches)
        *reason = QStringLiteral("Adresse passt nicht zur ausstehenden Anmeldung");
    return matches;
}

void GoogleSignIn::handleOAuthCallback(const QString& url, QObject* context, Done done)
{
    auto report = guarded(context, std::move(done));
    QString reason;
    if (!acceptsCallback(url, &reason)) {
        // One line, and nothing of the address: it may carry a code or tokens.
        AppLogger::shared().warning(QStringLiteral("OAuth-Callback ignoriert: ") + reason, kLogSource);
        // An ignored address is answered with an empty result, not an error, and leaves a waiting
        // sign-in as it was.
        QTimer::singleShot(0, this, [report] { report({}); });
        return;
    }
    // From here on the timer, cancel() and a late browser failure leave this sign-in alone; a
    // newer signInWithGoogle() can still replace it.
    pending_->callbackTaken = true;
    Clock::shared().cancel(pending_->timer);
    const quint64 serial = pending_->serial;
    // Failures go to the waiting sign-in; the URL handler reports them only
    // when nobody waits any more (the sheet was closed meanwhile).
    auto fail = [this, report](const CloudAPIError& error) {
        if (!finishPending(error))
            report(error);
        else
            report({});
    };
    client_.session(QUrl(url), pending_->verifier, this, [this, serial, fail, report](CloudResult<HalvoraSupabaseClient::Session> r) {
        // Replaced or ended during the exchange: the session is dropped before it reaches auth_.
        // The older completion was already dealt with when its pending_ was cleared, so no error
        // is reported.
        if (!pending_ || pending_->serial != serial)
            return report({});
        if (!r)
            return fail(r.error());
        const HalvoraSupabaseClient::Session& s = r.value();
        applySession(s.accessToken, s.refreshToken, s.email, s.userId, [this, report] {
            finishPending(CloudResult<void>());
            report({});
        });
    });
}

// Calls done at once when this account is already signed in, otherwise after the balance answer. A
// balance that fails to load is logged but does not fail the sign-in.
void GoogleSignIn::applySession(const QString& accessToken, const QString& refreshToken,
    const std::optional<QString>& email, const QString& userId, std::function<void()> done)
{
    if (auth_.isLoggedIn() && auth_.userId() == std::optional<QString>(userId)) {
        // Google was linked to the account that is signed in: it keeps its own tokens.
        AppLogger::shared().info(QStringLiteral("OAuth-Callback: Session bereits aktiv für ") + userId, kLogSource);
        if (!auth_.linkedProviders().contains(kGoogle))
            auth_.setLinkedProviders(auth_.linkedProviders() << kGoogle);
        return done();
    }
    auth_.saveSession(accessToken, refreshToken, email.value_or(QString()), userId);
    QStringList providers = auth_.linkedProviders();
    // Adds only what is missing: a list with just email becomes email, google, and a second
    // sign-in adds no duplicates.
    for (const QString& p : {kEmail, kGoogle})
        if (!providers.contains(p))
            providers << p;
    auth_.setLinkedProviders(providers);
    api_.getBalance(accessToken, this, [this, accessToken, done](CloudResult<qint64> balance) {
        // The token may have changed while the request ran, through a sign-out or another sign-in.
        // The balance is then not applied, since it was asked for with the former token.
        const auto current = auth_.getAccessToken();
        const bool stillThisSession = current && current.value() == accessToken;
        if (balance) {
            if (stillThisSession)
                auth_.updateBalance(balance.value());
        } else {
            if (stillThisSession)
                auth_.updateBalance(0);
            AppLogger::shared().warning(
                QStringLiteral("Balance laden nach OAuth fehlgeschlagen: ") + balance.error().description(), kLogSource);
        }
        done();
    });
}

// ---------------------------------------------------------------------------
// Unlinking

void GoogleSignIn::finishUnlink(const QStringList& providers, const QString& logPrefix)
{
    // The backend's list of remaining providers replaces the local one, rather than google being
    // taken out here.
    auth_.setLinkedProviders(providers);
    AppLogger::shared().info(logPrefix + quotedList(providers), kLogSource);
}

// Tries with the token at hand and, when there is none or the backend refuses it as unauthorized,
// once more with a refreshed one.
void GoogleSignIn::unlinkGoogle(QObject* context, Done done)
{
    auto report = guarded(context, std::move(done));
    // rejected is the token the backend has just refused, or nullopt when there was none to send.
    auto retry = [this, report](std::optional<QString> rejected) {
        auth_.refreshAndGetToken(this, [this, report](CloudResult<QString> token) {
            if (!token)
                return report(token.error());
            api_.unlinkGoogle(token.value(), this, [this, report](CloudResult<UnlinkGoogleResponseDTO> again) {
                // A second refusal is reported as it is, even an unauthorized one, so the retry
                // cannot loop.
                if (!again)
                    return report(again.error());
                finishUnlink(again.value().providers_remaining,
                    QStringLiteral("Google-Provider getrennt (nach Token-Refresh). Verbleibend: "));
                report({});
            });
        }, rejected);
    };
    const CloudResult<QString> token = auth_.getAccessToken();
    if (!token) {
        QTimer::singleShot(0, this, [retry] { retry(std::nullopt); });
        return;
    }
    const QString used = token.value();
    api_.unlinkGoogle(used, this, [this, report, retry, used](CloudResult<UnlinkGoogleResponseDTO> r) {
        if (r) {
            finishUnlink(r.value().providers_remaining, QStringLiteral("Google-Provider getrennt. Verbleibend: "));
            return report({});
        }
        // Only this error can be cured by a new token; others go straight to the caller.
        if (r.error().is(CloudAPIError::Kind::Unauthorized))
            return retry(used);
        report(r.error());
    });
}
