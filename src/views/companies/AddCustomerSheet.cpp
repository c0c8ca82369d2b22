/*
 * Shows a one-field form and passes the typed name to the create callback. The save button and the
 * Return key both end in saveCustomer(), which closes the sheet only when the callback reports
 * success. The same name rule decides there and in the button's enabled state, so the two can't
 * disagree.
 */
#include "views/companies/AddCustomerSheet.h"

#include "localization/LocalizationService.h"
#include "presentation/companies/CustomerDirectoryRules.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselSheetHeader.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

AddCustomerSheet::AddCustomerSheet(std::function<bool(const QString&)> create, QWidget* parent)
    : BriselSheet(parent)
    , create_(std::move(create))
{
    setObjectName(QStringLiteral("addCustomerSheet"));
    setFixedSize(400, 220);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new BriselSheetHeader(localized("Neues Unternehmen"), dismissAction(), {}, this));
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    layout->addWidget(line);

    auto* form = new QVBoxLayout;
    form->setContentsMargins(16, 12, 16, 12);
    auto* details = new QGroupBox(localized("Details"), this);
    auto* fields = new QFormLayout(details);
    name_ = new QLineEdit(details);
    name_->setObjectName(QStringLiteral("customerNameField"));
    fields->addRow(localized("Name"), name_);
    form->addWidget(details);
    form->addStretch(1);
    layout->addLayout(form, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 0, 16, 16);
    buttons->addStretch(1);
    save_ = new BriselButton(localized("Speichern"), QString(), BriselButton::ButtonStyle::primary, false,
        [this] { saveCustomer(); }, this);
    save_->setObjectName(QStringLiteral("saveCustomerButton"));
    buttons->addWidget(save_);
    layout->addLayout(buttons);

    // Return in the field is the sheet's default action.
    connect(name_, &QLineEdit::returnPressed, this, &AddCustomerSheet::saveCustomer);
    // An empty field sends no textChanged at the start, so this is also called once by hand to set
    // the button's first state.
    auto update = [this] { save_->setEnabled(CustomerDirectoryRules::canSaveName(name_->text())); };
    connect(name_, &QLineEdit::textChanged, this, update);
    update();
    name_->setFocus();
}

void AddCustomerSheet::saveCustomer()
{
    // Return gets here without passing the button, so its disabled state does not help and the
    // name is checked again.
    if (!CustomerDirectoryRules::canSaveName(name_->text()))
        return;
    // A missing callback or a false answer leaves the sheet open with the typed name.
    if (create_ && create_(name_->text()))
        dismiss();
}
