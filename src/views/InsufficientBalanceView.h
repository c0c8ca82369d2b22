#pragma once

#include "views/shared/BriselSheet.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class BriselButton;
class CloudAPIService;
class CloudAuthService;
class KitLabel;
class QAbstractButton;

// Tells the user that the credit is too low for a transcription and offers
// three top-up packages. A package asks the backend for a checkout page,
// opens it in the browser and closes the sheet; the payment itself is not
// awaited here.
class InsufficientBalanceView : public BriselSheet {
    Q_OBJECT
public:
    struct Package {
        qint64 cents;
        const char* priceLabel;
    };
    static const QList<Package>& packages();

    explicit InsufficientBalanceView(QWidget* parent = nullptr, CloudAuthService* auth = nullptr, CloudAPIService* api = nullptr);

    std::optional<QString> checkoutError() const { return checkoutError_; }
    QList<BriselButton*> packageButtons() const { return packageButtons_; }
    KitLabel* balanceLabel() const { return balance_; }
    KitLabel* errorLabel() const { return error_; }
    QAbstractButton* cancelButton() const { return cancel_; }

private:
    BriselButton* topUpButton(const QString& label, qint64 cents);
    void openCheckout(qint64 cents);
    void setCheckoutError(std::optional<QString> text);
    void showBalance();

    QPointer<CloudAuthService> auth_;
    QPointer<CloudAPIService> api_;
    std::optional<QString> checkoutError_;
    KitLabel* balance_ = nullptr;
    KitLabel* error_ = nullptr;
    QAbstractButton* cancel_ = nullptr;
    QList<BriselButton*> packageButtons_;
};
