/*
 * Keeps a text field and its model in step in both directions. Typing goes to the model through
 * setDraft(), and the model's changed signal leads back to updateFromModel(), which sets the
 * counter, field, hints and buttons. The buttons call the model and leave the outcome to that same
 * path. Text typed by hand is also committed when the field loses focus, when the card is hidden
 * and when it is destroyed. In demo mode there is no field, and the other methods recognise that
 * by a null field_.
 */
#include "views/companies/CompanyContextEditor.h"

#include "app/AppState.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "presentation/companies/CompanyContextEditorModel.h"
#include "services/store/DatabaseService.h"
#include "services/store/PaidStepGate.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselCard.h"
#include "views/shared/BriselSectionHeader.h"
#include "views/shared/Color.h"
#include "views/shared/FlowLayout.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"
#include "views/shared/TintedBox.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QShowEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {
KitLabel* secondary(const QString& text, int size, QWidget* parent)
{
    auto* label = new KitLabel(text, parent);
    label->setFont(Theme::font(size));
    label->setColorRole(Theme::Role::secondaryLabel);
    label->setWordWrap(true);
    return label;
}
}

CompanyContextEditor::CompanyContextEditor(Customer* customer, AppState& state, ModelContext& context, QWidget* parent)
    : QWidget(parent)
    , model_(new CompanyContextEditorModel(customer, context, this))
    , demo_(state.isDemoMode())
{
    setObjectName(QStringLiteral("companyContextEditor"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    outer->addWidget(new BriselCard(body, this));

    auto* header = new QHBoxLayout;
    header->addWidget(new BriselSectionHeader(localized("Firmen-Kontext"), QStringLiteral("text.quote"), body));
    header->addStretch(1);
    counter_ = new KitLabel(QString(), body);
    counter_->setObjectName(QStringLiteral("contextCounter"));
    counter_->setFont(Theme::font(11));
    counter_->setContentsMargins(0, 0, 8, 0);
    header->addWidget(counter_);
    column->addLayout(header);
    column->addWidget(secondary(localized("Hintergrundwissen für die KI-Analyse: Was macht die Firma, welche Themen, "
                                          "Begriffe und Abkürzungen sind üblich? Wirkt auf Zusammenfassung, Hashtags "
                                          "und Begriffs-Rückfragen — nur Wissen, keine Anweisungen."),
        12, body));

    // Loaded before the demo check because the counter needs the model's figures in both modes.
    // The changed signal is not connected yet, so both branches end by calling updateFromModel()
    // themselves.
    model_->loadDraft();
    // Demo mode stops here: the text is not put into a widget, and field_, the hint and the
    // buttons stay null. Code that runs in both modes must check field_ before touching them.
    if (demo_) {
        auto* hidden = secondary(localized("Demo-Modus: Firmen-Kontext ausgeblendet."), 12, body);
        hidden->setObjectName(QStringLiteral("contextHiddenInDemo"));
        column->addWidget(hidden);
        updateFromModel();
        return;
    }

    field_ = new QPlainTextEdit(body);
    field_->setObjectName(QStringLiteral("editorField"));
    // Tab leaves the text for the buttons, as in every other field.
    field_->setTabChangesFocus(true);
    field_->setFont(Theme::font(13));
    field_->setMinimumHeight(120);
    field_->setPlaceholderText(localized("Was macht die Firma, wer ist wer, welche Begriffe und Abkürzungen sind üblich?"));
    // Filled before textChanged is connected, so the stored text does not come back to the model
    // as if it had been typed.
    field_->setPlainText(model_->draft());
    // The text field has no signal for losing focus, so eventFilter() watches for the event.
    field_->installEventFilter(this);
    column->addWidget(field_);
    // Each edit hands over the whole text, not just the change.
    connect(field_, &QPlainTextEdit::textChanged, this, [this] { model_->setDraft(field_->toPlainText()); });

    auto* notes = new QVBoxLayout;
    notes->setSpacing(8);
    notes->addWidget(secondary(localized("Erzeugt aus Teilnehmern, Begriffen und den letzten Zusammenfassungen einen "
                                         "Vorschlag (kostenpflichtig). Nichts wird ohne „Speichern“ übernommen."),
        11, body));
    auto* hint = new TintedBox(TintedBox::tinted(Color::briselAccent(), 0.1), 8, body);
    hint->setObjectName(QStringLiteral("suggestionHint"));
    auto* hintRow = new QHBoxLayout(hint);
    hintRow->setContentsMargins(10, 10, 10, 10);
    hintRow->setSpacing(6);
    auto* sparkles = new SymbolView(QStringLiteral("sparkles"), 12, hint);
    sparkles->setColorProvider([](const QPalette&) { return Color::briselAccent(); });
    hintRow->addWidget(sparkles);
    hintRow->addWidget(secondary(localized("Entwurf eingefügt — prüfen, anpassen, dann speichern. Ohne Speichern geht "
                                           "der Entwurf verloren."),
                           11, hint),
        1);
    pendingHint_ = hint;
    notes->addWidget(hint);
    error_ = new KitLabel(QString(), body);
    error_->setObjectName(QStringLiteral("draftError"));
    error_->setFont(Theme::font(12));
    error_->setColorProvider([](const QPalette&) { return Color::briselError(); });
    error_->setWordWrap(true);
    notes->addWidget(error_);
    column->addLayout(notes);

    // Two groups that wrap as wholes: in a narrow panel "Speichern" moves
    // under the draft buttons instead of every button being cut short.
    auto* footerBox = new QWidget(body);
    footerBox->setObjectName(QStringLiteral("contextFooter"));
    auto* footerFlow = new FlowLayout(12, footerBox);
    footerFlow->setContentsMargins(0, 0, 0, 0);
    auto* draftGroup = new QWidget(footerBox);
    auto* footer = new QHBoxLayout(draftGroup);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(12);
    // The group is held at the size its layout asks for, so it can't be squeezed, and it grows or
    // shrinks as progress_ and discard_ come and go.
    footer->setSizeConstraint(QLayout::SetFixedSize);
    auto* saveGroup = new QWidget(footerBox);
    auto* saveRow = new QHBoxLayout(saveGroup);
    saveRow->setContentsMargins(0, 0, 0, 0);
    saveRow->setSpacing(12);
    saveRow->setSizeConstraint(QLayout::SetFixedSize);
    footerFlow->addWidget(draftGroup);
    footerFlow->addWidget(saveGroup);
    // The click only starts the draft; its progress, text or error appear once the model reports a
    // change.
    suggest_ = new BriselButton(localized("Entwurf vorschlagen"), QStringLiteral("sparkles"),
        BriselButton::ButtonStyle::secondary, false, [this] { model_->suggestDraft(); }, draftGroup);
    suggest_->setObjectName(QStringLiteral("suggestDraftButton"));
    footer->addWidget(suggest_);
    progress_ = new QWidget(draftGroup);
    auto* progressRow = new QHBoxLayout(progress_);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(6);
    auto* bar = new QProgressBar(progress_);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(48, 6);
    progressRow->addWidget(bar);
    progressRow->addWidget(secondary(localized("Entwurf wird erzeugt …"), 11, progress_));
    footer->addWidget(progress_);
    discard_ = new BriselButton(localized("Verwerfen"), QStringLiteral("arrow.uturn.backward"),
        BriselButton::ButtonStyle::secondary, false, [this] { model_->discard(); }, draftGroup);
    discard_->setObjectName(QStringLiteral("discardDraftButton"));
    footer->addWidget(discard_);
    saved_ = new QWidget(saveGroup);
    saved_->setObjectName(QStringLiteral("savedIndicator"));
    auto* savedRow = new QHBoxLayout(saved_);
    savedRow->setContentsMargins(0, 0, 0, 0);
    savedRow->setSpacing(4);
    auto* check = new SymbolView(QStringLiteral("checkmark.circle.fill"), 11, saved_);
    check->setColorProvider([](const QPalette&) { return Color::briselSuccess(); });
    savedRow->addWidget(check);
    auto* savedText = new KitLabel(localized("Gespeichert"), saved_);
    savedText->setFont(Theme::font(11, QFont::Medium));
    savedText->setColorProvider([](const QPalette&) { return Color::briselSuccess(); });
    savedRow->addWidget(savedText);
    saveRow->addWidget(saved_);
    save_ = new BriselButton(localized("Speichern"), QStringLiteral("checkmark"), BriselButton::ButtonStyle::primary,
        false, [this] { model_->commit(); }, saveGroup);
    save_->setObjectName(QStringLiteral("saveContextButton"));
    saveRow->addWidget(save_);
    column->addWidget(footerBox);

    connect(model_, &CompanyContextEditorModel::changed, this, &CompanyContextEditor::updateFromModel);
    // Whether a paid step may start is asked only in updateFromModel(), so a damaged store has to
    // trigger that method too. The service is reached through shared() only if it has been
    // started.
    if (DatabaseService::isStarted())
        connect(&DatabaseService::shared(), &DatabaseService::storeDamaged, this, &CompanyContextEditor::updateFromModel);
    updateFromModel();
}

// The children still exist in this body; the base class deletes field_ and model_ after it.
CompanyContextEditor::~CompanyContextEditor()
{
    // A card that goes away with its panel still keeps what was typed.
    if (field_)
        model_->commitIfEditedByHand();
}

// Only observes: the base class answers false, so the field still receives its own event.
// Switching to another window commits too, since Qt sends FocusOut then as well.
bool CompanyContextEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_ && event->type() == QEvent::FocusOut)
        model_->commitIfEditedByHand();
    return QWidget::eventFilter(watched, event);
}

// A spontaneous hide comes from the window system, such as minimising, and does not count as
// leaving the card. Otherwise the commit has to come before the reload in showEvent(), which would
// replace what was typed.
void CompanyContextEditor::hideEvent(QHideEvent* event)
{
    if (!event->spontaneous() && field_) {
        model_->commitIfEditedByHand();
        hidden_ = true;
    }
    QWidget::hideEvent(event);
}

void CompanyContextEditor::showEvent(QShowEvent* event)
{
    // Coming back shows what is stored: a suggestion left unsaved is gone.
    if (!event->spontaneous() && hidden_) {
        // Clearing the flag makes one hide lead to one reload. On the first show it is still
        // false, and the draft loaded by the constructor stands.
        hidden_ = false;
        model_->loadDraft();
    }
    QWidget::showEvent(event);
}

void CompanyContextEditor::updateFromModel()
{
    counter_->setText(L10n::charCountOfMax(model_->usedUnits(), CompanyContextEditorModel::maxUtf16));
    // The palette arrives when the colour is asked for, but atCap is copied now, so each update
    // has to set a new provider.
    counter_->setColorProvider([atCap = model_->isAtCap()](const QPalette& p) {
        return atCap ? Color::briselWarning() : Theme::color(Theme::Role::secondaryLabel, p);
    });
    if (!field_)
        return;
    // While field and draft agree, the field is left alone, which keeps the cursor and the undo
    // steps during typing. A different draft replaces the text with signals blocked, so it is not
    // sent back as an edit. setPlainText() puts the cursor at the start, hence the move to the
    // end.
    if (field_->toPlainText() != model_->draft()) {
        QSignalBlocker block(field_);
        field_->setPlainText(model_->draft());
        field_->moveCursor(QTextCursor::End);
    }
    pendingHint_->setVisible(model_->suggestionPending());
    // Without an error the text is emptied as well as hidden, so an old message does not linger in
    // the label.
    error_->setText(model_->draftError().value_or(QString()));
    error_->setVisible(model_->draftError().has_value());
    // A draft is a paid step: disabled with its reason while none may start.
    const auto refusal = PaidStepGate::refusalNow();
    // Two things disable the button, but only a refusal gives it a tooltip; while a draft is being
    // made, the progress row shows why.
    suggest_->setEnabled(!model_->isGeneratingDraft() && !refusal);
    suggest_->setToolTip(refusal ? *refusal : QString());
    progress_->setVisible(model_->isGeneratingDraft());
    discard_->setVisible(model_->suggestionPending());
    saved_->setVisible(model_->showSavedIndicator());
    save_->setEnabled(model_->isDirty());
}
