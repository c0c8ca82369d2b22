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

void AccountViewModel::openCheckout(qint64 amountCents)
{
    isLoadingCheckout_ = true;
    checkoutErrorMessage_.reset();
    emit changed();
    auto fail = [this](const CloudAPIError& error) {
        const QString text = error.description();
        AppLogger::shared().error(QStringLiteral("Checkout failed: ") + text, kLogSource);
        checkoutErrorMessage_ = text;
        isLoadingCheckout_ = false;
        emit changed();
    };
    const CloudResult<QString> token = auth_->getAccessToken();
    if (!token.ok()) {
        // Reported after the caller returned, as a backend failure would be.
        const CloudAPIError error = token.error();
        QMetaObject::invokeMethod(this, [fail, error] { fail(error); }, Qt::QueuedConnection);
        return;
    }
    api_->createCheckoutSession(token.value(), amountCents, this, [this, fail](CloudResult<QUrl> r) {
        if (!r.ok())
            return fail(r.error());
        UrlOpener::shared().open(r.value());
        // The payment happens in the browser; the holder, not this screen,
        // carries the refresh, so it runs even when the screen has closed.
        QPointer<CloudAuthService> auth(auth_);
        Clock::shared().singleShot(balanceRefreshDelayMs, auth_, [auth] {
            if (auth)
                auth->refreshBalance();
        });
        isLoadingCheckout_ = false;
        emit changed();
    });
}

void AccountViewModel::openStripePortal()
{
    isLoadingPortal_ = true;
    portalErrorMessage_.reset();
    emit changed();
    auto fail = [this](const CloudAPIError& error) {
        const QString text = error.description();
        AppLogger::shared().error(QStringLiteral("Portal failed: ") + text, kLogSource);
        portalErrorMessage_ = text;
        isLoadingPortal_ = false;
        emit changed();
    };
    const CloudResult<QString> token = auth_->getAccessToken();
    if (!token.ok()) {
        const CloudAPIError error = token.error();
        QMetaObject::invokeMethod(this, [fail, error] { fail(error); }, Qt::QueuedConnection);
        return;
    }
    api_->getPortalURL(token.value(), this, [this, fail](CloudResult<QUrl> r) {
        if (!r.ok())
            return fail(r.error());
        UrlOpener::shared().open(r.value());
        isLoadingPortal_ = false;
        emit changed();
    });
}

void AccountViewModel::clearLinkError()
{
    if (linkErrorMessage_) {
        linkErrorMessage_.reset();
        emit changed();
    }
}

void AccountViewModel::clearUnlinkError()
{
    if (unlinkErrorMessage_) {
        unlinkErrorMessage_.reset();
        emit changed();
    }
}

void AccountViewModel::clearCheckoutError()
{
    if (checkoutErrorMessage_) {
        checkoutErrorMessage_.reset();
        emit changed();
    }
}

void AccountViewModel::clearPortalError()
{
    if (portalErrorMessage_) {
        portalErrorMessage_.reset();
        emit changed();
    }
}
