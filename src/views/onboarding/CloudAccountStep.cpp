/*
 * Builds the onboarding step for the cloud account and keeps it in step with the
 * OnboardingViewModel. The constructor creates all widgets once, both the signed-in card and the
 * sign-in form; refresh then decides which of them show and what they say. Input goes one way,
 * from the fields and buttons into the model, and comes back through the model's changed signal,
 * which runs refresh again. The widgets hold no state of their own that matters, apart from the
 * keyboard focus, which refresh moves with care around the wait for the browser.
 */
#include "views/onboarding/CloudAccountStep.h"

#include "localization/LocalizationService.h"
#include "presentation/onboarding/OnboardingViewModel.h"
#include "views/LinkButton.h"
#include "views/onboarding/OnboardingOutline.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselCard.h"
#include "views/shared/Color.h"
#include "views/shared/GoogleSignInButton.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"
#include "views/shared/TintedBox.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
bool isGerman() { return LocalizationService::shared().isGerman(); }

// A plain QFrame line is drawn in the widget's foreground role, so Mid gives it a muted tone that
// follows the palette.
QFrame* hairline(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    line->setFixedHeight(1);
    return line;
}

KitLabel* label(const QString& text, int pixelSize, QFont::Weight weight, QWidget* parent)
{
    auto* l = new KitLabel(text, parent);
    l->setFont(Theme::font(pixelSize, weight));
    return l;
}
}

// The model is kept by reference and used by the button handlers, so it has to outlive this step.
// The cards and the hint line must all exist before refresh runs at the end, because refresh uses
// their pointers without checking them.
CloudAccountStep::CloudAccountStep(OnboardingViewModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    setObjectName(QStringLiteral("cloudAccountStep"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 24, 0, 0);
    column->setSpacing(0);

    auto* header = new QVBoxLayout();
    header->setSpacing(8);
    header->setContentsMargins(40, 0, 40, 24);
    auto* symbol = new SymbolView(QStringLiteral("person.crop.circle.fill.badge.checkmark"), 40, this);
    symbol->setColorProvider([](const QPalette& p) { return Color::briselPrimary(p); });
    header->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* title = label(localized("Halvora-Konto"), 22, QFont::Bold, this);
    title->setObjectName(QStringLiteral("cloudTitle"));
    header->addWidget(title, 0, Qt::AlignHCenter);
    auto* subtitle = label(localized("Transkription und KI-Analyse laufen über deinen Cloud-Account."), 14, QFont::Normal, this);
    subtitle->setObjectName(QStringLiteral("cloudSubtitle"));
    subtitle->setColorRole(Theme::Role::secondaryLabel);
    subtitle->setAlignment(Qt::AlignHCenter);
    subtitle->setWordWrap(true);
    // At most 380 wide, through margins (see the welcome step's subtitle).
    auto* subtitleRow = new QHBoxLayout();
    subtitleRow->setContentsMargins(30, 0, 30, 0);
    subtitleRow->addWidget(subtitle);
    header->addLayout(subtitleRow);
    column->addLayout(header);

    auto* account = new QVBoxLayout();
    account->setContentsMargins(40, 0, 40, 0);
    account->setSpacing(12);
    // Both cards go into the same column, and refresh shows just one of them. A hidden widget
    // takes no room in a layout, so the visible card moves up into its place.
    signedInCard_ = makeSignedInCard();
    account->addWidget(signedInCard_);
    formCard_ = makeForm();
    account->addWidget(formCard_);
    hintLine_ = new QWidget(this);
    hintLine_->setObjectName(QStringLiteral("cloudHintLine"));
    auto* hintRow = new QHBoxLayout(hintLine_);
    hintRow->setContentsMargins(0, 0, 0, 0);
    hintRow->setSpacing(6);
    auto* info = new SymbolView(QStringLiteral("info.circle"), 12, hintLine_);
    info->setColorRole(Theme::Role::secondaryLabel);
    hintRow->addWidget(info, 0, Qt::AlignTop);
    auto* hint = label(localized("Ohne Konto funktioniert Aufnahme + MP3-Speicherung. Transkription erfordert ein Konto."), 12,
        QFont::Normal, hintLine_);
    hint->setColorRole(Theme::Role::secondaryLabel);
    hint->setWordWrap(true);
    hintRow->addWidget(hint, 1);
    account->addWidget(hintLine_);
    account->addSpacing(4);
    account->addWidget(makeMenuBarBox());
    column->addLayout(account);

    column->addSpacing(24);
    // Takes up the spare height, so that the cards stay at the top in a tall window instead of
    // spreading out.
    column->addStretch(1);

    connect(&model_, &OnboardingViewModel::changed, this, &CloudAccountStep::refresh);
    // The signal reports only later changes, so the first state has to be fetched by hand. Without
    // this call the signed-in card and the form would show together, with empty button texts.
    refresh();
}

// Builds the card shown in place of the form once the user is logged in. Only the e-mail line
// changes later: it starts empty and refresh fills it from the model.
QWidget* CloudAccountStep::makeSignedInCard()
{
    auto* card = new TintedBox(TintedBox::tinted(Color::briselSuccess(), 0.06), 12, this);
    card->setObjectName(QStringLiteral("signedInCard"));
    new OnboardingOutline(card, [](const QPalette&) { return Theme::withOpacity(Color::briselSuccess(), 0.2); });
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    auto* circle = new TintedBox(TintedBox::tinted(Color::briselSuccess(), 0.15), 24, card);
    circle->setFixedSize(48, 48);
    auto* circleLayout = new QVBoxLayout(circle);
    circleLayout->setContentsMargins(0, 0, 0, 0);
    auto* check = new SymbolView(QStringLiteral("checkmark.circle.fill"), 22, circle);
    check->setColorProvider([](const QPalette&) { return Color::briselSuccess(); });
    circleLayout->addWidget(check, 0, Qt::AlignCenter);
    row->addWidget(circle, 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout();
    lines->setSpacing(2);
    auto* signedIn = label(localized("Angemeldet"), 14, QFont::DemiBold, card);
    signedIn->setObjectName(QStringLiteral("signedInTitle"));
    signedIn->setColorProvider([](const QPalette&) { return Color::briselSuccess(); });
    lines->addWidget(signedIn);
    signedInEmail_ = label(QString(), 13, QFont::Normal, card);
    signedInEmail_->setObjectName(QStringLiteral("signedInEmail"));
    signedInEmail_->setColorRole(Theme::Role::secondaryLabel);
    // A long address loses its middle, so the start of the name and the end of the domain stay
    // readable.
    signedInEmail_->setElideMode(Qt::ElideMiddle);
    lines->addWidget(signedInEmail_);
    row->addLayout(lines, 1);
    return card;
}

// Builds the form inside a plain content widget and wraps that in the card it returns. Because
// everything sits in this one card, refresh can hide the whole form through formCard_. Texts that
// depend on the mode or on an error are left empty here and set by refresh.
QWidget* CloudAccountStep::makeForm()
{
    auto* content = new QWidget();
    auto* form = new QVBoxLayout(content);
    form->setContentsMargins(16, 16, 16, 16);
    form->setSpacing(12);

    email_ = new QLineEdit(content);
    email_->setObjectName(QStringLiteral("cloudEmail"));
    email_->setPlaceholderText(localized("E-Mail"));
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    email_->setText(model_.cloudEmail());
    // textEdited fires for the user's typing but not for setText. So when refresh writes the
    // model's value into the field, it is not sent back to the model as a new input.
    connect(email_, &QLineEdit::textEdited, &model_, &OnboardingViewModel::setCloudEmail);
    form->addWidget(email_);
    password_ = new QLineEdit(content);
    password_->setObjectName(QStringLiteral("cloudPassword"));
    password_->setPlaceholderText(localized("Passwort"));
    password_->setEchoMode(QLineEdit::Password);
    // Tells on-screen keyboards and input methods not to show, store or suggest what is typed
    // here.
    password_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    password_->setText(model_.cloudPassword());
    connect(password_, &QLineEdit::textEdited, &model_, &OnboardingViewModel::setCloudPassword);
    // Return (and the keypad's Enter) in the password, the last field filled
    // in, sends the form as the button would; an incomplete form stays put.
    connect(password_, &QLineEdit::returnPressed, this, [this] {
        // Return does not pass through the submit button, so its disabled state gives no
        // protection here and the same condition has to be asked again.
        if (model_.isCloudSubmitEnabled())
            model_.performCloudAuth();
    });
    form->addWidget(password_);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    // Title and icon stay empty here because the button serves two modes; refresh sets both, for
    // signing in or for creating an account.
    submit_ = new BriselButton(QString(), QString(), BriselButton::ButtonStyle::primary, false,
        [this] { model_.performCloudAuth(); }, content);
    submit_->setObjectName(QStringLiteral("cloudSubmit"));
    buttons->addWidget(submit_);
    activity_ = new QProgressBar(content);
    activity_->setObjectName(QStringLiteral("cloudActivity"));
    // A range of 0 to 0 turns the bar into a busy indicator without a percentage, as the length of
    // the request is unknown.
    activity_->setRange(0, 0);
    activity_->setTextVisible(false);
    activity_->setFixedSize(40, 6);
    buttons->addWidget(activity_, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    modeToggle_ = new LinkButton(QString(), 13, [](const QPalette& p) { return Color::briselPrimary(p); }, content);
    modeToggle_->setObjectName(QStringLiteral("cloudModeToggle"));
    // The toggle changes only the model. The new texts of this link and of the submit button
    // arrive with the next refresh.
    connect(modeToggle_, &QAbstractButton::clicked, &model_, &OnboardingViewModel::toggleCloudMode);
    buttons->addWidget(modeToggle_, 0, Qt::AlignVCenter);
    form->addLayout(buttons);

    auto* divider = new QHBoxLayout();
    divider->setSpacing(8);
    divider->addWidget(hairline(content), 1, Qt::AlignVCenter);
    auto* orLabel = label(isGerman() ? QStringLiteral("oder") : QStringLiteral("or"), 11, QFont::Normal, content);
    orLabel->setObjectName(QStringLiteral("cloudOr"));
    orLabel->setColorRole(Theme::Role::secondaryLabel);
    divider->addWidget(orLabel);
    divider->addWidget(hairline(content), 1, Qt::AlignVCenter);
    form->addLayout(divider);

    google_ = new GoogleSignInButton(isGerman() ? QStringLiteral("Mit Google anmelden") : QStringLiteral("Sign in with Google"),
        [this] { model_.submitGoogleAuth(); }, content);
    google_->setObjectName(QStringLiteral("cloudGoogle"));
    form->addWidget(google_, 0, Qt::AlignHCenter);

    // While the browser's sign-in runs: what Halvora waits for, and the way
    // out of the wait (a closed tab or a browser that failed never answers).
    googleWait_ = new QWidget(content);
    googleWait_->setObjectName(QStringLiteral("cloudGoogleWait"));
    auto* wait = new QHBoxLayout(googleWait_);
    wait->setContentsMargins(0, 0, 0, 0);
    wait->setSpacing(8);
    auto* waitText = label(localized("Halvora wartet auf die Anmeldung im Browser …"), 12, QFont::Normal, googleWait_);
    waitText->setObjectName(QStringLiteral("cloudGoogleWaitText"));
    waitText->setColorRole(Theme::Role::secondaryLabel);
    waitText->setWordWrap(true);
    wait->addWidget(waitText, 1);
    googleCancel_ = new LinkButton(localized("Abbrechen"), 12, [](const QPalette& p) { return Color::briselPrimary(p); }, googleWait_);
    googleCancel_->setObjectName(QStringLiteral("cloudGoogleCancel"));
    // Cancelling also goes through the model: the line disappears only when refresh finds
    // googleIsWaiting() false.
    connect(googleCancel_, &QAbstractButton::clicked, &model_, &OnboardingViewModel::cancelGoogleAuth);
    wait->addWidget(googleCancel_, 0, Qt::AlignVCenter);
    form->addWidget(googleWait_);

    error_ = label(QString(), 12, QFont::Normal, content);
    error_->setObjectName(QStringLiteral("cloudError"));
    error_->setColorProvider([](const QPalette&) { return Color::briselError(); });
    error_->setWordWrap(true);
    // Word wrap lets a long message grow downwards. While there is no error the label is hidden,
    // so it leaves no gap at the form's end.
    form->addWidget(error_);

    auto* card = new BriselCard(content, this);
    card->setObjectName(QStringLiteral("cloudFormCard"));
    new OnboardingOutline(card, OnboardingOutline::separator());
    return card;
}

// Builds the card about the tray. Nothing in it is kept in a member and refresh does not touch it,
// so it shows whether the user is logged in or not.
QWidget* CloudAccountStep::makeMenuBarBox()
{
    auto* content = new QWidget();
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    auto* tile = new TintedBox([](const QPalette& p) { return Theme::withOpacity(Color::briselPrimary(p), 0.12); }, 8, content);
    tile->setFixedSize(40, 40);
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    auto* mic = new SymbolView(QStringLiteral("mic.circle"), 20, tile);
    mic->setColorProvider([](const QPalette& p) { return Color::briselPrimary(p); });
    tileLayout->addWidget(mic, 0, Qt::AlignCenter);
    row->addWidget(tile, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout();
    lines->setSpacing(2);
    lines->addWidget(label(localized("Halvora lebt im Tray"), 13, QFont::DemiBold, content));
    auto* text = label(localized("Im Tray deiner Leiste findest du das Halvora-Symbol — von dort startest du jederzeit eine Aufnahme, auch wenn dieses Fenster geschlossen ist. Ohne Tray startest du Aufnahmen im Hauptfenster mit Strg+R."),
        12, QFont::Normal, content);
    text->setColorRole(Theme::Role::secondaryLabel);
    text->setWordWrap(true);
    lines->addWidget(text);
    row->addLayout(lines, 1);
    auto* card = new BriselCard(content, this);
    card->setObjectName(QStringLiteral("menuBarBox"));
    new OnboardingOutline(card, OnboardingOutline::separator());
    return card;
}

// Spontaneous show events come from the window system, for instance when a minimised window
// returns; the focus then stays where the user left it. When the signed-in card is showing, the
// form is hidden and there is no field to focus.
void CloudAccountStep::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The step opens ready to type, in the e-mail field, as the sign-in sheet does.
    if (!event->spontaneous() && formCard_->isVisibleTo(this))
        email_->setFocus(Qt::OtherFocusReason);
}

// Brings every changing widget in line with the model. It runs once from the constructor and again
// at each changed signal, so it has to be harmless when repeated: it sets whole states instead of
// toggling them. The order matters in the part on the browser's sign-in, where the focus is read
// before widgets are hidden and given back after they show.
void CloudAccountStep::refresh()
{
    const bool signedIn = model_.isLoggedIn();
    signedInCard_->setVisible(signedIn);
    formCard_->setVisible(!signedIn);
    hintLine_->setVisible(!signedIn);
    signedInEmail_->setText(model_.userEmail());

    const bool registering = model_.cloudIsRegistering();
    submit_->setTitle(registering ? localized("Konto erstellen") : localized("Anmelden"));
    submit_->setIconName(registering ? QStringLiteral("person.badge.plus") : QStringLiteral("arrow.right.circle"));
    // The same condition guards Return in the password field, so button and key accept the form in
    // the same cases.
    submit_->setEnabled(model_.isCloudSubmitEnabled());
    activity_->setVisible(model_.cloudIsLoading());
    modeToggle_->setText(registering ? localized("Bereits ein Konto?") : localized("Konto erstellen"));
    // While the browser's sign-in runs the Google button rests. The focus it
    // holds would pass to the next button in line, where Return would end
    // the wait the user just began: the step itself keeps it meanwhile, and
    // hands it back when the wait ends, also when it ends by "Abbrechen".
    const bool waiting = model_.googleIsWaiting();
    // Has to come before google_ is hidden below, since Qt moves the focus on from a widget that
    // hides. setFocus works here whatever the step's focus policy, which only governs clicks and
    // the Tab key.
    if (waiting && google_->hasFocus())
        setFocus(Qt::OtherFocusReason);
    // Remembered now because hiding the line below takes the focus off the link, and afterwards
    // nothing would tell that it had been there.
    const bool cancelHadFocus = googleCancel_->hasFocus();
    // The wait's line takes the button's place rather than a line of its
    // own, which would push the step's last card out of the window.
    googleWait_->setVisible(waiting);
    google_->setVisible(!waiting);
    // Three cases: idle shows the button enabled, a running password sign-in shows it disabled,
    // and a wait for the browser hides it.
    google_->setEnabled(!waiting && !model_.cloudIsLoading());
    // Comes after the button is shown and enabled again, as a disabled widget does not accept the
    // focus. Example: Return on the Google button starts the wait and the step takes the focus;
    // when the wait ends, hasFocus() is true and the button gets it back. After a successful
    // sign-in the form is hidden and the focus is left alone.
    if (!waiting && (hasFocus() || cancelHadFocus) && formCard_->isVisibleTo(this))
        google_->setFocus(Qt::OtherFocusReason);
    // Writes only on a real difference. setText puts the cursor at the end and clears the undo
    // history, so a refresh caused by typing in the middle of the address would otherwise throw
    // the cursor out of place.
    if (email_->text() != model_.cloudEmail())
        email_->setText(model_.cloudEmail());
    // The same guard as for the e-mail. It also lets the model change or empty the field from its
    // side.
    if (password_->text() != model_.cloudPassword())
        password_->setText(model_.cloudPassword());
    const std::optional<QString> error = model_.cloudError();
    error_->setText(error.value_or(QString()));
    // Visibility follows whether an error is set, not whether its text is empty, so an old message
    // disappears as soon as the model drops it.
    error_->setVisible(error.has_value());
}
