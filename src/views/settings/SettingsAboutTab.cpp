/*
 * Builds the about page once in the constructor and afterwards changes only the update row. The
 * update service is the source of that row's state: its two signals call refresh(), which sets the
 * button and the text beside it. Clicks on the button and the web link go straight to shared
 * services, and nothing is stored in the tab itself.
 */
#include "views/settings/SettingsAboutTab.h"

#include "core/AppVersion.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "platform/UrlOpener.h"
#include "presentation/settings/Changelog.h"
#include "services/cloud/UpdateService.h"
#include "services/export/ObsidianExportService.h"
#include "views/LinkButton.h"
#include "views/settings/ChangelogView.h"
#include "views/settings/SettingsPageLayout.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

// Adds the rows from top to bottom, then connects to the update service and fills the update row.
// Widgets are created without a parent and get one from the layout they are added to.
SettingsAboutTab::SettingsAboutTab(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ueberTab"));
    QVBoxLayout* page = SettingsPageLayout::page(this);
    QVBoxLayout* card = SettingsPageLayout::section(page, localized("Über"), QStringLiteral("info.circle"), 12);

    auto* titleRow = new QHBoxLayout();
    auto* name = new KitLabel(QStringLiteral("Halvora"));
    name->setFont(Theme::font(14, QFont::DemiBold));
    titleRow->addWidget(name);
    titleRow->addStretch(1);
    auto* version = new KitLabel(versionText(AppVersion::version(), AppVersion::build()));
    version->setObjectName(QStringLiteral("versionText"));
    version->setFont(Theme::font(12));
    version->setColorRole(Theme::Role::secondaryLabel);
    titleRow->addWidget(version);
    card->addLayout(titleRow);

    auto* description = new KitLabel(localized("Meeting-Aufnahme und Transkription für Linux. Halvora Cloud wird von der Falunde GmbH betrieben."));
    description->setFont(Theme::font(12));
    description->setColorRole(Theme::Role::secondaryLabel);
    description->setWordWrap(true);
    card->addWidget(description);

    card->addWidget(SettingsPageLayout::divider());
    auto* updateRow = new QHBoxLayout();
    updateRow->setSpacing(16);
    checkForUpdates_ = new QPushButton(localized("Nach Updates suchen"));
    checkForUpdates_->setObjectName(QStringLiteral("checkForUpdatesButton"));
    updateRow->addWidget(checkForUpdates_);
    // Created empty; refresh() decides on its text and on whether it shows.
    lastCheck_ = new KitLabel();
    lastCheck_->setObjectName(QStringLiteral("lastUpdateCheck"));
    lastCheck_->setFont(Theme::font(11));
    lastCheck_->setColorRole(Theme::Role::secondaryLabel);
    updateRow->addWidget(lastCheck_);
    updateRow->addStretch(1);
    // The colour is passed as a function of the palette rather than as a fixed value, so it can be
    // worked out for the palette in use.
    auto* site = new LinkButton(QString::fromLatin1(ObsidianExportService::websiteHost), 12,
        [](const QPalette& p) { return Color::briselPrimary(p); });
    site->setObjectName(QStringLiteral("websiteLink"));
    updateRow->addWidget(site);
    card->addLayout(updateRow);
    // Passing this as the context ends the connection when the tab is destroyed, although the
    // lambda captures nothing.
    connect(checkForUpdates_, &QPushButton::clicked, this, [] { UpdateService::shared().checkForUpdates(); });
    connect(site, &LinkButton::clicked, this,
        [] { UrlOpener::shared().open(QUrl(QString::fromLatin1(ObsidianExportService::websiteURL))); });

    card->addWidget(SettingsPageLayout::divider());
    card->addWidget(new ChangelogView(Changelog::changelog(), ChangelogView::Style::aboutTab));

    auto* thanks = new KitLabel(localized("Danke an Jonas, Mira und Tobias fürs Testen — und an alle Kundinnen, Kunden, Kolleginnen und Kollegen, die Halvora in Hunderten von Tests mit auf Herz und Nieren geprüft haben."));
    thanks->setObjectName(QStringLiteral("thanksText"));
    thanks->setFont(Theme::font(11));
    thanks->setColorRole(Theme::Role::secondaryLabel);
    thanks->setWordWrap(true);
    thanks->setAlignment(Qt::AlignHCenter);
    // Centred by its text and its margins, not by a layout alignment: an
    // aligned item gets no height for its width, so its wrapped lines were
    // cut and the page could not scroll to them.
    thanks->setContentsMargins(40, 0, 40, 0);
    // Added to the page rather than the card, so it stands below the card.
    page->addWidget(thanks);

    page->addStretch(1);
    // The service is shared and not owned by the tab; Qt drops these connections when the tab goes
    // away.
    connect(&UpdateService::shared(), &UpdateService::canCheckForUpdatesChanged, this, &SettingsAboutTab::refresh);
    connect(&UpdateService::shared(), &UpdateService::lastUpdateCheckChanged, this, &SettingsAboutTab::refresh);
    // The signals report later changes only, so the first state is fetched here. This has to come
    // after checkForUpdates_ and lastCheck_ are created, since refresh() uses both without a null
    // check.
    refresh();
}

// Static and free of widget state: it joins the two strings as given and does not check for empty
// ones.
QString SettingsAboutTab::versionText(const QString& version, const QString& build)
{
    return QStringLiteral("Version ") + version + QStringLiteral(" (Build ") + build + QLatin1Char(')');
}

// Distinguishes three cases: updates cannot be checked for here, they can and a last check is
// known, or they can and none is known yet.
void SettingsAboutTab::refresh()
{
    const UpdateService& updates = UpdateService::shared();
    checkForUpdates_->setEnabled(updates.canCheckForUpdates());
    const auto last = updates.lastUpdateCheck();
    // Hidden only when a check is possible but none has been recorded, the one case in which there
    // is nothing to say. The branches below set no text then.
    lastCheck_->setVisible(last.has_value() || !updates.canCheckForUpdates());
    // Comes before the date, so the note about the package manager wins even if an earlier check
    // is on record.
    if (!updates.canCheckForUpdates()) {
        // No update check of its own here: say where updates come from.
        lastCheck_->setText(localized("Updates kommen über die Paketverwaltung deines Systems."));
    } else if (last) {
        lastCheck_->setText(localized("Zuletzt geprüft:") + QLatin1Char(' ') + L10n::abbreviatedDateTime(*last));
    }
}
