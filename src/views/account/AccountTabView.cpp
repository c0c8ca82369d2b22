/*
 * Shows the account page as a mirror of the sign-in service and the view model. Three blocks for
 * restoring, signed out and signed in are built once into one card, and refresh() makes exactly
 * one of them visible. Buttons start work in the model or open a dialog; the outcome comes back as
 * a change signal, and each of these signals runs the whole of refresh(), error alerts included.
 * Logging out and unlinking Google pass through confirm() first.
 */
#include "views/account/AccountTabView.h"

#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "presentation/account/AccountViewModel.h"
#include "services/cloud/CloudAPIService.h"
#include "services/cloud/CloudAuthService.h"
#include "views/LoginSheetView.h"
#include "views/account/TransactionHistorySheet.h"
#include "views/settings/SettingsPageLayout.h"
#include "views/shared/BriselButton.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/KitLayout.h"
#include "views/shared/PlainMessageBox.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"
#include "views/shared/TintedBox.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// A busy bar without a known end, hidden at first. The explicit hide() matters: a child that was
// never hidden would appear together with its parent.
QProgressBar* smallIndicator(const QString& name)
{
    auto* bar = new QProgressBar();
    bar->setObjectName(name);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(36, 6);
    bar->hide();
    return bar;
}


// Returns a function instead of a colour, so the tint is worked out from the palette passed in and
// not fixed when the block is built. The opacity is captured by value because the function
// outlives this call.
TintedBox::TintProvider primaryTint(qreal opacity)
{
    return [opacity](const QPalette& p) { return Theme::withOpacity(Color::briselPrimary(p), opacity); };
}
}

// A null service stands for the shared instance. The model is given the members and not the
// parameters, so it works on the same instances as the page; auth_ and api_ must therefore be
// declared before model_, as members are initialised in declaration order.
AccountTabView::AccountTabView(CloudAuthService* auth, CloudAPIService* api, QWidget* parent)
    : QWidget(parent)
    , auth_(auth ? auth : &CloudAuthService::shared())
    , api_(api ? api : &CloudAPIService::shared())
    , model_(new AccountViewModel(auth_, api_, this))
{
    setObjectName(QStringLiteral("kontoTab"));
    QVBoxLayout* page = SettingsPageLayout::page(this);
    QVBoxLayout* card = SettingsPageLayout::section(page, localized("Konto"), QStringLiteral("person.circle"), 12,
        QStringLiteral("accountCard"));
    // All three blocks must exist before the first refresh(), which also writes to widgets inside
    // the signed-in block while nobody is signed in.
    restoring_ = restoringBlock();
    signedOut_ = notLoggedInBlock();
    signedIn_ = loggedInBlock();
    card->addWidget(restoring_);
    card->addWidget(signedOut_);
    card->addWidget(signedIn_);
    // The stretch takes up the spare height and keeps the card at the top.
    page->addStretch(1);

    // The model reports running requests and errors, the service reports session data. Both lead
    // to the same refresh(), so the order in which their signals arrive does not matter.
    connect(model_, &AccountViewModel::changed, this, &AccountTabView::refresh);
    connect(auth_, &CloudAuthService::isRestoringSessionChanged, this, &AccountTabView::refresh);
    connect(auth_, &CloudAuthService::isLoggedInChanged, this, &AccountTabView::refresh);
    connect(auth_, &CloudAuthService::userEmailChanged, this, &AccountTabView::refresh);
    connect(auth_, &CloudAuthService::balanceCentsChanged, this, &AccountTabView::refresh);
    connect(auth_, &CloudAuthService::linkedProvidersChanged, this, &AccountTabView::refresh);
    // Signals tell of later changes alone, so the current state is read once here.
    refresh();
}

QWidget* AccountTabView::restoringBlock()
{
    auto* box = new TintedBox(primaryTint(0.05), 8);
    box->setObjectName(QStringLiteral("restoringRow"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    auto* bar = smallIndicator(QStringLiteral("restoringIndicator"));
    // Undoes the hide() of smallIndicator(), which would keep the bar hidden even in a visible
    // row. Here the visibility of the row decides, and refresh() does not touch the bar.
    bar->show();
    row->addWidget(bar);
    row->addWidget(KitLabel::withFont(localized("Wird geladen…"), 13, QFont::Normal, true));
    row->addStretch(1);
    return box;
}

QWidget* AccountTabView::notLoggedInBlock()
{
    auto* box = new TintedBox(primaryTint(0.05), 8);
    box->setObjectName(QStringLiteral("notLoggedInBlock"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    auto* symbol = new SymbolView(QStringLiteral("person.circle"), 18);
    symbol->setColorRole(Theme::Role::secondaryLabel);
    row->addWidget(symbol);
    QVBoxLayout* texts = KitLayout::column(2);
    texts->addWidget(KitLabel::withFont(localized("Nicht angemeldet"), 13, QFont::DemiBold));
    KitLabel* hint = KitLabel::withFont(localized("Melde dich an, um Transkription und KI-Analyse zu nutzen."), 11, QFont::Normal, true);
    hint->setWordWrap(true);
    texts->addWidget(hint);
    // The texts take the spare width, which gives the wrapping hint room and pushes the button to
    // the right edge.
    row->addLayout(texts, 1);
    auto* signIn = new BriselButton(localized("Anmelden"), QString(), BriselButton::ButtonStyle::primary, false,
        [this] { openLoginSheet(); });
    signIn->setObjectName(QStringLiteral("signInButton"));
    row->addWidget(signIn);
    return box;
}

// Builds the widgets and stores those that change in members; their texts and visibility are left
// to refresh(). Labels without a member, such as the captions, stay as they are built here.
QWidget* AccountTabView::loggedInBlock()
{
    auto* block = new QWidget();
    block->setObjectName(QStringLiteral("loggedInBlock"));
    auto* column = KitLayout::column(12);
    block->setLayout(column);

    // Identity and balance.
    auto* identity = new TintedBox(TintedBox::tinted(Color::briselSuccess(), 0.1), 8);
    identity->setObjectName(QStringLiteral("identityRow"));
    auto* identityRow = new QHBoxLayout(identity);
    identityRow->setContentsMargins(10, 10, 10, 10);
    identityRow->setSpacing(8);
    auto* seal = new SymbolView(QStringLiteral("checkmark.seal.fill"), 18);
    seal->setColorProvider([](const QPalette&) { return Color::briselSuccess(); });
    identityRow->addWidget(seal);
    QVBoxLayout* texts = KitLayout::column(2);
    email_ = KitLabel::withFont(QString(), 13, QFont::DemiBold);
    email_->setObjectName(QStringLiteral("accountEmail"));
    balance_ = KitLabel::withFont(QString(), 11, QFont::Normal, true);
    balance_->setObjectName(QStringLiteral("accountBalance"));
    texts->addWidget(email_);
    texts->addWidget(balance_);
    identityRow->addLayout(texts, 1);
    // The indicator and the button sit side by side but take turns: refresh() shows the button
    // when idle and the bar while the balance is loading, which also rules out a second click in
    // that time.
    refreshIndicator_ = smallIndicator(QStringLiteral("refreshBalanceIndicator"));
    identityRow->addWidget(refreshIndicator_);
    refreshButton_ = new SymbolButton(QStringLiteral("arrow.clockwise"), 11,
        [](const QPalette& p) { return Theme::color(Theme::Role::secondaryLabel, p); });
    refreshButton_->setObjectName(QStringLiteral("refreshBalanceButton"));
    refreshButton_->setToolTip(localized("Guthaben aktualisieren"));
    connect(refreshButton_, &QAbstractButton::clicked, model_, &AccountViewModel::refreshBalance);
    identityRow->addWidget(refreshButton_);
    column->addWidget(identity);

    // The wrapper exists for its margins: it adds 4 pixels above and below the line to the spacing
    // of the column.
    auto* divider = new QWidget();
    auto* dividerColumn = KitLayout::column(0);
    dividerColumn->setContentsMargins(0, 4, 0, 4);
    dividerColumn->addWidget(SettingsPageLayout::divider());
    divider->setLayout(dividerColumn);
    column->addWidget(divider);

    // Linked providers.
    auto* providers = new QHBoxLayout();
    providers->setSpacing(8);
    auto* link = new SymbolView(QStringLiteral("link"), 13);
    link->setColorProvider([](const QPalette& p) { return Color::briselPrimary(p); });
    providers->addWidget(link, 0, Qt::AlignTop);
    QVBoxLayout* providerColumn = KitLayout::column(4);
    providerColumn->addWidget(KitLabel::withFont(localized("Verknüpfungen"), 11, QFont::Normal, true));
    auto* badges = new QHBoxLayout();
    badges->setSpacing(6);
    // The e-mail badge is always shown as linked, so no pointer to it is kept.
    badges->addWidget(providerBadge(QStringLiteral("Email"), true));
    // Built in its linked look for good, because refresh() hides the whole badge when Google is
    // not linked.
    googleBadge_ = providerBadge(QStringLiteral("Google"), true);
    badges->addWidget(googleBadge_);
    badges->addStretch(1);
    providerColumn->addLayout(badges);
    providers->addLayout(providerColumn, 1);
    column->addLayout(providers);

    // Google.
    auto* googleRow = new QHBoxLayout();
    googleRow->setSpacing(8);
    // Both Google buttons are created here and refresh() shows the one that fits. Linking starts
    // at once, while unlinking runs after its question has been confirmed.
    linkGoogle_ = new BriselButton(localized("Google verknüpfen"), QString(), BriselButton::ButtonStyle::secondary,
        false, [this] { model_->linkGoogle(); });
    linkGoogle_->setObjectName(QStringLiteral("linkGoogleButton"));
    unlinkGoogle_ = new BriselButton(localized("Google-Verknüpfung lösen"), QString(),
        BriselButton::ButtonStyle::secondary, false, [this] {
            confirm(QStringLiteral("unlinkGoogleConfirm"), localized("Google-Verknüpfung lösen?"),
                localized("Du bleibst angemeldet, kannst dich danach aber nur mit E-Mail oder durch erneutes Verknüpfen anmelden."),
                localized("Trennen"), [this] { model_->unlinkGoogle(); });
        });
    unlinkGoogle_->setObjectName(QStringLiteral("unlinkGoogleButton"));
    // One bar serves both directions, linking and unlinking.
    googleIndicator_ = smallIndicator(QStringLiteral("googleIndicator"));
    googleRow->addWidget(linkGoogle_);
    googleRow->addWidget(unlinkGoogle_);
    googleRow->addWidget(googleIndicator_);
    googleRow->addStretch(1);
    column->addLayout(googleRow);

    googleNote_ = KitLabel::withFont(localized("Du bleibst angemeldet. Du kannst dich danach nur noch mit E-Mail oder durch erneutes Verknüpfen mit Google anmelden."),
        11, QFont::Normal, true);
    googleNote_->setObjectName(QStringLiteral("googleNote"));
    googleNote_->setWordWrap(true);
    column->addWidget(googleNote_);

    // Actions.
    auto* actions = new QHBoxLayout();
    actions->setSpacing(12);
    // The kit's buttons, as everywhere else on the page: plain ones show as
    // grey blocks in the dark appearance.
    using Style = BriselButton::ButtonStyle;
    // Created without a click action, since the menu it opens needs this button as its parent and
    // is made afterwards.
    topUp_ = new BriselButton(localized("Guthaben aufladen"), QStringLiteral("chevron.down"), Style::primary, false);
    topUp_->setObjectName(QStringLiteral("topUpMenu"));
    auto* menu = new QMenu(topUp_);
    menu->setObjectName(QStringLiteral("topUpPackages"));
    for (const AccountViewModel::CreditPackage& package : AccountViewModel::creditPackages()) {
        QAction* entry = menu->addAction(AccountViewModel::packageTitle(package));
        // The amount makes the name unique per price: a package of 1000 cents becomes "topUp1000".
        entry->setObjectName(QStringLiteral("topUp%1").arg(package.cents));
        // Copied for the lambda, which runs long after the loop variable is gone.
        const qint64 cents = package.cents;
        connect(entry, &QAction::triggered, model_, [this, cents] { model_->openCheckout(cents); });
    }
    // The point (0, height) is the lower left corner of the button, so the menu drops down from
    // its edge. It is mapped to global coordinates at each click, as the window may have moved.
    connect(topUp_, &QAbstractButton::clicked, menu, [this, menu] { menu->popup(topUp_->mapToGlobal(QPoint(0, topUp_->height()))); });
    checkoutIndicator_ = smallIndicator(QStringLiteral("checkoutIndicator"));
    auto* transactions = new BriselButton(localized("Transaktionen"), QString(), Style::secondary, false,
        [this] { openTransactionHistory(); });
    transactions->setObjectName(QStringLiteral("transactionsButton"));
    portal_ = new BriselButton(localized("Zahlungshistorie"), QString(), Style::secondary, false, [this] { model_->openStripePortal(); });
    portal_->setObjectName(QStringLiteral("portalButton"));
    portalIndicator_ = smallIndicator(QStringLiteral("portalIndicator"));
    // The click just opens the question; logout() runs from its confirming button.
    auto* logout = new BriselButton(localized("Abmelden"), QString(), Style::destructive, false, [this] {
        confirm(QStringLiteral("logoutConfirm"), localized("Abmelden?"),
            localized("Du wirst aus deinem Cloud-Account abgemeldet."), localized("Abmelden"),
            [this] { model_->logout(); });
    });
    logout->setObjectName(QStringLiteral("logoutButton"));
    actions->addWidget(topUp_);
    actions->addWidget(checkoutIndicator_);
    actions->addWidget(transactions);
    actions->addWidget(portal_);
    actions->addWidget(portalIndicator_);
    // Separates logging out, at the right edge, from the payment actions on the left.
    actions->addStretch(1);
    actions->addWidget(logout);
    column->addLayout(actions);
    return block;
}

// The name is shown untranslated and also gives the object name in lower case: "Google" becomes
// "googleBadge". The symbol is chosen once, so a badge does not follow a later change of isLinked.
QWidget* AccountTabView::providerBadge(const QString& name, bool isLinked)
{
    auto* badge = new TintedBox(primaryTint(0.08), 4);
    badge->setObjectName(name.toLower() + QStringLiteral("Badge"));
    auto* row = new QHBoxLayout(badge);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(4);
    auto* symbol = new SymbolView(isLinked ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), 10);
    if (isLinked)
        symbol->setColorProvider([](const QPalette&) { return Color::briselSuccess(); });
    else
        symbol->setColorRole(Theme::Role::secondaryLabel);
    row->addWidget(symbol);
    row->addWidget(KitLabel::withFont(name, 11, QFont::Medium));
    // A fixed size policy keeps the tinted box at the size of its contents, so the row cannot
    // stretch it.
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return badge;
}

// Rewrites everything from the current state without looking at what changed, so it may run any
// number of times. New state shown on the page belongs here and needs a signal connected to this
// method.
void AccountTabView::refresh()
{
    const bool restoringNow = auth_->isRestoringSession();
    // Restoring wins over the signed-in flag: while it runs, both other blocks stay hidden, so the
    // page does not show "signed out" for a session about to return.
    restoring_->setVisible(restoringNow);
    signedIn_->setVisible(!restoringNow && auth_->isLoggedIn());
    signedOut_->setVisible(!restoringNow && !auth_->isLoggedIn());

    email_->setText(auth_->userEmailText());
    balance_->setText(L10n::balanceMinutes(auth_->balanceCents()));
    refreshButton_->setVisible(!model_->isRefreshingBalance());
    refreshIndicator_->setVisible(model_->isRefreshingBalance());

    const bool google = AccountViewModel::isGoogleLinked(auth_->linkedProviders());
    googleBadge_->setVisible(google);
    linkGoogle_->setVisible(!google);
    // Visibility follows the link state and enabling follows the running request, so a button
    // stays in place but cannot start the same request twice.
    linkGoogle_->setEnabled(!model_->isLinkingGoogle());
    unlinkGoogle_->setVisible(google);
    unlinkGoogle_->setEnabled(!model_->isUnlinkingGoogle());
    googleIndicator_->setVisible(model_->isLinkingGoogle() || model_->isUnlinkingGoogle());
    googleNote_->setVisible(google);

    topUp_->setEnabled(!model_->isLoadingCheckout());
    checkoutIndicator_->setVisible(model_->isLoadingCheckout());
    portal_->setEnabled(!model_->isLoadingPortal());
    portalIndicator_->setVisible(model_->isLoadingPortal());

    // Each error has a pointer of its own, so alerts of different kinds do not replace one
    // another. A message still set in the model keeps its alert open through further refreshes.
    showAlert(linkAlert_, QStringLiteral("linkErrorAlert"), localized("Verknüpfen fehlgeschlagen"),
        model_->linkErrorMessage(), [this] { model_->clearLinkError(); });
    showAlert(unlinkAlert_, QStringLiteral("unlinkErrorAlert"), localized("Trennen fehlgeschlagen"),
        model_->unlinkErrorMessage(), [this] { model_->clearUnlinkError(); });
    showAlert(checkoutAlert_, QStringLiteral("checkoutErrorAlert"), localized("Fehler beim Öffnen des Checkouts"),
        model_->checkoutErrorMessage(), [this] { model_->clearCheckoutError(); });
    showAlert(portalAlert_, QStringLiteral("portalErrorAlert"), localized("Fehler beim Öffnen des Portals"),
        model_->portalErrorMessage(), [this] { model_->clearPortalError(); });
}

// Brings one alert in line with one error message: no message closes it, a message opens it, and
// an alert already open is left alone. The slot is a reference to the member, so the caller's
// pointer is the one filled here.
void AccountTabView::showAlert(QPointer<QMessageBox>& slot, const QString& name, const QString& title,
    const std::optional<QString>& message, std::function<void()> clear)
{
    if (!message) {
        // Closing may emit finished as well and run clear() again, so clear() must cope with a
        // message that is already gone.
        if (slot)
            slot->close();
        return;
    }
    // refresh() runs on many signals; without this check each of them would stack another box for
    // the same error.
    if (slot)
        return;
    auto* alert = new PlainMessageBox(QMessageBox::NoIcon, title, title, QMessageBox::Ok, this);
    alert->setObjectName(name);
    alert->setInformativeText(*message);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Dismissing the alert has to clear the message in the model, or the next refresh() would open
    // the same alert again.
    connect(alert, &QMessageBox::finished, this, [clear] { clear(); });
    // Set before open(), so a refresh() that runs once the alert is up finds the slot taken. The
    // pointer empties itself when the closed alert is deleted.
    slot = alert;
    alert->open();
}

// Returns at once; the answer arrives later through buttonClicked. onConfirm is therefore copied
// into the handler and must not refer to local variables of the caller.
void AccountTabView::confirm(const QString& name, const QString& title, const QString& message,
    const QString& action, std::function<void()> onConfirm)
{
    auto* box = new PlainMessageBox(QMessageBox::NoIcon, title, title, QMessageBox::NoButton, this);
    box->setObjectName(name);
    box->setInformativeText(message);
    QPushButton* yes = box->addButton(action, QMessageBox::DestructiveRole);
    yes->setObjectName(name + QStringLiteral("Action"));
    // Starts from the button's own palette, so just the text colour changes.
    QPalette palette = yes->palette();
    palette.setColor(QPalette::ButtonText, Color::briselError());
    yes->setPalette(palette);
    QPushButton* cancel = box->addButton(localized("Abbrechen"), QMessageBox::RejectRole);
    cancel->setObjectName(name + QStringLiteral("Cancel"));
    // Return is the safe choice; the destructive one takes a deliberate click.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Compares the clicked button itself, so cancelling in whatever way leaves the action undone.
    // With this view as context, the handler cannot run after the view is gone.
    connect(box, &QMessageBox::buttonClicked, this, [yes, onConfirm](QAbstractButton* clicked) {
        if (clicked == yes)
            onConfirm();
    });
    box->open();
}

// The sheet belongs to the whole window, not to this tab, and gets the same services. A sign-in
// thus reaches the page through the signals of auth_, with no result read from the sheet.
void AccountTabView::openLoginSheet()
{
    auto* sheet = new LoginSheetView(window(), auth_, api_);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void AccountTabView::openTransactionHistory()
{
    auto* sheet = new TransactionHistorySheet(window(), auth_, api_);
    // The sheet is created anew for each opening and deleted when closed, so no pointer to it is
    // kept.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}
