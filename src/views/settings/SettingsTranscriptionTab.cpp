/*
 * Lays out one card of controls bound to the settings model. A change by the user goes into a
 * setter of the model, and refresh() reads the values back into the controls whenever the model
 * sends changed(). The tab keeps no copy of a setting; the order of kLanguages alone ties a
 * segment's index to the stored language.
 */
#include "views/settings/SettingsTranscriptionTab.h"

#include "localization/LocalizationService.h"
#include "presentation/settings/SettingsViewModel.h"
#include "views/settings/SettingsPageLayout.h"
#include "views/settings/SettingsToggle.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SegmentedPicker.h"

#include <QAbstractButton>
#include <QVBoxLayout>

namespace {
// The stored values behind the language segments, in segment order.
const QStringList kLanguages {QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("auto")};
}

SettingsTranscriptionTab::SettingsTranscriptionTab(SettingsViewModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    setObjectName(QStringLiteral("transkriptionTab"));
    QVBoxLayout* page = SettingsPageLayout::page(this);
    QVBoxLayout* card = SettingsPageLayout::section(page, localized("Transkription"), QStringLiteral("waveform"));

    auto* languageBlock = new QVBoxLayout();
    languageBlock->setSpacing(6);
    languageBlock->addWidget(SettingsPageLayout::caption(localized("Standard-Sprache")));
    // The titles must stand in the order of kLanguages: segment 1 reads "Englisch" and stores
    // "en". A new language needs an entry in both lists at the same place, because the handler
    // below looks the value up by index and at() accepts only existing ones.
    language_ = SettingsPageLayout::picker(QStringLiteral("defaultLanguagePicker"),
        {localized("Deutsch"), localized("Englisch"), localized("Automatisch erkennen")}, 300);
    language_->setAccessibleName(localized("Sprache"));
    languageBlock->addWidget(language_);
    card->addLayout(languageBlock);
    connect(language_, &SegmentedPicker::activated, this, [this](int i) { model_.setDefaultLanguage(kLanguages.at(i)); });

    card->addWidget(SettingsPageLayout::divider());
    autoSummary_ = new SettingsToggle(QStringLiteral("autoSummaryToggle"), localized("Automatische Zusammenfassung"),
        localized("Erstellt nach der Sprecher-Zuordnung automatisch eine Zusammenfassung und Hashtags."));
    card->addWidget(autoSummary_);
    // The toggle takes back its own click, so it shows the new value only when refresh() runs
    // after the model's changed().
    connect(autoSummary_, &SettingsToggle::toggledByUser, this, [this](bool on) { model_.setAutoSummaryEnabled(on); });

    card->addWidget(SettingsPageLayout::divider());
    reviewSheet_ = new SettingsToggle(QStringLiteral("reviewSheetToggle"), localized("Review-Sheet nach Summary anzeigen"),
        localized("Nach jeder fertigen Zusammenfassung zeigt Halvora Vorschläge für Profil-Ergänzungen an."));
    card->addWidget(reviewSheet_);
    connect(reviewSheet_, &SettingsToggle::toggledByUser, this, [this](bool on) { model_.setReviewSheetEnabled(on); });

    card->addWidget(SettingsPageLayout::divider());
    profileUpdate_ = new SettingsToggle(QStringLiteral("profileAutoUpdateToggle"),
        localized("Profile automatisch aus Meetings aktualisieren"),
        localized("Kostet 0,05 € pro Meeting — wird erst mit Release v2.0 aktiv."));
    // Not available yet: it shows the stored value and cannot be changed.
    profileUpdate_->setEnabled(false);
    card->addWidget(profileUpdate_);

    page->addStretch(1);
    // Connected and called last, because refresh() uses all four controls without checking for
    // null.
    connect(&model_, &SettingsViewModel::changed, this, &SettingsTranscriptionTab::refresh);
    refresh();
}

void SettingsTranscriptionTab::refresh()
{
    // "auto" gives index 2. A stored language outside the list gives -1, which is passed on as it
    // is.
    language_->setCurrentIndex(int(kLanguages.indexOf(model_.defaultLanguage())));
    // setOn() does not emit toggledByUser(), so showing the stored values does not write them back
    // to the model.
    autoSummary_->setOn(model_.autoSummaryEnabled());
    reviewSheet_->setOn(model_.reviewSheetEnabled());
    profileUpdate_->setOn(model_.profileAutoUpdateEnabled());
}
