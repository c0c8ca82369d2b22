/*
 * Builds a fixed-size sheet with the current credit and one button for each entry in packages(). A
 * click runs openCheckout, which clears the last error, takes an access token from the auth
 * service and asks the API service for a checkout session. On success the returned URL goes to the
 * browser and the sheet closes; on failure setCheckoutError shows a message below the packages and
 * the sheet stays. Both services are held as QPointers, so they are tested for null before use.
 */
#include "views/InsufficientBalanceView.h"

#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "platform/UrlOpener.h"
#include "platform/AppLogger.h"
#include "services/cloud/CloudAPIService.h"
#include "services/cloud/CloudAuthService.h"
#include "services/pricing/PricingFormatter.h"
#include "views/LinkButton.h"
#include "views/shared/BriselButton.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QTimer>
#include <QVBoxLayout>

static constexpr auto kLogSource = "Halvora/InsufficientBalanceView";

// The list is built on the first call and lives until the process ends, so callers may keep the
// reference.
const QList<InsufficientBalanceView::Package>& InsufficientBalanceView::packages()
{
    // The cents are what the checkout request carries, while the label is display text only: the
    // second package sends 5000 and is labelled 45 €. The euro sign makes the labels UTF-8, so
    // they are read with fromUtf8.
    static const QList<Package> list{{1000, "10 €"}, {5000, "45 €"}, {10000, "85 €"}};
    return list;
}

InsufficientBalanceView::InsufficientBalanceView(QWidget* parent, CloudAuthService* auth, CloudAPIService* api)
    : BriselSheet(parent)
    , auth_(auth ? auth : &CloudAuthService::shared())
    , api_(api ? api : &CloudAPIService::shared())
{
    setObjectName(QStringLiteral("InsufficientBalanceView"));
    // The size does not change when the error appears; the stretch at the end of the layout gives
    // up the room.
    setFixedSize(400, 460);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(16);
    layout->setAlignment(Qt::AlignHCenter);

    auto* symbol = new SymbolView(QStringLiteral("creditcard.trianglebadge.exclamationmark"), 48, this);
    symbol->setColorProvider([](const QPalette&) { return Color::briselWarning(); });
    layout->addWidget(symbol, 0, Qt::AlignHCenter);

    auto* title = new KitLabel(localized("Guthaben reicht nicht aus"), this);
    title->setFont(Theme::font(16, QFont::DemiBold));
    layout->addWidget(title, 0, Qt::AlignHCenter);

    balance_ = new KitLabel(QString(), this);
    balance_->setFont(Theme::font(13));
    balance_->setColorRole(Theme::Role::secondaryLabel);
    layout->addWidget(balance_, 0, Qt::AlignHCenter);
    // Filled in once by hand, because the signal connected next reports only later changes.
    showBalance();
    if (auth_)
        connect(auth_, &CloudAuthService::balanceCentsChanged, this, &InsufficientBalanceView::showBalance);

    auto* explanation = new KitLabel(localized(
        "Um eine Transkription zu starten, lade bitte Guthaben auf. Die Kosten betragen ca. 1 EUR pro Stunde Audio."), this);
    explanation->setFont(Theme::font(13));
    explanation->setColorRole(Theme::Role::secondaryLabel);
    explanation->setAlignment(Qt::AlignHCenter);
    explanation->setWordWrap(true);
    explanation->setFixedWidth(320);
    layout->addWidget(explanation, 0, Qt::AlignHCenter);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(8);
    // Buttons are appended in the order of packages(), so the same index finds a package and its
    // button.
    for (const Package& p : packages()) {
        BriselButton* button = topUpButton(PricingFormatter::formatPackage(p.cents, QString::fromUtf8(p.priceLabel)), p.cents);
        packageButtons_ << button;
        buttons->addWidget(button, 0, Qt::AlignHCenter);
    }
    layout->addLayout(buttons);

    error_ = new KitLabel(QString(), this);
    error_->setFont(Theme::font(12));
    error_->setColorProvider([](const QPalette&) { return Color::briselError(); });
    error_->setAlignment(Qt::AlignHCenter);
    error_->setWordWrap(true);
    error_->setFixedWidth(280);
    // Takes no room in the layout until setCheckoutError shows it.
    error_->hide();
    layout->addWidget(error_, 0, Qt::AlignHCenter);

    layout->addSpacing(4);
    cancel_ = new LinkButton(localized("Abbrechen"), 13,
        [](const QPalette& p) { return Theme::color(Theme::Role::secondaryLabel, p); }, this);
    connect(cancel_, &QAbstractButton::clicked, this, &BriselSheet::dismiss);
    layout->addWidget(cancel_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    // A package buys on Return: the keyboard starts on the answer that buys
    // nothing, and Tab leads on to the packages.
    cancel_->setFocus(Qt::OtherFocusReason);
}

// The click handler copies the amount, so it does not depend on the Package it came from.
BriselButton* InsufficientBalanceView::topUpButton(const QString& label, qint64 cents)
{
    auto* button = new BriselButton(label, QString(), BriselButton::ButtonStyle::primary, false,
        [this, cents] { openCheckout(cents); }, this);
    button->setFixedWidth(280);
    return button;
}

void InsufficientBalanceView::showBalance()
{
    // If the auth service is gone, the balance reads as zero.
    const qint64 cents = auth_ ? auth_->balanceCents() : 0;
    // The placeholder is filled after translation, so each language can put the amount where its
    // sentence needs it.
    balance_->setText(localized("Dein aktuelles Guthaben beträgt %@.").replace(QStringLiteral("%@"), L10n::balanceMinutes(cents)));
}

// Keeps the stored error and the label in step: nullopt empties and hides the label, while a
// value, even an empty one, shows it.
void InsufficientBalanceView::setCheckoutError(std::optional<QString> text)
{
    checkoutError_ = std::move(text);
    error_->setText(checkoutError_.value_or(QString()));
    error_->setVisible(checkoutError_.has_value());
}

void InsufficientBalanceView::openCheckout(qint64 cents)
{
    setCheckoutError(std::nullopt);
    // The user gets one general sentence for every cause; the actual error goes to the log only.
    auto fail = [this](const CloudAPIError& error) {
        setCheckoutError(localized("Checkout konnte nicht gestartet werden. Bitte erneut versuchen."));
        AppLogger::shared().error(
            QStringLiteral("InsufficientBalance-Checkout fehlgeschlagen: ") + error.description(), kLogSource);
    };
    const CloudResult<QString> token = auth_ ? auth_->getAccessToken() : CloudResult<QString>(CloudAPIError::unauthorized());
    // A valid token without an API service also ends here and is reported as unauthorized, since
    // the token then holds no error of its own.
    if (!token || !api_) {
        // Without a session nothing is sent; the failure still shows from the event loop, as an answer would.
        const CloudAPIError error = token ? CloudAPIError::unauthorized() : token.error();
        QTimer::singleShot(0, this, [fail, error] { fail(error); });
        return;
    }
    // The handler uses the sheet directly, which is why the sheet is passed along as the request's
    // context.
    api_->createCheckoutSession(token.value(), cents, this, [this, fail](CloudResult<QUrl> r) {
        if (!r)
            return fail(r.error());
        UrlOpener::shared().open(r.value());
        dismiss();
    });
}
