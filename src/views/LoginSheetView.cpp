/*
 * Runs signing in, registering and resetting a password in one sheet whose widgets are all built
 * once and then shown or hidden. The mode flags, the loading flags and the two messages are the
 * whole state; refresh derives titles, visibility, enabling and size from them. A change goes
 * through switchMode, setMessages or setLoading, which each end in refresh, and text edits call it
 * directly. submit and submitGoogle start the requests, and their callbacks store a message first
 * and then end the loading state, which displays it.
 */
#include "views/LoginSheetView.h"

#include "localization/LocalizationService.h"
#include "services/cloud/CloudAPIService.h"
#include "services/cloud/CloudAuthService.h"
#include "services/cloud/GoogleSignIn.h"
#include "core/TextRules.h"
#include "views/LinkButton.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselSheetHeader.h"
#include "views/shared/Color.h"
#include "views/shared/GoogleSignInButton.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {
constexpr int kContentWidth = 280;

// Passed by name as colour providers, so the colour is worked out from the palette handed in at
// each call and not fixed when the sheet is built.
QColor primary(const QPalette& p) { return Color::briselPrimary(p); }
QColor secondary(const QPalette& p) { return Theme::color(Theme::Role::secondaryLabel, p); }

bool isGerman() { return LocalizationService::shared().isGerman(); }

// The place of the main button while a request runs: the button's shape at
// half strength around a small busy indicator.
class ProgressBox : public QWidget {
public:
    explicit ProgressBox(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(kContentWidth, 36);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* bar = new QProgressBar(this);
        // An empty range makes QProgressBar show a busy animation instead of a percentage.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedSize(96, 6);
        layout->addWidget(bar, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(path, Theme::withOpacity(Color::briselPrimary(palette()), 0.5));
    }
};

QLineEdit* field(const QString& placeholder, bool secret, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    edit->setFixedWidth(kContentWidth);
    if (secret)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// The colour is captured once and the palette ignored. The label starts empty; refresh gives it
// text and decides whether it shows.
KitLabel* message(const QColor& color, QWidget* parent)
{
    auto* label = new KitLabel(QString(), parent);
    label->setFont(Theme::font(11));
    label->setColorProvider([color](const QPalette&) { return color; });
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setFixedWidth(kContentWidth);
    return label;
}

QFrame* separatorLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The style draws a divider in the separator colour of the appearance shown.
    line->setFrameShape(QFrame::HLine);
    return line;
}
}

// The final refresh touches nearly every widget made here, so it has to come last. For the same
// reason no field may be given text before the end: textChanged would call refresh while later
// widgets are still null.
LoginSheetView::LoginSheetView(QWidget* parent, CloudAuthService* auth, CloudAPIService* api)
    : BriselSheet(parent)
    , auth_(auth ? auth : &CloudAuthService::shared())
    , api_(api ? api : &CloudAPIService::shared())
{
    setObjectName(QStringLiteral("LoginSheetView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(20);
    layout->setAlignment(Qt::AlignHCenter);

    header_ = new BriselSheetHeader(headerTitle(), dismissAction(), {}, this);
    // The sheet's own margin already frames the header.
    if (header_->layout())
        header_->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(header_);
    // The negative spacer draws the symbol closer to the header than the layout's spacing of 20.
    layout->addSpacing(-8);

    symbol_ = new SymbolView(QStringLiteral("person.circle.fill"), 48, this);
    symbol_->setColorProvider(primary);
    layout->addWidget(symbol_, 0, Qt::AlignHCenter);

    auto* subtitle = new KitLabel(localized("Halvora Cloud — Transkription & KI-Analyse"), this);
    subtitle->setFont(Theme::font(11));
    subtitle->setColorRole(Theme::Role::secondaryLabel);
    layout->addWidget(subtitle, 0, Qt::AlignHCenter);

    auto* fields = new QVBoxLayout;
    fields->setSpacing(12);
    email_ = field(localized("E-Mail"), false, this);
    // These only advise the input method; what counts as an address is decided in isFormValid.
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    password_ = field(localized("Passwort"), true, this);
    confirmPassword_ = field(localized("Passwort bestätigen"), true, this);
    for (QLineEdit* edit : {email_, password_, confirmPassword_}) {
        fields->addWidget(edit, 0, Qt::AlignHCenter);
        // Every edit re-evaluates the form, which is how the main button becomes enabled while the
        // user types.
        connect(edit, &QLineEdit::textChanged, this, &LoginSheetView::refresh);
    }
    // Return in a password field, the last one filled in, sends the form as
    // the main button would; an incomplete form stays as it is.
    for (QLineEdit* edit : {password_, confirmPassword_})
        connect(edit, &QLineEdit::returnPressed, this, &LoginSheetView::submit);
    layout->addLayout(fields);

    // Divider and button share one parent so that refresh can hide both with a single call.
    googleSection_ = new QWidget(this);
    auto* google = new QVBoxLayout(googleSection_);
    google->setContentsMargins(0, 0, 0, 0);
    google->setSpacing(12);
    auto* divider = new QWidget(googleSection_);
    divider->setFixedWidth(kContentWidth);
    auto* dividerRow = new QHBoxLayout(divider);
    dividerRow->setContentsMargins(0, 4, 0, 4);
    dividerRow->setSpacing(8);
    auto* orLabel = new KitLabel(isGerman() ? QStringLiteral("oder") : QStringLiteral("or"), divider);
    orLabel->setFont(Theme::font(11));
    orLabel->setColorRole(Theme::Role::secondaryLabel);
    // Equal stretch on both lines keeps the word between them centred, whatever its length.
    dividerRow->addWidget(separatorLine(divider), 1, Qt::AlignVCenter);
    dividerRow->addWidget(orLabel);
    dividerRow->addWidget(separatorLine(divider), 1, Qt::AlignVCenter);
    google->addWidget(divider, 0, Qt::AlignHCenter);
    google_ = new GoogleSignInButton(isGerman() ? QStringLiteral("Mit Google anmelden") : QStringLiteral("Sign in with Google"),
        [this] { submitGoogle(); }, googleSection_);
    google->addWidget(google_, 0, Qt::AlignHCenter);
    layout->addWidget(googleSection_, 0, Qt::AlignHCenter);

    success_ = message(Color::briselSuccess(), this);
    error_ = message(Color::briselError(), this);
    layout->addWidget(success_, 0, Qt::AlignHCenter);
    layout->addWidget(error_, 0, Qt::AlignHCenter);

    auto* actions = new QVBoxLayout;
    actions->setSpacing(8);
    submit_ = new BriselButton(QString(), QString(), BriselButton::ButtonStyle::primary, false, [this] { submit(); }, this);
    submit_->setFixedWidth(kContentWidth);
    actions->addWidget(submit_, 0, Qt::AlignHCenter);
    progress_ = new ProgressBox(this);
    actions->addWidget(progress_, 0, Qt::AlignHCenter);
    // The browser has the Google sign-in; the sheet only waits, and the user
    // may give up waiting.
    progressText_ = new KitLabel(localized("Anmeldung über Google läuft …"), this);
    progressText_->setFont(Theme::font(11));
    progressText_->setColorRole(Theme::Role::secondaryLabel);
    actions->addWidget(progressText_, 0, Qt::AlignHCenter);
    cancelGoogle_ = new LinkButton(localized("Abbrechen"), 11, secondary, this);
    // Only the sign-in is told to stop. The sheet's loading state is left alone here and ends in
    // the callback of submitGoogle, which shows no error for a cancelled sign-in.
    connect(cancelGoogle_, &QAbstractButton::clicked, this, [this] {
        if (auth_)
            auth_->googleSignIn().cancel();
    });
    actions->addWidget(cancelGoogle_, 0, Qt::AlignHCenter);
    back_ = new LinkButton(localized("Zurück zur Anmeldung"), 11, primary, this);
    // Leaves only the reset mode and keeps the registering flag as it was.
    connect(back_, &QAbstractButton::clicked, this, [this] { switchMode(isRegistering_, false); });
    actions->addWidget(back_, 0, Qt::AlignHCenter);
    forgot_ = new LinkButton(localized("Passwort vergessen?"), 11, secondary, this);
    connect(forgot_, &QAbstractButton::clicked, this, [this] { switchMode(isRegistering_, true); });
    actions->addWidget(forgot_, 0, Qt::AlignHCenter);
    toggle_ = new LinkButton(QString(), 11, primary, this);
    // Passes the reset flag through unchanged; the link is hidden while resetting, so in practice
    // this swaps signing in and registering.
    connect(toggle_, &QAbstractButton::clicked, this, [this] { switchMode(!isRegistering_, isResettingPassword_); });
    actions->addWidget(toggle_, 0, Qt::AlignHCenter);
    layout->addLayout(actions);
    layout->addStretch(1);

    refresh();
}

// Works on its arguments alone, so the rules can be checked without a sheet; the member overload
// feeds it the current fields and flags.
bool LoginSheetView::isFormValid(const QString& email, const QString& password, const QString& confirmPassword,
    bool isRegistering, bool isResettingPassword)
{
    if (!email.contains(QLatin1Char('@')) || !email.contains(QLatin1Char('.')))
        return false;
    // A reset needs the address only, so the hidden password fields are not looked at.
    if (isResettingPassword)
        return true;
    // Length comes from TextRules and not from QString::size, which counts UTF-16 units and would
    // count one emoji as two or more. Seven is refused, eight accepted.
    if (TextRules::graphemeCount(password) < 8)
        return false;
    // The confirmation matters only when registering; leftover text in the hidden field cannot
    // block a sign-in.
    return !isRegistering || TextRules::canonicallyEqual(confirmPassword, password);
}

bool LoginSheetView::isFormValid() const
{
    return isFormValid(email_->text(), password_->text(), confirmPassword_->text(), isRegistering_, isResettingPassword_);
}

// Resetting takes precedence over registering, the same order that submit and refresh use.
QString LoginSheetView::headerTitle() const
{
    if (isResettingPassword_)
        return localized("Passwort zurücksetzen");
    if (isRegistering_)
        return localized("Account erstellen");
    return localized("Anmelden");
}

// Typed text stays in the fields, so an address entered for signing in is still there for a reset.
// Messages belong to the mode being left and are cleared, and that call also refreshes the sheet.
void LoginSheetView::switchMode(bool registering, bool resetting)
{
    isRegistering_ = registering;
    isResettingPassword_ = resetting;
    setMessages(std::nullopt, std::nullopt);
}

void LoginSheetView::setLoading(bool loading)
{
    isLoading_ = loading;
    // The Google flag cannot outlast the loading state. Starting does not set it, so submitGoogle
    // has to do that itself.
    if (!loading)
        googleRunning_ = false;
    refresh();
}

// Replaces both messages at once; passing nullopt for one erases it.
void LoginSheetView::setMessages(std::optional<QString> error, std::optional<QString> success)
{
    errorMessage_ = std::move(error);
    successMessage_ = std::move(success);
    refresh();
}

// Ends a form request. Without an error the stored messages stay as they are, so a success text
// set just before the call survives and is shown by the refresh in setLoading.
void LoginSheetView::finishRequest(const std::optional<QString>& error)
{
    if (error) {
        // The unconfirmed address is recognised by two spellings in the error text, compared
        // case-sensitively. Any other error is shown word for word.
        const bool unconfirmed = error->contains(QLatin1String("Email not confirmed"))
            || error->contains(QLatin1String("email_not_confirmed"));
        errorMessage_ = unconfirmed ? localized("Bitte bestätige zuerst deine E-Mail-Adresse. Prüfe deinen Posteingang.")
                                    : *error;
    }
    setLoading(false);
}

void LoginSheetView::submit()
{
    // Return in a password field gets here without passing the main button, so a disabled or
    // hidden button is no protection and the conditions are tested again.
    if (!isFormValid() || isLoading_ || !auth_ || !api_)
        return;
    setMessages(std::nullopt, std::nullopt);
    setLoading(true);
    const QString email = email_->text();
    const QString password = password_->text();
    // Turns a result into the form finishRequest takes. It captures nothing, so the callbacks can
    // hold a copy after the sheet is gone.
    auto failureText = [](const CloudResult<void>& r) -> std::optional<QString> {
        if (r)
            return std::nullopt;
        return r.error().description();
    };
    // Requests run without this sheet as their context: closing the sheet
    // does not stop them, and a sign-in still stores its session.
    QPointer<LoginSheetView> self(this);
    if (isResettingPassword_) {
        api_->requestPasswordReset(email, nullptr, [self, failureText](CloudResult<void> r) {
            if (!self)
                return;
            // Stored before finishRequest, whose refresh makes it visible; set afterwards it would
            // stay unseen until the next refresh.
            if (r)
                self->successMessage_ = localized("Wir haben dir eine E-Mail mit einem Link zum Zurücksetzen gesendet.");
            self->finishRequest(failureText(r));
        });
    } else if (isRegistering_) {
        api_->registerAccount(email, password, nullptr, [self, failureText](CloudResult<void> r) {
            if (!self)
                return;
            if (r)
                self->successMessage_ = localized("Account erstellt! Bitte bestätige deine E-Mail-Adresse.");
            self->finishRequest(failureText(r));
        });
    } else {
        auth_->login(email, password, nullptr, [self, failureText](CloudResult<void> r) {
            if (!self)
                return;
            // The loading state ends before the sheet closes. A sign-in has no success text, since
            // closing is the answer; reset and registration stay open to show theirs.
            self->finishRequest(failureText(r));
            if (r)
                self->dismiss();
        });
    }
}

// Needs no valid form, because the address and password fields play no part in this sign-in.
void LoginSheetView::submitGoogle()
{
    if (isLoading_ || !auth_)
        return;
    setMessages(std::nullopt, std::nullopt);
    // Has to precede setLoading(true), whose refresh reads the flag to show the waiting text and
    // the cancel link.
    googleRunning_ = true;
    setLoading(true);
    // Unlike the form requests, this one gets the sheet as its context, and the callback uses it
    // without a QPointer.
    auth_->signInWithGoogle(this, [this](CloudResult<void> r) {
        if (r) {
            setLoading(false);
            dismiss();
            return;
        }
        // Giving up is no failure: the form comes back without a message.
        if (!r.error().isCancelled()) {
            const QString prefix = isGerman() ? QStringLiteral("Anmeldung über Google fehlgeschlagen")
                                              : QStringLiteral("Google sign-in failed");
            errorMessage_ = prefix + QStringLiteral(": ") + r.error().description();
        }
        setLoading(false);
    });
}

// Sets every state-dependent property afresh on each call, so it can run at any time and as often
// as needed. New state that affects the display belongs here, not in the handlers.
void LoginSheetView::refresh()
{
    const bool resetting = isResettingPassword_;
    // The registering flag may stay set during a reset, but must not bring its field or titles
    // with it.
    const bool registering = isRegistering_ && !resetting;
    header_->setTitle(headerTitle());
    symbol_->setName(resetting ? QStringLiteral("key.fill") : QStringLiteral("person.circle.fill"));
    password_->setVisible(!resetting);
    confirmPassword_->setVisible(registering);
    googleSection_->setVisible(!resetting);
    google_->setEnabled(!isLoading_);

    success_->setText(successMessage_.value_or(QString()));
    success_->setVisible(successMessage_.has_value());
    error_->setText(errorMessage_.value_or(QString()));
    error_->setVisible(errorMessage_.has_value());

    submit_->setTitle(resetting ? localized("Link senden") : registering ? localized("Registrieren") : localized("Anmelden"));
    submit_->setEnabled(isFormValid());
    // The button and the progress box trade places: exactly one of them is shown.
    submit_->setVisible(!isLoading_);
    progress_->setVisible(isLoading_);
    progressText_->setVisible(isLoading_ && googleRunning_);
    cancelGoogle_->setVisible(isLoading_ && googleRunning_);

    back_->setVisible(resetting);
    forgot_->setVisible(!resetting && !registering);
    // Relies on the constructor having created this button as a LinkButton; another class there
    // would make the cast invalid.
    auto* forgot = static_cast<LinkButton*>(forgot_);
    // After any error the reset link is emphasised with a symbol, a heavier weight and the primary
    // colour. The other branch is needed to restore the plain look once the message is cleared.
    if (errorMessage_)
        forgot->setLook(QStringLiteral("arrow.right.circle.fill"), QFont::DemiBold, primary);
    else
        forgot->setLook(QString(), QFont::Normal, secondary);
    toggle_->setVisible(!resetting);
    toggle_->setText(registering ? localized("Bereits ein Account? Anmelden") : localized("Noch kein Account? Registrieren"));
    toggle_->updateGeometry();

    // The height follows the rows shown: 480 for signing in, 520 with the confirmation field, 340
    // for a reset, which drops the passwords and the Google section.
    setFixedSize(380, resetting ? 340 : registering ? 520 : 480);
}
