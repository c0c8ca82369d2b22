/*
 * Shows a text as a label that a click turns into a line editor with save and cancel buttons. The
 * two forms are pages of one stacked layout, and setEditing is where they are switched. text_
 * holds the committed value, while the draft lives only in the line editor: beginEditing copies
 * the value in, save copies it back, and cancel just leaves the draft behind. The event filter
 * turns clicks on the label and Enter or Escape in the editor into these same calls.
 */
#include "views/shared/BriselInlineTextEdit.h"

#include "localization/LocalizationService.h"
#include "core/TextRules.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStackedLayout>

BriselInlineTextEdit::BriselInlineTextEdit(const QString& text, const QString& placeholder, const QFont& displayFont,
    const QFont& editFont, qreal iconSize, bool allowEmpty, std::function<void()> onSave, QWidget* parent)
    : QWidget(parent)
    , text_(text)
    , placeholder_(placeholder)
    , allowEmpty_(allowEmpty)
    , onSave_(std::move(onSave))
    , stack_(new QStackedLayout(this))
    , display_(new KitLabel(QString(), this))
    , editRow_(new QWidget(this))
    , editor_(new QLineEdit(editRow_))
{
    // An iconSize below 0.5 would round to 0, so 1 is the least.
    const int symbolSize = qMax(1, qRound(iconSize));
    saveButton_ = new SymbolButton(QStringLiteral("checkmark.circle.fill"), symbolSize,
        [](const QPalette&) { return Color::briselSuccess(); }, editRow_);
    cancelButton_ = new SymbolButton(QStringLiteral("xmark.circle"), symbolSize,
        [](const QPalette& p) { return Theme::color(Theme::Role::secondaryLabel, p); }, editRow_);

    display_->setFont(displayFont);
    display_->installEventFilter(this);

    editor_->setFont(editFont);
    editor_->setPlaceholderText(placeholder_);
    editor_->installEventFilter(this);

    auto* row = new QHBoxLayout(editRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(editor_, 1, Qt::AlignVCenter);
    row->addWidget(saveButton_, 0, Qt::AlignVCenter);
    row->addWidget(cancelButton_, 0, Qt::AlignVCenter);

    stack_->setContentsMargins(0, 0, 0, 0);
    // The first page added becomes the current one, so the widget starts out showing the label.
    stack_->addWidget(display_);
    stack_->addWidget(editRow_);

    connect(saveButton_, &QAbstractButton::clicked, this, &BriselInlineTextEdit::save);
    connect(cancelButton_, &QAbstractButton::clicked, this, &BriselInlineTextEdit::cancel);
    connect(&LocalizationService::shared(), &LocalizationService::currentLanguageChanged, this,
        &BriselInlineTextEdit::updateToolTips);

    updateDisplay();
    updateToolTips();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void BriselInlineTextEdit::setText(const QString& text)
{
    // Setting the same text emits nothing, so a listener that writes the value back cannot start a
    // loop.
    if (text_ == text)
        return;
    text_ = text;
    updateDisplay();
    emit textChanged(text_);
}

QString BriselInlineTextEdit::draft() const
{
    return editor_->text();
}

void BriselInlineTextEdit::beginEditing()
{
    // Overwrites whatever draft an earlier cancelled edit left in the editor.
    editor_->setText(text_);
    setEditing(true);
}

void BriselInlineTextEdit::save()
{
    if (!isEditing_)
        return;
    const QString trimmed = TextRules::trimWhitespace(editor_->text());
    // A refused empty draft leaves the editor open and emits nothing.
    if (!allowEmpty_ && trimmed.isEmpty())
        return;
    // An unchanged value still counts as saved.
    text_ = trimmed;
    updateDisplay();
    // The value is stored before any listener hears of it, and onSave_ runs last, when the label
    // is already back and text_ is final.
    emit textChanged(text_);
    setEditing(false);
    if (onSave_)
        onSave_();
}

void BriselInlineTextEdit::cancel()
{
    // text_ was never touched during the edit, so the label still shows the old value.
    setEditing(false);
}

void BriselInlineTextEdit::setEditing(bool editing)
{
    // Keeps editingChanged to real changes, and a repeated beginEditing from switching pages
    // again.
    if (isEditing_ == editing)
        return;
    isEditing_ = editing;
    stack_->setCurrentWidget(editing ? editRow_ : static_cast<QWidget*>(display_));
    // The user asked to type: the keys go to the editor, not to where the
    // focus happened to be.
    if (editing)
        editor_->setFocus(Qt::OtherFocusReason);
    emit editingChanged(editing);
}

void BriselInlineTextEdit::updateDisplay()
{
    const bool empty = text_.isEmpty();
    // The placeholder is only displayed; text_ stays empty, so it can never be saved as a value.
    display_->setText(empty ? placeholder_ : text_);
    display_->setColorRole(empty ? Theme::Role::secondaryLabel : Theme::Role::label);
}

void BriselInlineTextEdit::updateToolTips()
{
    display_->setToolTip(localized("Klicken zum Bearbeiten"));
    saveButton_->setToolTip(localized("Speichern (Enter)"));
    cancelButton_->setToolTip(localized("Abbrechen (Esc)"));
}

bool BriselInlineTextEdit::eventFilter(QObject* watched, QEvent* event)
{
    // The label takes the press itself, so the release (the click) comes
    // back to it rather than to whatever is behind.
    if (watched == display_ && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        return true;
    if (watched == display_ && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A press that is dragged off the label before the release does not start editing.
        if (mouse->button() == Qt::LeftButton && display_->rect().contains(mouse->position().toPoint())) {
            beginEditing();
            return true;
        }
    }
    if (watched == editor_) {
        const bool isKey = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
        if (isKey) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Enter on the numeric keypad carries KeypadModifier, so that flag is masked out. With
            // Shift, Ctrl or Alt held the key is not plain and goes on to the editor.
            const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
            const bool escape = key->key() == Qt::Key_Escape && plain;
            const bool enter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && plain;
            if (escape || enter) {
                // Claiming the key in the shortcut phase keeps it from the
                // sheet's close button and the dialog's default button.
                event->accept();
                // One keystroke can arrive twice, first as ShortcutOverride and then as KeyPress;
                // acting on the second alone runs save or cancel once.
                if (event->type() == QEvent::KeyPress) {
                    if (escape)
                        cancel();
                    else
                        save();
                }
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
