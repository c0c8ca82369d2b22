#pragma once

#include "views/shared/BriselSheet.h"

#include <QPointer>
#include <QString>

#include <optional>

class BriselButton;
class BriselSheetHeader;
class CloudAPIService;
class CloudAuthService;
class GoogleSignInButton;
class KitLabel;
class QAbstractButton;
class QLineEdit;
class QWidget;
class SymbolView;

// The sheet in which the user signs in with e-mail and password, creates an
// account, asks for a password-reset mail, or signs in with Google. Each
// presentation is a fresh sheet in sign-in mode. It closes itself after a
// successful sign-in; registration and the reset request end with a success
// text inside the sheet. Closing it does not stop a running request.
class LoginSheetView : public BriselSheet {
    Q_OBJECT
public:
    // The shared session and backend unless others are given.
    explicit LoginSheetView(QWidget* parent = nullptr, CloudAuthService* auth = nullptr, CloudAPIService* api = nullptr);

    // The enabling rule of the main button: an "@" and a "." in the e-mail;
    // outside reset mode a password of at least 8 user-perceived characters;
    // in register mode a confirmation canonically equal to the password.
    static bool isFormValid(const QString& email, const QString& password, const QString& confirmPassword,
        bool isRegistering, bool isResettingPassword);

    QString headerTitle() const;
    bool isFormValid() const;
    bool isRegistering() const { return isRegistering_; }
    bool isResettingPassword() const { return isResettingPassword_; }
    bool isLoading() const { return isLoading_; }
    std::optional<QString> errorMessage() const { return errorMessage_; }
    std::optional<QString> successMessage() const { return successMessage_; }

    // The parts a user touches (for tests and the presenter's focus).
    BriselSheetHeader* header() const { return header_; }
    QLineEdit* emailField() const { return email_; }
    QLineEdit* passwordField() const { return password_; }
    QLineEdit* confirmPasswordField() const { return confirmPassword_; }
    BriselButton* submitButton() const { return submit_; }
    GoogleSignInButton* googleButton() const { return google_; }
    QAbstractButton* forgotPasswordButton() const { return forgot_; }
    QAbstractButton* modeToggleButton() const { return toggle_; }
    QAbstractButton* backToSignInButton() const { return back_; }
    // Ends a Google sign-in that waits for the browser.
    QAbstractButton* cancelGoogleButton() const { return cancelGoogle_; }
    KitLabel* errorLabel() const { return error_; }
    KitLabel* successLabel() const { return success_; }
    SymbolView* symbol() const { return symbol_; }
    QWidget* progressBox() const { return progress_; }

private:
    void submit();
    void submitGoogle();
    void switchMode(bool registering, bool resetting);
    void setLoading(bool loading);
    void setMessages(std::optional<QString> error, std::optional<QString> success);
    void finishRequest(const std::optional<QString>& error);
    void refresh();

    QPointer<CloudAuthService> auth_;
    QPointer<CloudAPIService> api_;
    bool isRegistering_ = false;
    bool isResettingPassword_ = false;
    bool isLoading_ = false;
    bool googleRunning_ = false;
    std::optional<QString> errorMessage_;
    std::optional<QString> successMessage_;

    BriselSheetHeader* header_ = nullptr;
    SymbolView* symbol_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* confirmPassword_ = nullptr;
    QWidget* googleSection_ = nullptr;
    GoogleSignInButton* google_ = nullptr;
    KitLabel* success_ = nullptr;
    KitLabel* error_ = nullptr;
    BriselButton* submit_ = nullptr;
    QWidget* progress_ = nullptr;
    KitLabel* progressText_ = nullptr;
    QAbstractButton* cancelGoogle_ = nullptr;
    QAbstractButton* back_ = nullptr;
    QAbstractButton* forgot_ = nullptr;
    QAbstractButton* toggle_ = nullptr;
};
