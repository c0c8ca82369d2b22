/*
 * Shows one permission as a card whose look and offered action follow from its status. setStatus
 * stores the status and calls refresh, which asks the view model's static rules whether to show
 * the request button, the settings link or the check mark, and whether the badge appears. The
 * settings link runs the action given to setFixAction or, without one, opens a settings page. The
 * note below the description joins the caller's text with a message for when that page could not
 * be opened.
 */
#include "views/onboarding/PermissionCard.h"

#include "localization/LocalizationService.h"
#include "platform/SystemSettings.h"
#include "views/LinkButton.h"
#include "views/shared/BriselBadge.h"
#include "views/shared/BriselButton.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/KitPaint.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"
#include "views/shared/TintedBox.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const QString kPrivacyPane = QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy");
}

PermissionCard::PermissionCard(const QString& icon, const QString& title, const QString& description, bool isRequired,
    std::optional<QString> settingsPane, std::function<void()> onRequest, QWidget* parent)
    : QWidget(parent)
    , isRequired_(isRequired)
    , settingsPane_(std::move(settingsPane))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(14);

    // The provider reads status_ when it is called, so a new status needs no new provider; the
    // symbol's works the same way.
    auto* tile = new TintedBox([this](const QPalette& p) { return Theme::withOpacity(statusColor(status_, p), 0.12); }, 8, this);
    tile->setFixedSize(40, 40);
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    symbol_ = new SymbolView(icon, 16, tile);
    symbol_->setColorProvider([this](const QPalette& p) { return statusColor(status_, p); });
    tileLayout->addWidget(symbol_, 0, Qt::AlignCenter);
    row->addWidget(tile, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(6);
    auto* titleLabel = new KitLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("permissionTitle"));
    titleLabel->setFont(Theme::font(14, QFont::Medium));
    titleRow->addWidget(titleLabel);
    badge_ = new BriselBadge(localized("Erforderlich"), Color::briselWarning(), this);
    badge_->setObjectName(QStringLiteral("requiredBadge"));
    titleRow->addWidget(badge_);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    auto* descriptionLabel = new KitLabel(description, this);
    descriptionLabel->setObjectName(QStringLiteral("permissionDescription"));
    descriptionLabel->setFont(Theme::font(12));
    descriptionLabel->setColorRole(Theme::Role::secondaryLabel);
    descriptionLabel->setWordWrap(true);
    texts->addWidget(descriptionLabel);
    description_ = descriptionLabel;
    note_ = new KitLabel(QString(), this);
    note_->setObjectName(QStringLiteral("permissionNote"));
    note_->setFont(Theme::font(11));
    note_->setColorRole(Theme::Role::secondaryLabel);
    note_->setWordWrap(true);
    note_->hide();
    texts->addWidget(note_);
    row->addLayout(texts, 1);

    request_ = new BriselButton(localized("Erlauben"), QString(), BriselButton::ButtonStyle::primary, false,
        [onRequest = std::move(onRequest)] {
            if (onRequest)
                onRequest();
        },
        this);
    request_->setObjectName(QStringLiteral("requestButton"));
    row->addWidget(request_, 0, Qt::AlignVCenter);
    settings_ = new LinkButton(localized("In Einstellungen beheben"), 12,
        [](const QPalette& p) { return Color::briselPrimary(p); }, this);
    settings_->setObjectName(QStringLiteral("openSettingsButton"));
    // fixAction_ is looked up at the click, so setFixAction also works long after construction.
    connect(settings_, &QAbstractButton::clicked, this, [this] {
        if (fixAction_)
            fixAction_();
        else
            openSystemPreferences();
    });
    row->addWidget(settings_, 0, Qt::AlignVCenter);
    granted_ = new SymbolView(QStringLiteral("checkmark.circle.fill"), 22, this);
    granted_->setObjectName(QStringLiteral("grantedMark"));
    granted_->setColorProvider([](const QPalette&) { return Color::briselSuccess(); });
    row->addWidget(granted_, 0, Qt::AlignVCenter);

    // setStatus ignores a status equal to the current one, so the starting status has to be
    // applied here.
    refresh();
}

void PermissionCard::setStatus(Status status)
{
    // Reporting the same status again must not clear the message about missing settings while the
    // user is still reading it.
    if (status_ == status)
        return;
    status_ = status;
    // The message belonged to an attempt made under the old status, so a real change drops it.
    settingsMissing_ = false;
    refresh();
}

QColor PermissionCard::statusColor(Status status, const QPalette& palette)
{
    switch (status) {
    case Status::denied: return Color::briselError();
    case Status::granted: return Color::briselSuccess();
    case Status::unknown:
    // Both undecided states share the primary colour returned below.
    case Status::notDetermined: break;
    }
    return Color::briselPrimary(palette);
}

// The general privacy page stands in only when no pane was given at all.
QString PermissionCard::settingsAddress() const { return settingsPane_.value_or(kPrivacyPane); }

// An address that fails strict parsing is not passed on to openPane. Either failure sets the flag,
// and a later attempt that succeeds clears it and removes the message.
void PermissionCard::openSystemPreferences()
{
    const QString address = settingsAddress();
    // A desktop without a known settings program would leave the click
    // without any answer: the card says so instead.
    settingsMissing_ = !QUrl(address, QUrl::StrictMode).isValid() || !SystemSettings::openPane(address);
    showNote();
}

// An empty action brings openSystemPreferences back for the click, but the link keeps the title
// given here.
void PermissionCard::setFixAction(const QString& title, std::function<void()> action)
{
    settings_->setText(title);
    fixAction_ = std::move(action);
}

void PermissionCard::setNote(const QString& note)
{
    noteText_ = note;
    showNote();
}

// refresh leaves the description alone, so this choice outlasts a change of status.
void PermissionCard::setDescriptionShown(bool shown)
{
    description_->setVisible(shown);
}

// Rebuilds the note from its two sources, so neither overwrites the other: the caller's text comes
// first, the settings message on a new line after it. With neither, the label is hidden and takes
// no room in the layout.
void PermissionCard::showNote()
{
    QStringList lines;
    if (!noteText_.isEmpty())
        lines << noteText_;
    if (settingsMissing_)
        lines << localized("Halvora kennt auf diesem Desktop kein Einstellungsprogramm für diese Seite (GNOME-Einstellungen, KDE-Systemeinstellungen oder pavucontrol). Öffne die Einstellungen deines Desktops selbst.");
    note_->setText(lines.join(QLatin1Char('\n')));
    note_->setVisible(!lines.isEmpty());
}

void PermissionCard::refresh()
{
    using Action = OnboardingViewModel::PermissionAction;
    const Action action = OnboardingViewModel::permissionActionFor(status_);
    // Each of the three is compared with a different action, so at most one of them is visible at
    // a time.
    request_->setVisible(action == Action::request);
    settings_->setVisible(action == Action::openSettings);
    granted_->setVisible(action == Action::none);
    showNote();
    badge_->setVisible(OnboardingViewModel::showsRequiredBadge(isRequired_, status_));
    // The outline's colour depends on the status too and is painted by the card itself.
    update();
}

void PermissionCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Only a granted permission colours the line; a denied one keeps the separator colour and
    // shows in the icon and its tile.
    const QColor line = status_ == Status::granted ? Theme::withOpacity(Color::briselSuccess(), 0.25)
                                                   : Theme::color(Theme::Role::separator, palette());
    KitPaint::innerOutline(p, QRectF(rect()), 12, line);
}
