/*
 * Edits one prompt through a PromptDetailModel that the pane creates and owns. Title and text go
 * to the model as they are typed, the buttons call its save() and resetToDefault(), and its
 * changed signal leads to refresh(), which writes differing values back and sets the state of the
 * buttons and the saved mark. The prompt is fixed for the life of the pane, so showing another one
 * means building another pane.
 */
#include "views/prompts/PromptDetailPane.h"

#include "localization/LocalizationService.h"
#include "models/CustomPrompt.h"
#include "presentation/prompts/PromptDetailModel.h"
#include "views/shared/BriselButton.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {
KitLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new KitLabel(text, parent);
    label->setFont(Theme::font(12, QFont::Medium));
    label->setColorRole(Theme::Role::secondaryLabel);
    return label;
}
}

// The model is created first, with the pane as its parent, because the button callbacks and
// connections below use it. It is deleted along with the pane. saveStore is handed on to it and is
// not called here.
PromptDetailPane::PromptDetailPane(std::shared_ptr<CustomPrompt> prompt, std::function<bool()> saveStore, QWidget* parent)
    : QScrollArea(parent)
    , model_(new PromptDetailModel(std::move(prompt), std::move(saveStore), this))
{
    setObjectName(QStringLiteral("promptDetailPane"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);

    column->addWidget(fieldLabel(localized("Prompt-Titel"), body));
    title_ = new QLineEdit(body);
    title_->setObjectName(QStringLiteral("promptTitleField"));
    title_->setFont(Theme::font(13));
    title_->setPlaceholderText(localized("z.B. Action Items"));
    column->addWidget(title_);
    column->addSpacing(8);

    column->addWidget(fieldLabel(localized("Prompt-Text"), body));
    text_ = new QPlainTextEdit(body);
    text_->setObjectName(QStringLiteral("promptTextEditor"));
    text_->setFont(Theme::font(13));
    text_->setMinimumHeight(150);
    text_->document()->setDocumentMargin(6);
    // Tab leaves the text for "Speichern", as in every other field.
    text_->setTabChangesFocus(true);
    column->addWidget(text_, 1);
    column->addSpacing(8);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // Built for every prompt and kept as a member, since refresh() decides whether it is shown.
    reset_ = new BriselButton(localized("Zurück auf Default"), QStringLiteral("arrow.counterclockwise"),
        BriselButton::ButtonStyle::secondary, false, [this] { model_->resetToDefault(); }, body);
    reset_->setObjectName(QStringLiteral("resetPromptButton"));
    row->addWidget(reset_);
    row->addStretch(1);
    saved_ = new KitLabel(localized("Gespeichert"), body);
    saved_->setObjectName(QStringLiteral("promptSavedLabel"));
    saved_->setFont(Theme::font(12, QFont::Medium));
    saved_->setColorProvider([](const QPalette&) { return Color::briselSuccess(); });
    row->addWidget(saved_);
    save_ = new BriselButton(localized("Speichern"), QStringLiteral("checkmark"), BriselButton::ButtonStyle::primary, false,
        [this] { model_->save(); }, body);
    save_->setObjectName(QStringLiteral("savePromptButton"));
    row->addWidget(save_);
    column->addLayout(row);
    setWidget(body);

    // textEdited fires for the user's input but not for setText(), so refresh() can set the title
    // without a signal blocker.
    connect(title_, &QLineEdit::textEdited, model_, &PromptDetailModel::setTitle);
    // QPlainTextEdit has no such signal for user edits alone; textChanged also reports
    // setPlainText(), which is why refresh() blocks it.
    connect(text_, &QPlainTextEdit::textChanged, this, [this] { model_->setPromptText(text_->toPlainText()); });
    connect(model_, &PromptDetailModel::changed, this, &PromptDetailPane::refresh);
    // The fields are still empty at this point. This first call fills them and sets button and
    // label states without waiting for a change.
    refresh();
}

void PromptDetailPane::refresh()
{
    // setText() moves the cursor to the end. With the comparison, a letter typed in the middle of
    // the title leaves the cursor where it is as long as the model holds the same title.
    if (title_->text() != model_->title())
        title_->setText(model_->title());
    // The same guard as for the title; here setPlainText() would put the cursor at the start and
    // clear the undo history.
    if (text_->toPlainText() != model_->promptText()) {
        QSignalBlocker block(text_);
        text_->setPlainText(model_->promptText());
    }
    reset_->setVisible(model_->isBuiltInPeopleProfileTemplate());
    saved_->setVisible(model_->saved());
    save_->setEnabled(!model_->isSaveDisabled());
}
