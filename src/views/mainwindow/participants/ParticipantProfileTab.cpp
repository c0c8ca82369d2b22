/*
 * Lets the user edit a participant's profile text. ParticipantProfileEditorModel owns the draft:
 * typing goes to it through setDraft, and its changed signal runs refresh, which sets the editor,
 * hint, time stamp and save button from the model. The tab either creates its own model or works
 * on one passed in. Saving goes through save, which asks first if the stored profile has changed
 * since the draft was loaded.
 */
#include "views/mainwindow/participants/ParticipantProfileTab.h"

#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/StoredParticipant.h"
#include "presentation/ParticipantProfileEditorModel.h"
#include "services/store/DatabaseService.h"
#include "views/shared/BriselButton.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/KitLayout.h"
#include "views/shared/PlainMessageBox.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"
#include "views/shared/TintedBox.h"

#include <QFontDatabase>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Passes the shared database's save as the store function. The constructor below takes that
// function as a parameter, so another one can be supplied.
ParticipantProfileTab::ParticipantProfileTab(StoredParticipant* participant, QWidget* parent)
    : ParticipantProfileTab(participant, [] { return DatabaseService::shared().save(); }, parent)
{
}

ParticipantProfileTab::ParticipantProfileTab(StoredParticipant* participant, std::function<bool()> saveStore, QWidget* parent)
    : QWidget(parent)
    , model_(new ParticipantProfileEditorModel(std::move(saveStore), this))
{
    // The widgets must exist before the participant is set, because build connects the model's
    // changed signal to refresh, which uses them all.
    build();
    model_->setParticipant(participant);
    refresh();
}

// The model is borrowed and is not made a child of the tab. It keeps its draft when the tab is
// destroyed, and it has to outlive the tab.
ParticipantProfileTab::ParticipantProfileTab(ParticipantProfileEditorModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(&model)
{
    build();
    refresh();
}

void ParticipantProfileTab::build()
{
    setObjectName(QStringLiteral("participantProfileTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    banner_ = new TintedBox(TintedBox::tinted(Color::briselAccent(), 0.08), 0, this);
    banner_->setObjectName(QStringLiteral("profileHintBanner"));
    auto* bannerRow = new QHBoxLayout(banner_);
    bannerRow->setContentsMargins(16, 10, 16, 10);
    bannerRow->setSpacing(8);
    auto* sparkles = new SymbolView(QStringLiteral("sparkles"), 12, banner_);
    sparkles->setColorProvider([](const QPalette&) { return Color::briselAccent(); });
    bannerRow->addWidget(sparkles);
    auto* hint = new KitLabel(localized("Wird nach der ersten Analyse automatisch ergänzt."), banner_);
    hint->setFont(Theme::font(12));
    hint->setColorRole(Theme::Role::secondaryLabel);
    bannerRow->addWidget(hint);
    bannerRow->addStretch(1);
    column->addWidget(banner_);

    auto* editorBox = new QVBoxLayout;
    editorBox->setContentsMargins(16, 16, 16, 16);
    editor_ = new QPlainTextEdit(this);
    editor_->setObjectName(QStringLiteral("profileEditor"));
    // Tab leaves the text for the buttons, as in every other field.
    editor_->setTabChangesFocus(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    editor_->setFont(mono);
    editor_->document()->setDocumentMargin(8);
    editorBox->addWidget(editor_);
    column->addLayout(editorBox, 1);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 0, 16, 16);
    footer->setSpacing(12);
    stamp_ = new QWidget(this);
    stamp_->setObjectName(QStringLiteral("profileStamp"));
    stampText_ = new KitLabel(QString(), stamp_);
    stampText_->setFont(Theme::font(11));
    stampText_->setColorRole(Theme::Role::secondaryLabel);
    stamp_->setLayout(KitLayout::iconLabelRow(QStringLiteral("clock"), 10, stampText_, 4, KitLayout::RowEnd::tight));
    footer->addWidget(stamp_);

    savedIndicator_ = new QWidget(this);
    savedIndicator_->setObjectName(QStringLiteral("savedIndicator"));
    auto* savedRow = new QHBoxLayout(savedIndicator_);
    savedRow->setContentsMargins(0, 0, 0, 0);
    savedRow->setSpacing(4);
    auto* check = new SymbolView(QStringLiteral("checkmark.circle.fill"), 11, savedIndicator_);
    check->setColorProvider([](const QPalette&) { return Color::briselSuccess(); });
    savedRow->addWidget(check);
    auto* savedText = new KitLabel(localized("Gespeichert"), savedIndicator_);
    savedText->setFont(Theme::font(11, QFont::Medium));
    savedText->setColorProvider([](const QPalette&) { return Color::briselSuccess(); });
    savedRow->addWidget(savedText);
    footer->addWidget(savedIndicator_);
    footer->addStretch(1);
    save_ = new BriselButton(localized("Speichern"), QStringLiteral("checkmark"), BriselButton::ButtonStyle::primary,
        false, [this] { save(); }, this);
    save_->setObjectName(QStringLiteral("saveProfileButton"));
    footer->addWidget(save_);
    column->addLayout(footer);

    // A keystroke travels from the editor to the draft and may come back through changed and
    // refresh. The round ends there, because refresh finds the text equal and leaves the editor
    // alone.
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] { model_->setDraft(editor_->toPlainText()); });
    connect(model_, &ParticipantProfileEditorModel::changed, this, &ParticipantProfileTab::refresh);
}

// Saves at once if the stored profile is still the one the draft started from; otherwise the user
// decides between the two versions.
void ParticipantProfileTab::save()
{
    if (!model_->storedChangedSinceLoad()) {
        model_->saveProfile();
        return;
    }
    // The dialog does not block this method, so a second call could arrive while it is open. It
    // must not put up another one.
    if (findChild<QMessageBox*>(QStringLiteral("profileOverwriteDialog")))
        return;
    // The stored profile changed while this draft was being edited (accepted
    // suggestions): saving would silently drop that change.
    auto* box = new PlainMessageBox(QMessageBox::NoIcon, localized("Profil inzwischen geändert"),
        localized("Das gespeicherte Profil wurde geändert, während du es bearbeitet hast, zum Beispiel durch übernommene "
                  "Vorschläge. Überschreiben ersetzt diese Änderungen durch deinen Text, Verwerfen zeigt die gespeicherte "
                  "Fassung."),
        QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("profileOverwriteDialog"));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QAbstractButton* overwrite = box->addButton(localized("Überschreiben"), QMessageBox::DestructiveRole);
    QAbstractButton* discard = box->addButton(localized("Verwerfen"), QMessageBox::ResetRole);
    // Return keeps everything as it is.
    box->setDefaultButton(box->addButton(localized("Abbrechen"), QMessageBox::RejectRole));
    // The result is read from the clicked button. Overwriting saves the draft over the newer text,
    // and discarding loads the stored text into the draft. Any other way of closing changes
    // nothing, so the next save asks again if the difference remains.
    connect(box, &QMessageBox::finished, this, [this, box, overwrite, discard] {
        if (box->clickedButton() == overwrite)
            model_->saveProfile();
        else if (box->clickedButton() == discard)
            model_->loadDraft();
    });
    box->open();
}

// Runs after each change of the model and once at construction. It only reads the model, so it can
// be called at any time after build.
void ParticipantProfileTab::refresh()
{
    // setPlainText resets the cursor and the undo history. Doing it only when the texts differ
    // lets the user type on undisturbed, while a reloaded draft still reaches the editor.
    if (editor_->toPlainText() != model_->draft()) {
        // Without the block, the text set here would go back to the model through setDraft as if
        // it had been typed.
        QSignalBlocker block(editor_);
        editor_->setPlainText(model_->draft());
    }
    banner_->setVisible(model_->isEmptyProfile());
    StoredParticipant* p = model_->participant();
    // Without a participant, or for one whose profile has no update time, the optional is empty
    // and the whole stamp is hidden, clock included.
    const auto stamp = p ? p->profileLastUpdated() : std::nullopt;
    stamp_->setVisible(stamp.has_value());
    // The placeholder is replaced after translation, so each language can put the date where it
    // belongs in the sentence.
    if (stamp)
        stampText_->setText(localized("Aktualisiert %@").replace(
            QStringLiteral("%@"), L10n::abbreviatedDateTime(*stamp)));
    savedIndicator_->setVisible(model_->showSavedIndicator());
    save_->setEnabled(model_->saveEnabled());
}
