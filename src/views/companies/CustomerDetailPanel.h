#pragma once

#include "models/Customer.h"

#include <QPointer>
#include <QWidget>

class AppState;
class KitLabel;
class ModelContext;
class QVBoxLayout;

// One company on one scrolling page: the editable name and its facts, the
// key-term, spelling-rule, context and export-folder editors, its people and
// its meetings, which open in the main window.
class CustomerDetailPanel : public QWidget {
    Q_OBJECT
public:
    CustomerDetailPanel(Customer* customer, AppState& state, ModelContext& context, QWidget* parent = nullptr);

    Customer* customer() const { return customer_; }
    bool isDemoMode() const { return demo_; }

private:
    void rebuildHeader();

    QPointer<Customer> customer_;
    AppState& state_;
    ModelContext& context_;
    bool demo_;
    QVBoxLayout* headerSlot_;
    QWidget* header_ = nullptr;
    QWidget* peopleEmpty_ = nullptr;
    KitLabel* transcriptsEmpty_ = nullptr;
};
