#pragma once

#include <QWidget>

class BriselButton;
class GoogleSignInButton;
class KitLabel;
class LinkButton;
class OnboardingViewModel;
class QLineEdit;
class QProgressBar;

// The wizard's last step: sign in, or create an account, with e-mail and
// password or with Google; once signed in, the account instead of the form.
// Finishing the wizard never depends on it.
class CloudAccountStep : public QWidget {
    Q_OBJECT
public:
    explicit CloudAccountStep(OnboardingViewModel& model, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeSignedInCard();
    QWidget* makeForm();
    QWidget* makeMenuBarBox();
    void refresh();

    OnboardingViewModel& model_;
    QWidget* signedInCard_ = nullptr;
    KitLabel* signedInEmail_ = nullptr;
    QWidget* formCard_ = nullptr;
    QWidget* hintLine_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* password_ = nullptr;
    BriselButton* submit_ = nullptr;
    QProgressBar* activity_ = nullptr;
    LinkButton* modeToggle_ = nullptr;
    GoogleSignInButton* google_ = nullptr;
    QWidget* googleWait_ = nullptr;
    LinkButton* googleCancel_ = nullptr;
    KitLabel* error_ = nullptr;
};
