#pragma once

#include "views/shared/BriselSheet.h"

#include <functional>

class BriselButton;
class QLineEdit;

// Creates a company from a typed name. There is no cancel button: the
// header's close button leaves without saving.
class AddCustomerSheet : public BriselSheet {
    Q_OBJECT
public:
    // `create` makes the company from the typed name and answers whether it did.
    explicit AddCustomerSheet(std::function<bool(const QString&)> create, QWidget* parent = nullptr);

    void saveCustomer();

private:
    std::function<bool(const QString&)> create_;
    QLineEdit* name_;
    BriselButton* save_;
};
