#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AccountViewModel;
class BriselButton;
class CloudAPIService;
class CloudAuthService;
class KitLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class SymbolButton;

// The settings screen's account page: the account card in one of three states
// (restoring, signed in, signed out), the linked providers, Google linking,
// the top-up menu, transactions, billing portal and sign-out. It follows the
// session holder live and keeps no copy of any account value.
class AccountTabView : public QWidget {
    Q_OBJECT
public:
    // The shared holder and client when null.
    explicit AccountTabView(CloudAuthService* auth = nullptr, CloudAPIService* api = nullptr, QWidget* parent = nullptr);

    AccountViewModel& model() { return *model_; }

private:
    QWidget* restoringBlock();
    QWidget* notLoggedInBlock();
    QWidget* loggedInBlock();
    QWidget* providerBadge(const QString& name, bool isLinked);
    void refresh();
    void showAlert(QPointer<QMessageBox>& slot, const QString& name, const QString& title,
        const std::optional<QString>& message, std::function<void()> clear);
    void confirm(const QString& name, const QString& title, const QString& message, const QString& action,
        std::function<void()> onConfirm);
    void openLoginSheet();
    void openTransactionHistory();

    CloudAuthService* auth_;
    CloudAPIService* api_;
    AccountViewModel* model_;

    QWidget* restoring_ = nullptr;
    QWidget* signedOut_ = nullptr;
    QWidget* signedIn_ = nullptr;
    KitLabel* email_ = nullptr;
    KitLabel* balance_ = nullptr;
    SymbolButton* refreshButton_ = nullptr;
    QProgressBar* refreshIndicator_ = nullptr;
    QWidget* googleBadge_ = nullptr;
    BriselButton* linkGoogle_ = nullptr;
    BriselButton* unlinkGoogle_ = nullptr;
    QProgressBar* googleIndicator_ = nullptr;
    KitLabel* googleNote_ = nullptr;
    BriselButton* topUp_ = nullptr;
    QProgressBar* checkoutIndicator_ = nullptr;
    BriselButton* portal_ = nullptr;
    QProgressBar* portalIndicator_ = nullptr;

    QPointer<QMessageBox> linkAlert_;
    QPointer<QMessageBox> unlinkAlert_;
    QPointer<QMessageBox> checkoutAlert_;
    QPointer<QMessageBox> portalAlert_;
};
