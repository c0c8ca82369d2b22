/*
 * Drives the login sheet and the top-up sheet through their own buttons and fields, against a fake
 * backend, a fake hosted sign-in and a recorded browser. The fixture supplies these together with
 * the auth and API services the sheets work on, so a test presses a button, waits for the
 * asynchronous answer, and then compares the sheet, the session and the requests the backend
 * received. Language is shared by the whole process and is put back to German after each fixture
 * test. The last test leaves the fixture aside and launches the whole application, to check how
 * its state and the top-up sheet are tied together.
 */
#include "app/AppState.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "platform/AppLogger.h"
#include "services/cloud/CloudAPIService.h"
#include "services/cloud/CloudAuthService.h"
#include "services/cloud/GoogleSignIn.h"
#include "support/CloudTestUtil.h"
#include "support/MemoryLegacyKeychain.h"
#include "support/TestEnvironment.h"
#include "views/AppWindowRegistry.h"
#include "views/HalvoraApp.h"
#include "support/ui/ScreenShots.h"
#include "views/InsufficientBalanceView.h"
#include "views/LinkButton.h"
#include "views/LoginSheetView.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselSheetHeader.h"
#include "views/shared/Color.h"
#include "views/shared/GoogleSignInButton.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolView.h"

#include <QLineEdit>
#include <QApplication>
#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// The id the hosted sign-in reports for the Google user; the password account has its own, user-7.
const QString kUserId = QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301");

class AccountSheetsTest : public ::testing::Test, protected CloudSignInRig {
protected:
    // As a member of the derived class it is destroyed before the rig it inherits from, so sheets
    // parented to it go while the auth and API services still exist.
    QWidget window;

    void SetUp() override
    {
        // The password has nine characters, so it passes the form's minimum of eight and the
        // submit button can be pressed with it.
        backend.addAccount(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), QStringLiteral("user-7"));
        startSignInServices();
        window.resize(800, 600);
        window.show();
    }
    // Runs after a failed ASSERT as well, so a test that stops while English is set does not
    // change the German texts the next one expects.
    void TearDown() override { LocalizationService::shared().setLanguage(QStringLiteral("de")); }

    LoginSheetView* loginSheet()
    {
        // The window is the parent and cleans the sheet up; a test may still delete it earlier.
        // open() returns at once, so the test goes on while the sheet is showing.
        auto* sheet = new LoginSheetView(&window, auth.get(), api.get());
        sheet->open();
        return sheet;
    }

    // All three fields are written on each call: leaving out the confirmation empties that field
    // instead of keeping an earlier value.
    static void fill(LoginSheetView* s, const QString& email, const QString& password, const QString& confirm = {})
    {
        s->emailField()->setText(email);
        s->passwordField()->setText(password);
        s->confirmPasswordField()->setText(confirm);
    }

    static QString log()
    {
        // Without the flush, an error logged a moment ago might not be in the file yet.
        AppLogger::shared().flush();
        return TestEnvironment::readLog();
    }
};

// Splits each umlaut into its base letter and a combining mark, so "ä" grows from one code unit to
// two while remaining one character to the user.
QString nfd(const QString& s) { return s.normalized(QString::NormalizationForm_D); }
}

// The rules are an at sign and a full stop anywhere in the address, and a password of at least
// eight characters as a reader counts them. Registering also needs a matching confirmation; a
// reset looks at the address alone.
TEST_F(AccountSheetsTest, MainButtonFollowsTheEmailAndPasswordRules)
{
    enum Mode { SignIn, Register, Reset };
    struct Case {
        Mode mode;
        QString email, password, confirm;
        bool enabled;
    };
    const QString umlauts8 = nfd(QStringLiteral("äöüäöüäö")); // 16 code units, 8 characters
    // One family takes eight UTF-16 code units, so a rule counting units would accept a single
    // one. Seven of them make 56 units and must still be refused; eight are enough.
    const QString family = QStringLiteral("👨‍👩‍👧");              // one character of several scalars
    // The order of the rows matters: sign-in first, then register, then reset, because the loop
    // below has no step back to an earlier mode. Cutting the umlauts to 14 units leaves seven
    // characters, which is one too few. The two spellings of "Passwörter" differ in their code
    // units but count as the same password.
    const Case cases[] = {
        {SignIn, "anna@example", "geheim123", "", false},       // no full stop
        {SignIn, "anna.example.com", "geheim123", "", false},   // no at sign
        {SignIn, ".@", "geheim12", "", true},                   // anywhere, any order
        {SignIn, " anna@example.com ", "geheim12", "", true},   // nothing trimmed
        {SignIn, "anna@example.com", "geheim1", "", false},     // 7 characters
        {SignIn, "anna@example.com", "geheim12", "", true},     // 8 characters
        {SignIn, "anna@example.com", umlauts8, "", true},
        {SignIn, "anna@example.com", umlauts8.left(14), "", false},
        {SignIn, "anna@example.com", family.repeated(7), "", false},
        {SignIn, "anna@example.com", family.repeated(8), "", true},
        {Register, "anna@example.com", "geheim123", "geheim124", false},
        {Register, "anna@example.com", "geheim123", "geheim123", true},
        {Register, "anna@example.com", "Passwörter", nfd("Passwörter"), true}, // canonically equal
        {Register, "anna@example.com", "geheim1", "geheim1", false},
        {Reset, "anna@example.com", "", "", true},
        {Reset, "anna@example", "geheim123", "", false},
    };
    // One sheet serves all rows, so the button has to turn off again as well as on when the fields
    // change.
    LoginSheetView* sheet = loginSheet();
    for (const Case& c : cases) {
        // The button is hidden in register mode, but click() works on a hidden button as long as
        // it is enabled, so the change from register to reset goes through.
        if (c.mode == Reset && !sheet->isResettingPassword())
            sheet->forgotPasswordButton()->click();
        if (c.mode == Register && !sheet->isRegistering())
            sheet->modeToggleButton()->click();
        fill(sheet, c.email, c.password, c.confirm);
        EXPECT_EQ(sheet->submitButton()->isEnabled(), c.enabled)
            << c.mode << " " << c.email.toStdString() << " / " << c.password.toStdString();
        // The rule is also asked directly, so the button and the static check cannot drift apart
        // unnoticed.
        EXPECT_EQ(LoginSheetView::isFormValid(c.email, c.password, c.confirm, c.mode == Register, c.mode == Reset), c.enabled);
    }
}

// Walks one sheet from sign-in to reset, back to sign-in and on to register. Each step relies on
// the mode and the field contents the step before left behind.
TEST_F(AccountSheetsTest, ModesChangeTitleFieldsSizeAndClearMessagesButKeepTheFields)
{
    LoginSheetView* sheet = loginSheet();
    EXPECT_EQ(sheet->header()->title(), QStringLiteral("Anmelden"));
    EXPECT_EQ(sheet->submitButton()->title(), QStringLiteral("Anmelden"));
    EXPECT_EQ(sheet->size(), QSize(380, 480));
    // isVisibleTo() asks whether the widget would show if the sheet did, so the check follows the
    // mode and not the state of the window system.
    EXPECT_TRUE(sheet->googleButton()->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->confirmPasswordField()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->modeToggleButton()->text(), QStringLiteral("Noch kein Account? Registrieren"));

    fill(sheet, "anna@example.com", "geheim123");
    // Return in the e-mail field does not submit (the password field's Return does).
    QTest::keyClick(sheet->emailField(), Qt::Key_Return);
    // Gives anything the key press may have queued a chance to run; otherwise the checks that
    // nothing started could pass too early.
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet->isLoading());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(backend.requests().isEmpty());
    sheet->forgotPasswordButton()->click();
    EXPECT_EQ(sheet->header()->title(), QStringLiteral("Passwort zurücksetzen"));
    EXPECT_EQ(sheet->submitButton()->title(), QStringLiteral("Link senden"));
    EXPECT_EQ(sheet->symbol()->name(), QStringLiteral("key.fill"));
    EXPECT_EQ(sheet->size(), QSize(380, 340));
    EXPECT_FALSE(sheet->passwordField()->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->googleButton()->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->forgotPasswordButton()->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->modeToggleButton()->isVisibleTo(sheet));

    // A sent reset request: success text, then the way back clears it.
    sheet->submitButton()->click();
    // An ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return sheet->successMessage().has_value(); }));
    EXPECT_EQ(*sheet->successMessage(), QStringLiteral("Wir haben dir eine E-Mail mit einem Link zum Zurücksetzen gesendet."));
    EXPECT_TRUE(sheet->successLabel()->isVisibleTo(sheet));
    // value(0) yields an empty request when none arrived, so the comparison fails instead of
    // reading past the end of the list.
    EXPECT_EQ(backend.requests(QStringLiteral("/api/auth/password-reset")).value(0).json().value("email").toString(),
        QStringLiteral("anna@example.com"));
    sheet->backToSignInButton()->click();
    EXPECT_FALSE(sheet->successMessage().has_value());
    EXPECT_EQ(sheet->emailField()->text(), QStringLiteral("anna@example.com"));
    // The password field was hidden during the reset, yet its text has to survive the round trip.
    EXPECT_EQ(sheet->passwordField()->text(), QStringLiteral("geheim123"));

    sheet->modeToggleButton()->click();
    EXPECT_EQ(sheet->header()->title(), QStringLiteral("Account erstellen"));
    EXPECT_EQ(sheet->submitButton()->title(), QStringLiteral("Registrieren"));
    EXPECT_EQ(sheet->size(), QSize(380, 520));
    EXPECT_TRUE(sheet->confirmPasswordField()->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->forgotPasswordButton()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->modeToggleButton()->text(), QStringLiteral("Bereits ein Account? Anmelden"));

    // Registering signs nobody in and leaves the sheet open in register mode.
    fill(sheet, "neu@example.com", "geheim123", "geheim123");
    // This address was not among the accounts set up beforehand, so the registration is for a new
    // user.
    sheet->submitButton()->click();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return sheet->successMessage().has_value(); }));
    EXPECT_EQ(*sheet->successMessage(), QStringLiteral("Account erstellt! Bitte bestätige deine E-Mail-Adresse."));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->isRegistering());
    EXPECT_FALSE(auth->isLoggedIn());
}

TEST_F(AccountSheetsTest, UnconfirmedAddressGetsItsOwnTextAndEmphasisesForgottenPassword)
{
    LoginSheetView* sheet = loginSheet();
    auto* forgot = static_cast<LinkButton*>(sheet->forgotPasswordButton());
    EXPECT_TRUE(forgot->symbolName().isEmpty());
    EXPECT_EQ(forgot->weight(), QFont::Normal);

    // The backend may name this failure by a code or by a sentence; both must lead to the same
    // text. The second round starts with the first round's error still on the sheet.
    for (const char* marker : {"email_not_confirmed", "Email not confirmed"}) {
        backend.setReply(QStringLiteral("/api/auth/login"), FakeBackend::Reply::error(400, QString::fromLatin1(marker)));
        fill(sheet, "anna@example.com", "geheim123");
        sheet->submitButton()->click();
        // Checked before the event loop runs again: the sheet must switch to its progress display
        // during the click itself, not when the answer comes.
        EXPECT_TRUE(sheet->isLoading());
        EXPECT_TRUE(sheet->progressBox()->isVisibleTo(sheet));
        EXPECT_FALSE(sheet->submitButton()->isVisibleTo(sheet));
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !sheet->isLoading(); }));
        EXPECT_EQ(sheet->errorMessage(),
            std::optional<QString>(QStringLiteral("Bitte bestätige zuerst deine E-Mail-Adresse. Prüfe deinen Posteingang.")));
        EXPECT_EQ(forgot->symbolName(), QStringLiteral("arrow.right.circle.fill"));
        EXPECT_EQ(forgot->weight(), QFont::DemiBold);
        EXPECT_EQ(forgot->color(), Color::briselPrimary(forgot->palette()));
        EXPECT_TRUE(sheet->emailField()->text() == QStringLiteral("anna@example.com"));
    }

    // Any other failure shows its own text; a wrong password says so.
    backend.clearScript(QStringLiteral("/api/auth/login"));
    // Wrong but nine characters long: a shorter one would leave the button disabled, and click()
    // would then do nothing.
    fill(sheet, "anna@example.com", "falsch123");
    sheet->submitButton()->click();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !sheet->isLoading(); }));
    EXPECT_EQ(sheet->errorMessage(), std::optional<QString>(QStringLiteral("E-Mail-Adresse oder Passwort ist falsch.")));

    // A mode switch clears the error and the emphasis.
    sheet->modeToggleButton()->click();
    // The second press returns to sign-in mode, where the cleared message and the plain link can
    // be compared with the start.
    sheet->modeToggleButton()->click();
    EXPECT_FALSE(sheet->errorMessage().has_value());
    EXPECT_FALSE(sheet->errorLabel()->isVisibleTo(sheet));
    EXPECT_TRUE(forgot->symbolName().isEmpty());

    // The right password signs in and closes the sheet.
    fill(sheet, "anna@example.com", "geheim123");
    sheet->submitButton()->click();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !sheet->isVisible(); }));
    EXPECT_TRUE(auth->isLoggedIn());
}

TEST_F(AccountSheetsTest, ClosingTheSheetDoesNotStopARunningSignIn)
{
    LoginSheetView* sheet = loginSheet();
    fill(sheet, "anna@example.com", "geheim123");
    sheet->submitButton()->click();
    // Deleted right after the click, before the answer has been handled. The sign-in belongs to
    // the auth service and must finish without the sheet that began it.
    delete sheet;
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return auth->isLoggedIn(); }));
    EXPECT_EQ(auth->userEmail(), std::optional<QString>(QStringLiteral("anna@example.com")));
}

TEST_F(AccountSheetsTest, ReturnInTheFormSignsInOnceItIsComplete)
{
    LoginSheetView* sheet = loginSheet();
    // Keys are sent only once the sheet is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    // Incomplete: Return changes nothing.
    fill(sheet, "anna@example.com", "geheim");
    QTest::keyClick(sheet->passwordField(), Qt::Key_Return);
    EXPECT_FALSE(sheet->isLoading());
    EXPECT_TRUE(sheet->isVisible());

    // setText() leaves the cursor at the end, so the digits are appended: the six characters of
    // "geheim" become the complete "geheim123".
    QTest::keyClicks(sheet->passwordField(), QStringLiteral("123"));
    QTest::keyClick(sheet->passwordField(), Qt::Key_Return);
    EXPECT_TRUE(sheet->isLoading());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !sheet->isVisible(); }));
    EXPECT_TRUE(auth->isLoggedIn());
}

// Goes through three attempts on one sheet: cancelled, denied and granted. The browser only
// records the addresses, and the test hands the callback to the auth service itself.
TEST_F(AccountSheetsTest, GoogleSignInWaitsForTheBrowserAndReportsOnlyRealFailures)
{
    LoginSheetView* sheet = loginSheet();
    sheet->googleButton()->click();
    // Stops here if no address was recorded, since last() below needs one.
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_TRUE(sheet->isLoading());
    EXPECT_FALSE(sheet->googleButton()->isEnabled());
    EXPECT_TRUE(sheet->cancelGoogleButton()->isVisibleTo(sheet));
    sheet->cancelGoogleButton()->click();
    EXPECT_FALSE(sheet->isLoading());
    EXPECT_FALSE(sheet->errorMessage().has_value()) << "cancelling is no failure";
    EXPECT_FALSE(sheet->cancelGoogleButton()->isVisibleTo(sheet));

    // Switched while the sheet is open, so the failure text must follow the language in force when
    // the error occurs.
    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    sheet->googleButton()->click();
    // last() picks the address of this second attempt; the cancelled one is still first in the
    // list.
    auth->handleOAuthCallback(FakeHostedAuth::deny(browser.opened.last()).toString(QUrl::FullyEncoded), nullptr, {});
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !sheet->isLoading(); }));
    EXPECT_EQ(sheet->errorMessage(),
        std::optional<QString>(QStringLiteral("Google sign-in failed: ") + L10n::serverError(QStringLiteral("The user denied access"))));

    LocalizationService::shared().setLanguage(QStringLiteral("de"));
    sheet->googleButton()->click();
    // A new attempt removes the old failure at the press, before its own outcome is known.
    EXPECT_FALSE(sheet->errorMessage().has_value());
    auth->handleOAuthCallback(hosted.authorize(browser.opened.last(), {kUserId, "gina@example.com"}).toString(QUrl::FullyEncoded), nullptr, {});
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !sheet->isVisible(); }));
    EXPECT_TRUE(auth->isLoggedIn());
    EXPECT_EQ(auth->linkedProviders(), (QStringList{"email", "google"}));
}

TEST_F(AccountSheetsTest, TopUpSheetShowsThePackagesAndTheBalanceInBothLanguages)
{
    // Set before a sheet exists, so the label has to read the balance while it is being built.
    auth->updateBalance(12);
    for (const char* language : {"de", "en"}) {
        LocalizationService::shared().setLanguage(QString::fromLatin1(language));
        // Built anew in each round to take its texts in the current language, and destroyed at the
        // end of the round, before the window that is its parent.
        InsufficientBalanceView sheet(&window, auth.get(), api.get());
        QStringList titles;
        for (BriselButton* b : sheet.packageButtons())
            titles << b->title();
        EXPECT_EQ(titles, (QStringList{QStringLiteral("600 Min · 10 €"), QStringLiteral("3.000 Min · 45 €"),
                              QStringLiteral("6.000 Min · 85 €")}));
        EXPECT_EQ(sheet.size(), QSize(400, 460));
        EXPECT_EQ(sheet.balanceLabel()->text(),
            localized("Dein aktuelles Guthaben beträgt %@.").replace("%@", L10n::balanceMinutes(12)));
        // Changed while the sheet exists: the label has to follow the service. The balance then
        // returns to 12 so that the next round starts from the same value.
        auth->updateBalance(6000);
        EXPECT_TRUE(sheet.balanceLabel()->text().contains(L10n::balanceMinutes(6000)));
        auth->updateBalance(12);
    }
    // English is still set from the last round. The fixed wording proves a translation exists; the
    // comparison in the loop uses localized() on both sides and would also pass with untranslated
    // text.
    EXPECT_TRUE(InsufficientBalanceView(&window, auth.get(), api.get()).balanceLabel()->text().startsWith("Your current balance is "));
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
    // As it opens: the keyboard on "Abbrechen", ringed, never on a package.
    const auto shots = ScreenShots::renderChecked(QStringLiteral("top-up-sheet"), [&] {
        // No parent, because the renderer owns what this function returns and deletes it after
        // each picture; it is called once for each of the four combinations of language and
        // appearance.
        auto* sheet = new InsufficientBalanceView(nullptr, auth.get(), api.get());
        sheet->setAttribute(Qt::WA_KeyboardFocusChange);
        return static_cast<QWidget*>(sheet);
    });
    EXPECT_TRUE(shots.clipped.isEmpty()) << shots.clipped.join(u'|').toStdString();
}

TEST_F(AccountSheetsTest, ChoosingAPackageOpensTheCheckoutAndClosesTheSheet)
{
    // A session is needed first: signed out, the checkout sends no request.
    auth->saveSession(backend.accessToken(), backend.refreshToken(), QStringLiteral("anna@example.com"), QStringLiteral("user-7"));
    const QString page = QStringLiteral("https://checkout.example.com/pay/cs_test_1");
    backend.setReply(QStringLiteral("/api/checkout"), FakeBackend::Reply::json({{"checkout_url", page}}));
    auto* sheet = new InsufficientBalanceView(&window, auth.get(), api.get());
    sheet->open();
    sheet->packageButtons().first()->click();
    // The sheet closes only after the backend has answered, so from here on the request and the
    // opened page can be read without further waiting.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !sheet->isVisible(); }));
    const auto requests = backend.requests(QStringLiteral("/api/checkout"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, QByteArray("POST"));
    EXPECT_EQ(requests[0].json(), (QJsonObject{{"package_cents", 1000}}));
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened[0], QUrl(page));
    EXPECT_FALSE(sheet->checkoutError().has_value());
}

// Covers two failures on one sheet, first without a session and then with a backend error. The
// user reads the same line for both, while the log keeps the cause.
TEST_F(AccountSheetsTest, CheckoutFailuresShowOneLineAndLeaveTheSheetOpen)
{
    const QString text = QStringLiteral("Checkout konnte nicht gestartet werden. Bitte erneut versuchen.");
    auto* sheet = new InsufficientBalanceView(&window, auth.get(), api.get());
    sheet->open();
    // Signed out: no request at all.
    sheet->packageButtons().at(1)->click();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return sheet->checkoutError().has_value(); }));
    EXPECT_EQ(*sheet->checkoutError(), text);
    EXPECT_TRUE(sheet->errorLabel()->isVisibleTo(sheet));
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_TRUE(browser.opened.isEmpty());
    EXPECT_TRUE(log().contains(QStringLiteral("[ERROR] [InsufficientBalanceView] InsufficientBalance-Checkout fehlgeschlagen: ")
        + CloudAPIError::unauthorized().description()));

    // A backend failure: the line is cleared at the press and shown again.
    auth->saveSession(backend.accessToken(), backend.refreshToken(), QStringLiteral("anna@example.com"), QStringLiteral("user-7"));
    backend.setReply(QStringLiteral("/api/checkout"), FakeBackend::Reply::error(500, QStringLiteral("Stripe down")));
    sheet->packageButtons().at(2)->click();
    // Must be checked before events run. It also makes the next wait meaningful, which would
    // otherwise end at once on the message from the first failure.
    EXPECT_FALSE(sheet->checkoutError().has_value());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return sheet->checkoutError().has_value(); }));
    EXPECT_EQ(*sheet->checkoutError(), text);
    // The signed-out press sent nothing, so the first recorded request is the one from this press.
    EXPECT_EQ(backend.requests(QStringLiteral("/api/checkout")).value(0).json(), (QJsonObject{{"package_cents", 10000}}));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(browser.opened.isEmpty());

    sheet->cancelButton()->click();
    EXPECT_FALSE(sheet->isVisible());
}

// Starts from a request in the application state and follows it to a visible sheet, then back from
// the closed sheet to the state.
TEST(AccountSheetsRootTest, TheRootViewShowsTheTopUpSheetAndClosingItClearsTheRequest)
{
    // Declared before the application, so it outlives it.
    MemoryLegacyKeychain keychain;
    HalvoraApp app(HalvoraApp::Options {false, nullptr});
    app.launch();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        QWidget* main = app.windows().window(QStringLiteral("main"));
        return main && main->isVisible();
    }));
    app.appState().presentInsufficientBalance();
    ASSERT_TRUE(app.appState().showInsufficientBalanceAlert());
    InsufficientBalanceView* sheet = nullptr;
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        // The sheet is a window of its own and the test holds no pointer to it, so it is looked up
        // by type; requiring it to be visible makes the wait last until it has really opened.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<InsufficientBalanceView*>(w); s && s->isVisible())
                sheet = s;
        return sheet != nullptr;
    }));
    // Blocks the window it belongs to, not the other windows of the application.
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    sheet->cancelButton()->click();
    // No wait here: the request has to be cleared by the time the click returns.
    EXPECT_FALSE(app.appState().showInsufficientBalanceAlert());
}
