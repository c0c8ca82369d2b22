#include "views/shared/CompanySearchPicker.h"

#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "presentation/CompanySearchPickerModel.h"
#include "views/shared/Color.h"
#include "views/shared/CreateRowButton.h"
#include "views/shared/FlowLayout.h"
#include "views/shared/KitLabel.h"
#include "views/shared/KitLayout.h"
#include "views/shared/PickerKeyboard.h"
#include "views/shared/PickerRowDelegate.h"
#include "views/shared/SearchField.h"
#include "views/shared/SearchPickerField.h"
#include "views/shared/SelectedChip.h"
#include "views/shared/SuggestionChip.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QVBoxLayout>

CompanySearchPicker::CompanySearchPicker(int frequentCount, QWidget* parent)
    : QWidget(parent)
    , model_(new CompanySearchPickerModel(this))
{
    setObjectName(QStringLiteral("CompanySearchPicker"));
    model_->setFrequentCount(frequentCount);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* title = new KitLabel(localized("Unternehmen"), this);
    title->setFont(Theme::font(13, QFont::DemiBold));
    title->setColorRole(Theme::Role::secondaryLabel);
    column->addLayout(KitLayout::iconLabelRow(QStringLiteral("building.2"), 13, title));

    chips_ = new QWidget(this);
    chips_->setObjectName(QStringLiteral("selectedCompanies"));
    new FlowLayout(8, chips_);
    chips_->layout()->setContentsMargins(0, 0, 0, 0);
    chips_->hide(); // until something is chosen: no empty row with its spacing
    column->addWidget(chips_);

    search_ = new SearchPickerField(localized("Firma suchen…"), QStringLiteral("companySearchField"),
        QStringLiteral("companySearchClear"), this);
    field_ = search_->field();
    column->addWidget(search_);

    // In the column, in place of the frequent row, not floating over the form:
    // a box over the fields below hid the next field and its label, and took
    // the clicks meant for it.
    results_ = new QWidget(this);
    results_->setObjectName(QStringLiteral("companyResults"));
    auto* resultsLayout = new QVBoxLayout(results_);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    resultsLayout->setSpacing(4);
    caption_ = new KitLabel(localized("Suchergebnisse"), results_);
    caption_->setFont(Theme::font(11));
    caption_->setColorRole(Theme::Role::secondaryLabel);
    list_ = PickerRowDelegate::makeList(model_, results_);
    list_->setObjectName(QStringLiteral("companyResultList"));
    create_ = new CreateRowButton(QStringLiteral("building.2"), localized("als neues Unternehmen anlegen"), 8, results_);
    create_->setObjectName(QStringLiteral("companyCreateRow"));
    resultsLayout->addWidget(caption_);
    resultsLayout->addWidget(list_);
    resultsLayout->addWidget(create_);
    column->addWidget(results_);

    frequent_ = new QWidget(this);
    frequent_->setObjectName(QStringLiteral("frequentCompanies"));
    auto* frequentLayout = new QHBoxLayout(frequent_);
    frequentLayout->setContentsMargins(0, 0, 0, 0);
    frequentLayout->setSpacing(6);
    auto* often = new KitLabel(localized("Häufig:"), frequent_);
    often->setFont(Theme::font(11));
    often->setColorRole(Theme::Role::secondaryLabel);
    frequentChips_ = new QWidget(frequent_);
    new FlowLayout(6, frequentChips_);
    frequentChips_->layout()->setContentsMargins(0, 0, 0, 0);
    frequentLayout->addWidget(often, 0, Qt::AlignTop);
    frequentLayout->addWidget(frequentChips_, 1);
    often->setContentsMargins(0, 4, 0, 0);
    column->addWidget(frequent_);

    keyboard_ = new PickerKeyboard(field_, list_, create_, this);
    // The results come and go with the field's focus: Tab leaves the field
    // for the next one, never into them (the arrows reach them).
    list_->setFocusPolicy(Qt::NoFocus);
    create_->setFocusPolicy(Qt::NoFocus);
    // Backspace in the empty field takes back the last chosen company, as in
    // any field of chips.
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::textEdited, model_, &CompanySearchPickerModel::setSearchText);
    connect(keyboard_, &PickerKeyboard::inUseChanged, model_, &CompanySearchPickerModel::setSearchFocused);
    const auto endSearch = [this] {
        model_->clearSearch();
        keyboard_->dropFocus();
    };
    connect(field_, &SearchField::escaped, this, endSearch);
    connect(keyboard_, &PickerKeyboard::escaped, this, endSearch);
    connect(search_->clearButton(), &QAbstractButton::clicked, this, endSearch);
    // After any pick the field keeps the keyboard, empty, ready for the next
    // search: the focus never drops to the form, where Return would mean
    // something else.
    connect(keyboard_, &PickerKeyboard::rowChosen, this, [this](const QModelIndex& index) {
        const QUuid id = index.data(CompanySearchPickerModel::IdRole).toUuid();
        keyboard_->focusField();
        model_->pickResult(id);
    });
    connect(create_, &QAbstractButton::clicked, this, [this] {
        keyboard_->focusField();
        model_->pickCreateRow();
    });
    connect(model_, &CompanySearchPickerModel::changed, this, &CompanySearchPicker::refresh);
    refresh();
}

void CompanySearchPicker::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        model_->takeFrequentSnapshot();
    }
}

bool CompanySearchPicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Backspace && key->modifiers() == Qt::NoModifier && field_->text().isEmpty()) {
            const QList<Customer*> chosen = model_->selectedCustomers();
            if (!chosen.isEmpty())
                model_->remove(chosen.last()->id());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CompanySearchPicker::refresh()
{
    search_->showText(model_->searchText());
    rebuildChips();

    const bool resultsVisible = model_->resultsVisible();
    const int rows = model_->rowCount();
    const std::optional<QString> createRow = model_->createRow();
    caption_->setVisible(rows > 0);
    list_->setVisible(rows > 0);
    list_->setFixedHeight(rows * PickerRowDelegate::rowHeight + 2);
    create_->setVisible(createRow.has_value());
    if (createRow)
        create_->setName(*createRow);
    results_->setVisible(resultsVisible && (rows > 0 || createRow));

    rebuildFrequent();
    frequent_->setVisible(!resultsVisible && !shownFrequent_.isEmpty());
}

void CompanySearchPicker::rebuildChips()
{
    const QList<Customer*> chosen = model_->selectedCustomers();
    QList<QUuid> ids;
    for (Customer* c : chosen)
        ids.append(c->id());
    if (ids == shownChips_ && chips_->layout()->count() == ids.size())
        return;
    shownChips_ = ids;
    KitLayout::clearLater(chips_->layout());
    for (Customer* c : chosen) {
        auto* chip = new SelectedChip(c->name(), QString(), chips_);
        const QUuid id = c->id();
        connect(chip, &SelectedChip::removeClicked, this, [this, chip, id] {
            // Removed by keyboard, the chip goes with the focus: the field takes it.
            if (chip->removeButton()->hasFocus())
                keyboard_->focusField();
            model_->remove(id);
        });
        chips_->layout()->addWidget(chip);
        chip->takeTabPlaceBefore(field_);
    }
    chips_->setVisible(!chosen.isEmpty());
}

void CompanySearchPicker::rebuildFrequent()
{
    const QList<Customer*> frequent = model_->frequentCustomers();
    QList<QUuid> ids;
    for (Customer* c : frequent)
        ids.append(c->id());
    if (ids == shownFrequent_ && frequentChips_->layout()->count() == ids.size())
        return;
    shownFrequent_ = ids;
    KitLayout::clearLater(frequentChips_->layout());
    // Made after the form around the picker, a chip would come last in the
    // Tab order, after the form's own buttons. The row hides while the field
    // is in use, so Tab from the field would pass it by: the chips come just
    // before the field, after the chosen ones.
    for (Customer* c : frequent) {
        auto* chip = new SuggestionChip(c->name(), frequentChips_);
        chip->setObjectName(QStringLiteral("frequentCompany"));
        const QUuid id = c->id();
        connect(chip, &QAbstractButton::clicked, this, [this, id] {
            keyboard_->focusField();
            model_->pickFrequent(id);
        });
        frequentChips_->layout()->addWidget(chip);
        // Qt places a widget only after one that takes the focus at all.
        QWidget* before = field_->previousInFocusChain();
        while (before != field_ && before->focusPolicy() == Qt::NoFocus)
            before = before->previousInFocusChain();
        if (before != field_ && before != chip)
            QWidget::setTabOrder(before, chip);
    }
}
