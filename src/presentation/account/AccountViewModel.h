#pragma once

#include "services/cloud/CloudResult.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class CloudAPIService;
class CloudAuthService;

// The account tab's own state: which action is running and which failure is
// waiting to be shown. Every account value itself (sign-in state, e-mail,
// balance, providers) is read from the session holder, never copied here.
// Each action has its own busy flag; a failure is kept until the user closes
// its alert or starts the same action again.
class AccountViewModel : public QObject {
    Q_OBJECT
public:
    struct CreditPackage {
        qint64 cents;
        QString priceLabel;
    };
    // The three packages the top-up menu offers, in menu order.
    static const QList<CreditPackage>& creditPackages();
    // "3.000 Min · 45 €"
    static QString packageTitle(const CreditPackage& package);
    // Only the exact provider text counts.
    static bool isGoogleLinked(const QStringList& providers);
    // How long after a checkout page opened the balance is read again.
    static constexpr qint64 balanceRefreshDelayMs = 10000;

    // The shared holder and client when null.
    explicit AccountViewModel(CloudAuthService* auth = nullptr, CloudAPIService* api = nullptr, QObject* parent = nullptr);

    CloudAuthService& auth() const { return *auth_; }

    bool isRefreshingBalance() const { return isRefreshingBalance_; }
    bool isLinkingGoogle() const { return isLinkingGoogle_; }
    bool isUnlinkingGoogle() const { return isUnlinkingGoogle_; }
    bool isLoadingCheckout() const { return isLoadingCheckout_; }
    bool isLoadingPortal() const { return isLoadingPortal_; }
    std::optional<QString> linkErrorMessage() const { return linkErrorMessage_; }
    std::optional<QString> unlinkErrorMessage() const { return unlinkErrorMessage_; }
    std::optional<QString> checkoutErrorMessage() const { return checkoutErrorMessage_; }
    std::optional<QString> portalErrorMessage() const { return portalErrorMessage_; }

    void refreshBalance();
    void linkGoogle();
    void unlinkGoogle();
    void logout();
    // Asks the backend for a checkout page for one package and hands it to
    // the browser; the balance is read once more after the payment had time.
    void openCheckout(qint64 amountCents);
    void openStripePortal();

    void clearLinkError();
    void clearUnlinkError();
    void clearCheckoutError();
    void clearPortalError();

signals:
    void changed();

private:
    // Asks the backend, with the session's token, for the address of a page
    // of the payment provider and hands it to the browser. `busy` and `error`
    // are the action's own; `opened` runs once the browser has the page.
    using FetchPage = std::function<void(const QString& token, std::function<void(CloudResult<QUrl>)> done)>;
    void openPage(bool& busy, std::optional<QString>& error, const QString& failureLog, const FetchPage& fetch,
        const std::function<void()>& opened = {});
    void clearError(std::optional<QString>& error);

    CloudAuthService* auth_;
    CloudAPIService* api_;
    bool isRefreshingBalance_ = false;
    bool isLinkingGoogle_ = false;
    bool isUnlinkingGoogle_ = false;
    bool isLoadingCheckout_ = false;
    bool isLoadingPortal_ = false;
    std::optional<QString> linkErrorMessage_;
    std::optional<QString> unlinkErrorMessage_;
    std::optional<QString> checkoutErrorMessage_;
    std::optional<QString> portalErrorMessage_;
};
