#pragma once

#include "views/shared/BriselSheet.h"

#include <QPointer>

class BriselButton;
class Customer;
class ModelContext;
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

// Creates one person from first and last name, e-mail, role and an optional
// main company; a company made here is removed again unless the person is
// saved.
class AddParticipantSheet : public BriselSheet {
    Q_OBJECT
public:
    AddParticipantSheet(ModelContext& context, bool isDemoMode, Customer* preselectedCustomer, QWidget* parent = nullptr);
    ~AddParticipantSheet() override;

    static bool canSave(const QString& firstName, const QString& lastName);

    void createAndSelectCustomer();
    void saveParticipant();

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reloadCustomers();
    void closeNewCustomerBox();
    void updateState();
    void dropPendingCustomer();

    ModelContext& context_;
    bool demo_;
    QLineEdit* firstName_;
    QLineEdit* lastName_;
    QLineEdit* email_;
    QLineEdit* role_;
    QComboBox* customer_;
    QPushButton* newCustomerButton_;
    QWidget* newCustomerBox_;
    QLineEdit* newCustomerName_;
    BriselButton* create_;
    BriselButton* save_;
    QPointer<Customer> selected_;
    QPointer<Customer> pendingNewCustomer_;
    bool savedSuccessfully_ = false;
    bool cleanedUp_ = false;
};
