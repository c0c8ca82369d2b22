/*
 * Lists a company's spelling rules and adds or removes them. The input goes through
 * CompanyEditorRules, whose outcome decides what appears below the fields: a refusal, a question
 * about names, or nothing. Confirming the question calls addCorrection again with the names
 * remembered from the last attempt. The rule list is not patched in place; the customer's changed
 * signal rebuilds it from the stored rules.
 */
#include "views/companies/SpellingCorrectionsEditor.h"

#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "presentation/companies/CompanyEditorRules.h"
#include "views/companies/CompanyTipBox.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselSectionHeader.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/KitLayout.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"
#include "views/shared/TintedBox.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
// Small grey caption above an input field; the parent owns the label.
KitLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new KitLabel(text, parent);
    label->setFont(Theme::font(10));
    label->setColorRole(Theme::Role::secondaryLabel);
    return label;
}
}

SpellingCorrectionsEditor::SpellingCorrectionsEditor(Customer* customer, QWidget* parent)
    : QWidget(parent)
    , customer_(customer)
{
    setObjectName(QStringLiteral("spellingCorrectionsEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->addWidget(new BriselSectionHeader(localized("Schreibweisen-Korrekturen"),
        QStringLiteral("pencil.and.list.clipboard"), this));
    header->addStretch(1);
    count_ = new KitLabel(QString(), this);
    count_->setObjectName(QStringLiteral("ruleCount"));
    count_->setFont(Theme::font(11));
    count_->setColorRole(Theme::Role::secondaryLabel);
    count_->setContentsMargins(0, 0, 8, 0);
    header->addWidget(count_);
    column->addLayout(header);

    auto* hint = new KitLabel(
        localized("Korrigiert automatisch falsche Schreibweisen im Transkript (AssemblyAI custom_spelling)."), this);
    hint->setFont(Theme::font(12));
    hint->setColorRole(Theme::Role::secondaryLabel);
    hint->setWordWrap(true);
    column->addWidget(hint);

    rows_ = new QWidget(this);
    rows_->setObjectName(QStringLiteral("ruleRows"));
    // The rows have a container and layout of their own, so a rebuild can clear them without
    // touching the header, hint or input fields.
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(8);
    column->addWidget(rows_);

    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(8);
    auto* fromColumn = new QVBoxLayout;
    fromColumn->setSpacing(4);
    fromColumn->addWidget(fieldLabel(localized("Falsche Schreibweisen"), this));
    from_ = new QLineEdit(this);
    from_->setObjectName(QStringLiteral("wrongSpellingsField"));
    from_->setPlaceholderText(localized("z. B. Kathrin, Katrin"));
    fromColumn->addWidget(from_);
    addRow->addLayout(fromColumn, 1);
    auto* arrow = new SymbolView(QStringLiteral("arrow.right"), 12, this);
    arrow->setColorRole(Theme::Role::secondaryLabel);
    arrow->setContentsMargins(0, 16, 0, 0);
    addRow->addWidget(arrow, 0, Qt::AlignBottom);
    auto* toBox = new QWidget(this);
    // The fixed width leaves the rest of the row to the wrong spellings, which may be a whole
    // list, while the right side holds a single word or name.
    toBox->setFixedWidth(120);
    auto* toColumn = new QVBoxLayout(toBox);
    toColumn->setContentsMargins(0, 0, 0, 0);
    toColumn->setSpacing(4);
    toColumn->addWidget(fieldLabel(localized("Korrekt"), toBox));
    to_ = new QLineEdit(toBox);
    to_->setObjectName(QStringLiteral("rightSpellingField"));
    to_->setPlaceholderText(localized("z. B. Catrin"));
    toColumn->addWidget(to_);
    addRow->addWidget(toBox);
    // The lambda calls addCorrection with its default argument, so an ordinary press never counts
    // as a yes to names.
    add_ = new BriselButton(localized("Hinzufügen"), QString(), BriselButton::ButtonStyle::secondary, false,
        [this] { addCorrection(); }, this);
    add_->setObjectName(QStringLiteral("addCorrectionButton"));
    column->addLayout(addRow);
    // Below the fields rather than beside them: in the company panel the
    // row had no room left for the button and the first field's prompt.
    auto* addButtonRow = new QHBoxLayout;
    addButtonRow->addStretch(1);
    addButtonRow->addWidget(add_);
    column->addLayout(addButtonRow);
    refusal_ = new KitLabel(QString(), this);
    refusal_->setObjectName(QStringLiteral("correctionRefusalNote"));
    refusal_->setFont(Theme::font(11));
    refusal_->setColorProvider([](const QPalette&) { return Color::briselError(); });
    refusal_->setWordWrap(true);
    refusal_->hide();
    column->addWidget(refusal_);
    // A rule that would change the company's own name or a person's is
    // asked about first; typing makes it another rule and takes the question away.
    question_ = new QWidget(this);
    question_->setObjectName(QStringLiteral("nameQuestion"));
    auto* questionRow = new QHBoxLayout(question_);
    questionRow->setContentsMargins(0, 0, 0, 0);
    questionRow->setSpacing(8);
    questionText_ = new KitLabel(QString(), question_);
    questionText_->setObjectName(QStringLiteral("nameQuestionText"));
    questionText_->setFont(Theme::font(11));
    questionText_->setWordWrap(true);
    questionRow->addWidget(questionText_, 1);
    auto* confirmNames = new BriselButton(localized("Trotzdem hinzufügen"), QString(), BriselButton::ButtonStyle::secondary,
        false, [this] {
            // The press carries the question it answers: a second one queued
            // behind a first that asked again finds another question.
            QMetaObject::invokeMethod(this, [this, shown = questionText_->text()] {
                // The text captured at the press is compared with the text on display when the
                // queued call runs. Because this is the context object, Qt drops the call if the
                // editor is destroyed first.
                if (CompanyEditorRules::yesAnswers(shown, questionText_->text()))
                    addCorrection(true);
            }, Qt::QueuedConnection);
        }, question_);
    confirmNames->setObjectName(QStringLiteral("confirmNamesButton"));
    questionRow->addWidget(confirmNames, 0, Qt::AlignTop);
    question_->hide();
    column->addWidget(question_);
    // Hangs on textChanged, which clear() also sends, so the button state is worked out again
    // after addCorrection empties the fields.
    auto updateAdd = [this] { add_->setEnabled(CompanyEditorRules::canAddCorrection(from_->text(), to_->text())); };
    connect(from_, &QLineEdit::textChanged, this, updateAdd);
    connect(to_, &QLineEdit::textChanged, this, updateAdd);
    // The note speaks of the rule as it was tried; typing makes it another.
    connect(from_, &QLineEdit::textEdited, refusal_, &QWidget::hide);
    // textEdited comes from typing only, not from clear(). With textChanged, emptying the fields
    // in addCorrection would at once hide a note or question that the same call had just put up.
    connect(to_, &QLineEdit::textEdited, refusal_, &QWidget::hide);
    connect(from_, &QLineEdit::textEdited, question_, &QWidget::hide);
    connect(to_, &QLineEdit::textEdited, question_, &QWidget::hide);
    // Sets the button's state for the fields as they start out, before either has sent a signal.
    updateAdd();

    column->addWidget(new CompanyTipBox(
        localized("Tipp: Füge häufige Falschschreibungen von Namen hinzu, z. B. „Kathrin, Katrin“ → „Catrin“."), this));

    if (customer)
        connect(customer, &PersistentModel::changed, this, &SpellingCorrectionsEditor::rebuildRows);
    rebuildRows();
}

// Tries the rule in the two fields and shows the outcome. A first try passes no confirmed names;
// if the outcome names some, they are kept in asked_ and shown as a question, and the confirm
// button comes back here with namesConfirmed set.
void SpellingCorrectionsEditor::addCorrection(bool namesConfirmed)
{
    if (!customer_)
        return;
    // Names are handed over only on a confirmed call. Otherwise an empty list of the same type
    // goes in, so names left in asked_ from an earlier try do not count as agreed to.
    const CompanyEditorRules::CorrectionOutcome outcome
        = CompanyEditorRules::addCorrection(*customer_, from_->text(), to_->text(), namesConfirmed ? asked_ : decltype(asked_)());
    // Without an attempt the fields, the note, the question and asked_ all stay as they were.
    if (!outcome.attempted)
        return;
    // Replaced on each attempt, also by an empty list, so that a later yes covers the names of the
    // latest question and not those of an older one.
    asked_ = outcome.namesToConfirm;
    const QString why = CompanyEditorRules::refusalText(outcome);
    refusal_->setText(why);
    // An empty text means there is nothing to refuse, and it also takes down the note of the
    // previous try. The question below works the same way.
    refusal_->setVisible(!why.isEmpty());
    const QString question = CompanyEditorRules::nameQuestion(outcome);
    questionText_->setText(question);
    question_->setVisible(!question.isEmpty());
    if (CompanyEditorRules::emptiesFields(outcome)) {
        from_->clear();
        to_->clear();
    }
}

// Builds the whole list anew from the customer's rules; a missing customer gives an empty list and
// a count of zero.
void SpellingCorrectionsEditor::rebuildRows()
{
    const QList<SpellingCorrection> rules = customer_ ? customer_->spellingCorrections() : QList<SpellingCorrection>();
    count_->setText(L10n::ruleCount(int(rules.size())));
    // If the change came from a row's remove button, that button is still inside its click handler
    // here, and deleting the rows on the spot would destroy it in mid-call.
    KitLayout::hideAndClearLater(rowsLayout_);
    for (const SpellingCorrection& rule : rules) {
        auto* row = new TintedBox([](const QPalette& p) { return Theme::color(Theme::Role::windowBackground, p); }, 8, rows_);
        row->setObjectName(QStringLiteral("ruleRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(10, 6, 10, 6);
        layout->setSpacing(8);
        // One rule can hold several wrong spellings: Kathrin and Katrin appear together as
        // "Kathrin, Katrin" in a single struck-through label.
        auto* wrong = new KitLabel(rule.from.join(QStringLiteral(", ")), row);
        QFont struck = Theme::font(12);
        struck.setStrikeOut(true);
        wrong->setFont(struck);
        wrong->setColorProvider([](const QPalette&) { return Color::briselError(); });
        layout->addWidget(wrong);
        auto* arrow = new SymbolView(QStringLiteral("arrow.right"), 10, row);
        arrow->setColorRole(Theme::Role::secondaryLabel);
        layout->addWidget(arrow);
        auto* right = new KitLabel(rule.to, row);
        right->setFont(Theme::font(12, QFont::Medium));
        right->setColorProvider([](const QPalette&) { return Color::briselSuccess(); });
        layout->addWidget(right);
        layout->addStretch(1);
        auto* remove = new SymbolButton(QStringLiteral("xmark.circle.fill"), 14,
            [](const QPalette& p) { return Theme::color(Theme::Role::secondaryLabel, p); }, row);
        remove->setObjectName(QStringLiteral("removeRuleButton"));
        // The rule is captured by value because the list it comes from ends with this function.
        // Removing by value rather than by row number also keeps the button independent of the
        // row's position.
        connect(remove, &SymbolButton::clicked, this, [this, rule] {
            if (customer_)
                customer_->removeSpellingCorrection(rule);
        });
        layout->addWidget(remove);
        rowsLayout_->addWidget(row);
    }
    // A hidden widget takes no room in the column, so an empty list leaves no doubled spacing
    // between hint and fields.
    rows_->setVisible(!rules.isEmpty());
}
