/*
 * Lets the user enter a new person and writes that person to the ModelContext when saved. Text
 * changes in the two name fields and the company name field run updateState(), which enables or
 * disables the Speichern and Erstellen buttons. A company typed in here goes into the context at
 * once through createAndSelectCustomer(), before there is a person to link it to, and is
 * remembered as pending. When the sheet ends, done() or the destructor calls
 * dropPendingCustomer(), which takes the pending company out again unless saveParticipant() has
 * set savedSuccessfully_ first.
 */
#include "views/mainwindow/participants/AddParticipantSheet.h"

#include "core/TextRules.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "platform/persistence/ModelContext.h"
#include "services/store/DemoModeService.h"
#include "views/shared/KitPalette.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselSheetHeader.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/Theme.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Blanks: the space separators and the tab; line breaks stay.
QString trimBlanks(const QString& s)
{
    // Separator_Space covers the plain space and the no-break space, for example, but not line
    // breaks, which QString::trimmed() would strip as well.
    auto blank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    int b = 0, e = int(s.size());
    // Two indexes close in on the text: a tab, a space, "Ann" and a space make 6 characters, so b
    // stops at 2, e at 5, and mid(2, 3) gives "Ann". For blanks alone b runs up to e, the second
    // loop does nothing and the result is empty. Blanks between words stay.
    while (b < e && blank(s[b]))
        ++b;
    while (e > b && blank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

QGroupBox* section(const QString& title, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    return box;
}
}

AddParticipantSheet::AddParticipantSheet(ModelContext& context, bool isDemoMode, Customer* preselectedCustomer, QWidget* parent)
    : BriselSheet(parent)
    , context_(context)
    , demo_(isDemoMode)
    , selected_(preselectedCustomer)
{
    setFixedSize(400, 500);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new BriselSheetHeader(localized("Neuer Teilnehmer"), dismissAction(), {}, this));
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    layout->addWidget(line);

    auto* form = new QVBoxLayout;
    form->setContentsMargins(16, 12, 16, 12);
    form->setSpacing(10);

    auto* names = section(localized("Name"), this);
    auto* namesLayout = new QFormLayout(names);
    firstName_ = new QLineEdit(names);
    firstName_->setObjectName(QStringLiteral("firstNameField"));
    firstName_->setPlaceholderText(localized("Vorname"));
    namesLayout->addRow(localized("Vorname"), firstName_);
    lastName_ = new QLineEdit(names);
    lastName_->setObjectName(QStringLiteral("lastNameField"));
    lastName_->setPlaceholderText(localized("Nachname"));
    namesLayout->addRow(localized("Nachname"), lastName_);
    form->addWidget(names);

    auto* details = section(localized("Details"), this);
    auto* detailsLayout = new QFormLayout(details);
    email_ = new QLineEdit(details);
    email_->setObjectName(QStringLiteral("emailField"));
    email_->setPlaceholderText(localized("E-Mail"));
    detailsLayout->addRow(localized("E-Mail"), email_);
    role_ = new QLineEdit(details);
    role_->setObjectName(QStringLiteral("roleField"));
    role_->setPlaceholderText(localized("Rolle"));
    detailsLayout->addRow(localized("Rolle"), role_);
    form->addWidget(details);

    auto* company = section(localized("Unternehmen"), this);
    auto* companyLayout = new QVBoxLayout(company);
    auto* pickerRow = new QFormLayout;
    customer_ = new QComboBox(company);
    customer_->setObjectName(QStringLiteral("customerPicker"));
    pickerRow->addRow(localized("Unternehmen"), customer_);
    companyLayout->addLayout(pickerRow);
    newCustomerButton_ = new QPushButton(localized("+ Neues Unternehmen anlegen"), company);
    newCustomerButton_->setObjectName(QStringLiteral("newCustomerButton"));
    newCustomerButton_->setFlat(true);
    newCustomerButton_->setCursor(Qt::PointingHandCursor);
    newCustomerButton_->setFont(Theme::font(12));
    KitPalette::follow(*newCustomerButton_, [this] {
        newCustomerButton_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; text-align: left; }")
                .arg(Color::briselPrimary(this).name()));
    });
    companyLayout->addWidget(newCustomerButton_);
    newCustomerBox_ = new QWidget(company);
    auto* newBox = new QVBoxLayout(newCustomerBox_);
    newBox->setContentsMargins(0, 0, 0, 0);
    newBox->setSpacing(8);
    newCustomerName_ = new QLineEdit(newCustomerBox_);
    newCustomerName_->setObjectName(QStringLiteral("newCustomerNameField"));
    newCustomerName_->setPlaceholderText(localized("Unternehmensname"));
    newBox->addWidget(newCustomerName_);
    auto* newButtons = new QHBoxLayout;
    create_ = new BriselButton(localized("Erstellen"), QString(), BriselButton::ButtonStyle::primary, false,
        [this] { createAndSelectCustomer(); }, newCustomerBox_);
    create_->setObjectName(QStringLiteral("createCustomerButton"));
    newButtons->addWidget(create_);
    auto* cancel = new BriselButton(localized("Abbrechen"), QString(), BriselButton::ButtonStyle::secondary, false,
        [this] { closeNewCustomerBox(); }, newCustomerBox_);
    cancel->setObjectName(QStringLiteral("cancelCustomerButton"));
    newButtons->addWidget(cancel);
    newButtons->addStretch(1);
    newBox->addLayout(newButtons);
    newCustomerBox_->hide();
    companyLayout->addWidget(newCustomerBox_);
    form->addWidget(company);
    form->addStretch(1);
    layout->addLayout(form, 1);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 0, 16, 16);
    footer->addStretch(1);
    save_ = new BriselButton(localized("Speichern"), QString(), BriselButton::ButtonStyle::primary, false,
        [this] { saveParticipant(); }, this);
    save_->setObjectName(QStringLiteral("saveParticipantButton"));
    footer->addWidget(save_);
    layout->addLayout(footer);

    connect(newCustomerButton_, &QPushButton::clicked, this, [this] {
        newCustomerButton_->hide();
        newCustomerBox_->show();
        newCustomerName_->setFocus();
    });
    // activated fires only for a choice by the user, so the clear() and setCurrentIndex() in
    // reloadCustomers() leave selected_ alone. Row 0 is the entry for no company and carries no
    // id, hence the test for index <= 0.
    connect(customer_, &QComboBox::activated, this, [this](int index) {
        selected_ = index <= 0 ? nullptr : context_.find<Customer>(customer_->itemData(index).toUuid()).get();
    });
    // Escape in the new company's box closes that box, not the sheet with
    // the person typed into it.
    for (QWidget* part : {static_cast<QWidget*>(newCustomerName_), static_cast<QWidget*>(create_), static_cast<QWidget*>(cancel)})
        part->installEventFilter(this);
    for (QLineEdit* field : {firstName_, lastName_, newCustomerName_})
        connect(field, &QLineEdit::textChanged, this, &AddParticipantSheet::updateState);
    reloadCustomers();
    updateState();
}

AddParticipantSheet::~AddParticipantSheet()
{
    dropPendingCustomer();
}

void AddParticipantSheet::closeNewCustomerBox()
{
    // Read before hide(), as hiding the box takes the focus away from the widget inside it. The
    // keyboard moves to the button only if it was in the box, so focus elsewhere is left alone.
    const bool hadKeyboard = newCustomerBox_->isAncestorOf(QApplication::focusWidget());
    newCustomerName_->clear();
    newCustomerBox_->hide();
    newCustomerButton_->show();
    if (hadKeyboard)
        newCustomerButton_->setFocus(Qt::OtherFocusReason);
}

// Qt sends a ShortcutOverride before the KeyPress. Accepting the first makes Qt deliver the Escape
// as a plain key instead of running a shortcut; the second then closes the box. With the box
// hidden the events go on to the base class, so the next Escape is the sheet's.
bool AddParticipantSheet::eventFilter(QObject* watched, QEvent* event)
{
    // Claimed before the sheet's own Escape shortcut sees it.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) && newCustomerBox_->isVisible()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            key->accept();
            if (event->type() == QEvent::KeyPress)
                closeNewCustomerBox();
            return true;
        }
    }
    return BriselSheet::eventFilter(watched, event);
}

// One name is enough: "Ann" with an empty last name may be saved, two empty fields may not.
// updateState() and saveParticipant() share this rule, so button and action agree.
bool AddParticipantSheet::canSave(const QString& firstName, const QString& lastName)
{
    return !firstName.isEmpty() || !lastName.isEmpty();
}

void AddParticipantSheet::reloadCustomers()
{
    customer_->clear();
    customer_->addItem(localized("Keines"));
    // Stays 0, the entry for no company, unless selected_ turns up in the list. If it is the
    // second company, count() is 3 once its row is added, so current becomes 2.
    int current = 0;
    const auto all = context_.fetch<Customer>({}, [](const Customer& a, const Customer& b) {
        return TextRules::localizedStandardCompare(a.name(), b.name()) < 0;
    });
    for (const auto& c : all) {
        // The row's data is the real id even where demo mode shows another name; the activated
        // handler finds the company by it.
        customer_->addItem(demo_ ? DemoModeService::companyName(c->id()) : c->name(), c->id());
        if (selected_ && selected_->id() == c->id())
            current = customer_->count() - 1;
    }
    customer_->setCurrentIndex(current);
}

void AddParticipantSheet::updateState()
{
    const bool ok = canSave(firstName_->text(), lastName_->text());
    save_->setEnabled(ok);
    create_->setEnabled(!trimBlanks(newCustomerName_->text()).isEmpty());
}

void AddParticipantSheet::createAndSelectCustomer()
{
    const QString name = trimBlanks(newCustomerName_->text());
    if (name.isEmpty())
        return;
    auto company = Customer::create(name);
    context_.insert(company);
    // Both are needed: the pending mark decides about the removal later and stays when the user
    // picks another company, while selected_ is what reloadCustomers() looks for to set the
    // picker, so it has to be set before that call.
    pendingNewCustomer_ = company.get();
    selected_ = company.get();
    const bool hadKeyboard = newCustomerBox_->isAncestorOf(QApplication::focusWidget());
    newCustomerName_->clear();
    newCustomerBox_->hide();
    newCustomerButton_->show();
    reloadCustomers();
    // On to the picker that now shows the new company.
    if (hadKeyboard)
        customer_->setFocus(Qt::OtherFocusReason);
}

void AddParticipantSheet::saveParticipant()
{
    if (!canSave(firstName_->text(), lastName_->text()))
        return;
    // Set before dismiss(), because closing leads to dropPendingCustomer(), which would otherwise
    // remove the company the person was just linked to.
    savedSuccessfully_ = true;
    // An empty e-mail or role is stored as no value, not as an empty string.
    auto optional = [](const QString& s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); };
    auto person = StoredParticipant::create(trimBlanks(firstName_->text()), trimBlanks(lastName_->text()),
        optional(email_->text()), optional(role_->text()), selected_.data());
    context_.insert(person);
    dismiss();
}

void AddParticipantSheet::done(int result)
{
    dropPendingCustomer();
    BriselSheet::done(result);
}

// Reached from done() and again from the destructor, which covers a sheet deleted without done();
// cleanedUp_ lets only the first call act. The QPointer is null if the company object is already
// gone, and then nothing is removed.
void AddParticipantSheet::dropPendingCustomer()
{
    if (cleanedUp_)
        return;
    cleanedUp_ = true;
    if (!savedSuccessfully_ && pendingNewCustomer_)
        context_.remove(pendingNewCustomer_.data());
}
