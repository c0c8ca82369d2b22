#include "presentation/account/AccountViewModel.h"

#include "platform/AppLogger.h"
#include "platform/Clock.h"
#include "platform/UrlOpener.h"
#include "services/cloud/CloudAPIService.h"
#include "services/cloud/CloudAuthService.h"
#include "services/pricing/PricingFormatter.h"

#include <QPointer>

static constexpr auto kLogSource = "Halvora/SettingsView";

const QList<AccountViewModel::CreditPackage>& AccountViewModel::creditPackages()
{
    static const QList<CreditPackage> packages = {
        {1000, QStringLiteral("10 €")},
        {5000, QStringLiteral("45 €")},
        {10000, QStringLiteral("85 €")},
    };
    return packages;
}

QString AccountViewModel::packageTitle(const CreditPackage& package)
{
    return PricingFormatter::formatPackage(package.cents, package.priceLabel);
}

bool AccountViewModel::isGoogleLinked(const QStringList& providers)
{
    return providers.contains(QStringLiteral("google"), Qt::CaseSensitive);
}

AccountViewModel::AccountViewModel(CloudAuthService* auth, CloudAPIService* api, QObject* parent)
    : QObject(parent)
    , auth_(auth ? auth : &CloudAuthService::shared())
    , api_(api ? api : &CloudAPIService::shared())
{
}

void AccountViewModel::refreshBalance()
{
    isRefreshingBalance_ = true;
    emit changed();
    QPointer<AccountViewModel> self(this);
    auth_->refreshBalance([self] {
        if (!self)
            return;
        self->isRefreshingBalance_ = false;
        emit self->changed();
    });
}

void AccountViewModel::linkGoogle()
{
    isLinkingGoogle_ = true;
    emit changed();
    auth_->signInWithGoogle(this, [this](CloudResult<void> r) {
        // Closing the sign-in window is the user's own choice, not a failure.
        if (!r.ok() && !r.error().isCancelled())
            linkErrorMessage_ = r.error().description();
        isLinkingGoogle_ = false;
        emit changed();
    });
}

void AccountViewModel::unlinkGoogle()
{
    isUnlinkingGoogle_ = true;
    emit changed();
    auth_->unlinkGoogle(this, [this](CloudResult<void> r) {
        if (!r.ok())
            unlinkErrorMessage_ = r.error().description();
        isUnlinkingGoogle_ = false;
        emit changed();
    });
}

void AccountViewModel::logout() { auth_->logout(); }

void AccountViewModel::openPage(bool& busy, std::optional<QString>& error, const QString& failureLog,
    const FetchPage& fetch, const std::function<void()>& opened)
{
    busy = true;
    error.reset();
    emit changed();
    auto fail = [this, &busy, &error, failureLog](const CloudAPIError& failure) {
        const QString text = failure.description();
        AppLogger::shared().error(failureLog + text, kLogSource);
        error = text;
        busy = false;
        emit changed();
    };
    const CloudResult<QString> token = auth_->getAccessToken();
    if (!token.ok()) {
        // Reported after the caller returned, as a backend failure would be.
        const CloudAPIError failure = token.error();
        QMetaObject::invokeMethod(this, [fail, failure] { fail(failure); }, Qt::QueuedConnection);
        return;
    }
    fetch(token.value(), [this, &busy, fail, opened](CloudResult<QUrl> r) {
        if (!r.ok())
            return fail(r.error());
        UrlOpener::shared().open(r.value());
        if (opened)
            opened();
        busy = false;
        emit changed();
    });
}

void AccountViewModel::openCheckout(qint64 amountCents)
{
    openPage(isLoadingCheckout_, checkoutErrorMessage_, QStringLiteral("Checkout failed: "),
        [this, amountCents](const QString& token, auto done) {
            api_->createCheckoutSession(token, amountCents, this, std::move(done));
        },
        [this] {
            // The payment happens in the browser; the holder, not this screen,
            // carries the refresh, so it runs even when the screen has closed.
            QPointer<CloudAuthService> auth(auth_);
            Clock::shared().singleShot(balanceRefreshDelayMs, auth_, [auth] {
                if (auth)
                    auth->refreshBalance();
            });
        });
}

void AccountViewModel::openStripePortal()
{
    openPage(isLoadingPortal_, portalErrorMessage_, QStringLiteral("Portal failed: "),
        [this](const QString& token, auto done) { api_->getPortalURL(token, this, std::move(done)); });
}

void AccountViewModel::clearError(std::optional<QString>& error)
{
    if (error) {
        error.reset();
        emit changed();
    }
}

void AccountViewModel::clearLinkError() { clearError(linkErrorMessage_); }

void AccountViewModel::clearUnlinkError() { clearError(unlinkErrorMessage_); }

void AccountViewModel::clearCheckoutError() { clearError(checkoutErrorMessage_); }

void AccountViewModel::clearPortalError() { clearError(portalErrorMessage_); }
