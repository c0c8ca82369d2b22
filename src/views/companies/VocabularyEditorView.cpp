/*
 * Shows a company's key terms as chips and changes them by typing, by removing a chip or by
 * importing a file. Adding and importing go through CompanyEditorRules, while removal calls the
 * customer directly. None of these paths touches the chips: the customer's changed signal runs
 * rebuildChips, which reads the vocabulary again. The customer sits in a QPointer and is tested
 * before each use.
 */
#include "views/companies/VocabularyEditorView.h"

#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "presentation/companies/CompanyEditorRules.h"
#include "views/companies/CompanyTipBox.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselSectionHeader.h"
#include "views/shared/Color.h"
#include "views/shared/FileDialogs.h"
#include "views/shared/PlainMessageBox.h"
#include "views/shared/ScreenPlacement.h"
#include "views/shared/FlowLayout.h"
#include "views/shared/KitLabel.h"
#include "views/shared/KitLayout.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/Theme.h"
#include "views/shared/TintedBox.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

VocabularyEditorView::VocabularyEditorView(Customer* customer, QWidget* parent)
    : QWidget(parent)
    , customer_(customer)
{
    setObjectName(QStringLiteral("vocabularyEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->addWidget(new BriselSectionHeader(localized("Schlüsselbegriffe"), QStringLiteral("text.book.closed"), this));
    header->addStretch(1);
    count_ = new KitLabel(QString(), this);
    count_->setObjectName(QStringLiteral("termCount"));
    count_->setFont(Theme::font(11));
    count_->setColorRole(Theme::Role::secondaryLabel);
    count_->setContentsMargins(0, 0, 8, 0);
    header->addWidget(count_);
    column->addLayout(header);

    auto* hint = new KitLabel(localized("Diese Begriffe werden bei der Transkription priorisiert (AssemblyAI Key Terms)."), this);
    hint->setFont(Theme::font(12));
    hint->setColorRole(Theme::Role::secondaryLabel);
    hint->setWordWrap(true);
    column->addWidget(hint);

    chips_ = new QWidget(this);
    chips_->setObjectName(QStringLiteral("termChips"));
    // Given chips_ as parent, the layout installs itself on that widget and is owned by it;
    // rebuildChips fetches it back from there.
    new FlowLayout(8, chips_);
    column->addWidget(chips_);

    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(8);
    newTerm_ = new QLineEdit(this);
    newTerm_->setObjectName(QStringLiteral("newTermField"));
    newTerm_->setPlaceholderText(localized("Neuer Begriff"));
    newTerm_->setMinimumWidth(160);
    addRow->addWidget(newTerm_, 1);
    add_ = new BriselButton(localized("Hinzufügen"), QString(), BriselButton::ButtonStyle::secondary, false,
        [this] { addTerm(); }, this);
    add_->setObjectName(QStringLiteral("addTermButton"));
    addRow->addWidget(add_);
    column->addLayout(addRow);
    // The import on a line of its own: beside the field it squeezed the
    // field and both buttons in the company panel.
    auto* importRow = new QHBoxLayout;
    auto* import = new BriselButton(localized("CSV importieren"), QStringLiteral("square.and.arrow.down"),
        BriselButton::ButtonStyle::secondary, false, [this] { importCSV(); }, this);
    import->setObjectName(QStringLiteral("importCSVButton"));
    import->setToolTip(localized("Importiere Begriffe aus einer CSV-Datei (komma-getrennt oder eine Zeile pro Begriff)"));
    importRow->addWidget(import);
    importRow->addStretch(1);
    column->addLayout(importRow);
    // Return calls addTerm even while the button is disabled, so addTerm can be reached with a
    // blank field and leaves the decision to CompanyEditorRules.
    connect(newTerm_, &QLineEdit::returnPressed, this, &VocabularyEditorView::addTerm);
    // A field holding only blanks counts as empty and keeps the button disabled.
    auto updateAdd = [this] { add_->setEnabled(!CompanyEditorRules::trimmedBlanks(newTerm_->text()).isEmpty()); };
    connect(newTerm_, &QLineEdit::textChanged, this, updateAdd);
    updateAdd();

    column->addWidget(new CompanyTipBox(
        localized("Tipp: Füge Namen, Marken und Fachbegriffe hinzu, die oft falsch erkannt werden."), this));

    if (customer)
        connect(customer, &PersistentModel::changed, this, &VocabularyEditorView::rebuildChips);
    // Fills the chips and the count once by hand, since the signal reports later changes only.
    rebuildChips();
}

// Clears the field only when the rules report success; otherwise the typed text stays for the user
// to correct.
void VocabularyEditorView::addTerm()
{
    if (customer_ && CompanyEditorRules::addTerm(*customer_, newTerm_->text()))
        newTerm_->clear();
}

// Lets the user pick one file, passes it to CompanyEditorRules and reports the result in a message
// box. Cancelling ends without a message.
void VocabularyEditorView::importCSV()
{
    QFileDialog dialog(this, localized("Wähle eine CSV-Datei mit Schlüsselbegriffen"), FileDialogs::startFolder(QString()));
    dialog.setObjectName(QStringLiteral("keyTermImportDialog"));
    ScreenPlacement::fitOnScreen(&dialog, this);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Qt reads the patterns from the brackets, so they are appended outside the translated text,
    // where a translation cannot alter them.
    dialog.setNameFilters({localized("CSV- oder Textdateien") + QStringLiteral(" (*.csv *.txt)")});
    dialog.setLabelText(QFileDialog::Accept, localized("Importieren"));
    // The customer can be deleted while exec() runs its own event loop, so it is tested after the
    // dialog and before being dereferenced below.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty() || !customer_)
        return;
    // ExistingFile mode allows a single selection, so the first entry is the whole choice.
    const CompanyEditorRules::ImportResult result = CompanyEditorRules::importFile(*customer_, dialog.selectedFiles().front());
    // The result is a variant: ImportAdded gets the information icon, and any other alternative is
    // shown as a warning. Title and message are derived from the same result.
    PlainMessageBox box(std::holds_alternative<CompanyEditorRules::ImportAdded>(result) ? QMessageBox::Information
                                                                                     : QMessageBox::Warning,
        CompanyEditorRules::importTitle(result), CompanyEditorRules::importMessage(result), QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("importResultAlert"));
    // The box was created with NoButton, so this is the button that closes it.
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

// Replaces all chips with one per stored term and updates the count; without a customer both come
// out empty.
void VocabularyEditorView::rebuildChips()
{
    const QStringList terms = customer_ ? customer_->customVocabulary() : QStringList();
    count_->setText(L10n::termCount(int(terms.size())));
    // The cast is unchecked and relies on the constructor having put a FlowLayout on chips_.
    // Changing the layout type there means changing it here too.
    auto* flow = static_cast<FlowLayout*>(chips_->layout());
    // A chip's remove button may be the cause of this rebuild and still be handling its click, so
    // the old chips must outlive this call.
    KitLayout::hideAndClearLater(flow);
    for (const QString& term : terms) {
        auto* chip = new TintedBox([](const QPalette& p) { return Theme::withOpacity(Color::briselPrimary(p), 0.1); }, 16, chips_);
        chip->setObjectName(QStringLiteral("termChip"));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(10, 6, 10, 6);
        row->setSpacing(4);
        auto* text = new KitLabel(term, chip);
        text->setFont(Theme::font(13));
        text->setColorProvider([](const QPalette& p) { return Color::briselPrimary(p); });
        row->addWidget(text);
        auto* remove = new SymbolButton(QStringLiteral("xmark"), 10, [](const QPalette& p) { return Color::briselPrimary(p); }, chip);
        remove->setObjectName(QStringLiteral("removeTermButton"));
        // Captured by value: the loop's reference ends with this function, but the click comes
        // later.
        connect(remove, &SymbolButton::clicked, this, [this, term] {
            if (customer_)
                customer_->removeFromVocabulary(term);
        });
        row->addWidget(remove);
        flow->addWidget(chip);
    }
    // Hidden when empty, so the column does not reserve spacing for a container without chips.
    chips_->setVisible(!terms.isEmpty());
}
