/*
 * Shows one template text in a scrollable form and keeps it in step with the
 * PromptLibraryViewModel. Typing passes the whole text to the model's draft, the two buttons ask
 * the model to reset or to save, and handoverChanged brings the outcome back through refresh().
 * The widgets hold no state of their own: text, saved mark and error line are read from the model
 * on each refresh. The constructor builds the form first, then tells the model that the editor has
 * appeared, and connects the signals after that.
 */
#include "views/prompts/HandoverTemplatePane.h"

#include "localization/LocalizationService.h"
#include "presentation/prompts/PromptLibraryViewModel.h"
#include "views/shared/BriselButton.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/Theme.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

HandoverTemplatePane::HandoverTemplatePane(PromptLibraryViewModel& model, QWidget* parent)
    : QScrollArea(parent)
    , model_(model)
{
    setObjectName(QStringLiteral("handoverPane"));
    // The body follows the size of the viewport. Without this it would keep its size hint, and the
    // editor's stretch would have no spare height to take.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);

    auto* heading = new KitLabel(localized("Agent-Handover-Vorlage"), body);
    heading->setFont(Theme::font(17, QFont::DemiBold));
    heading->setColorRole(Theme::Role::label);
    column->addWidget(heading);
    auto* intro = new KitLabel(localized("Beim Export wird zusätzlich ein Prompt für einen externen Agenten in die "
                                         "Zwischenablage kopiert. Diese Vorlage kannst du hier anpassen."),
        body);
    intro->setFont(Theme::font(13));
    intro->setColorRole(Theme::Role::secondaryLabel);
    intro->setWordWrap(true);
    column->addWidget(intro);

    editor_ = new QPlainTextEdit(body);
    editor_->setObjectName(QStringLiteral("handoverEditor"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    editor_->setFont(mono);
    editor_->setMinimumHeight(150);
    editor_->document()->setDocumentMargin(6);
    // Tab leaves the text for the buttons, as in every other field.
    editor_->setTabChangesFocus(true);
    // The one stretch in the column, so extra height goes to the editor. When the pane gets too
    // low for the 150 pixel minimum plus the labels, the scroll area scrolls.
    column->addWidget(editor_, 1);

    auto* placeholders = new KitLabel(localized("Verfügbare Platzhalter: {vault_name}, {vault_path}, {title}, {date}, "
                                                "{speakers}, {companies}, {company}, {duration}, {language}, {summary}, "
                                                "{path}, {filename}."),
        body);
    placeholders->setObjectName(QStringLiteral("handoverPlaceholders"));
    placeholders->setFont(Theme::font(11));
    placeholders->setColorRole(Theme::Role::secondaryLabel);
    placeholders->setWordWrap(true);
    column->addWidget(placeholders);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* reset = new BriselButton(localized("Zurück auf Default"), QStringLiteral("arrow.counterclockwise"),
        BriselButton::ButtonStyle::secondary, false, [this] { model_.resetHandoverToDefault(); }, body);
    reset->setObjectName(QStringLiteral("resetHandoverButton"));
    row->addWidget(reset);
    row->addStretch(1);
    saved_ = new KitLabel(localized("Gespeichert"), body);
    saved_->setObjectName(QStringLiteral("handoverSavedLabel"));
    saved_->setFont(Theme::font(12, QFont::Medium));
    saved_->setColorProvider([](const QPalette&) { return Color::briselSuccess(); });
    row->addWidget(saved_);
    auto* save = new BriselButton(localized("Speichern"), QStringLiteral("checkmark"), BriselButton::ButtonStyle::primary,
        false, [this] { model_.saveHandover(); }, body);
    save->setObjectName(QStringLiteral("saveHandoverButton"));
    row->addWidget(save);
    column->addLayout(row);
    saveError_ = new KitLabel(QString(), body);
    saveError_->setObjectName(QStringLiteral("handoverSaveError"));
    saveError_->setFont(Theme::font(12));
    saveError_->setColorProvider([](const QPalette&) { return Color::briselError(); });
    saveError_->setWordWrap(true);
    column->addWidget(saveError_);
    // The scroll area takes ownership of the body here. QScrollArea wants the layout in place
    // before this call, so it comes after the form is built.
    setWidget(body);

    // Runs before the connections below, so a change the model makes here does not reach the pane
    // as a signal. The refresh() at the end picks it up.
    model_.handoverEditorAppeared();
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] { model_.setHandoverDraft(editor_->toPlainText()); });
    connect(&model_, &PromptLibraryViewModel::handoverChanged, this, &HandoverTemplatePane::refresh);
    refresh();
}

void HandoverTemplatePane::refresh()
{
    // While the user types, draft and text normally agree already and the editor is left alone.
    // Setting the text each time would throw the cursor to the start and drop the undo history
    // after every key.
    if (editor_->toPlainText() != model_.handoverDraft()) {
        // setPlainText() emits textChanged too. Unblocked, it would send the text the model just
        // supplied straight back as a new draft.
        QSignalBlocker block(editor_);
        editor_->setPlainText(model_.handoverDraft());
    }
    saved_->setVisible(model_.handoverSaved());
    saveError_->setText(model_.handoverSaveError().value_or(QString()));
    // Visibility follows whether an error exists, not whether its text is empty, so the line takes
    // no room in the column while there is none.
    saveError_->setVisible(model_.handoverSaveError().has_value());
}
