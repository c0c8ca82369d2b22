#pragma once

#include <QSortFilterProxyModel>

#include <memory>

class Customer;
class CustomerListModel;
class ModelContext;
class Transcription;

// The rows of the detail header's company popover: every stored company in
// name order (case-insensitive, equal names keep the store's order), each
// marked when the meeting belongs to it. A click links or unlinks at once.
class CustomerPickerModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    enum Role {
        NameRole = Qt::UserRole + 100,
        SelectedRole,
        // The key-term count line, empty for a company without key terms.
        KeyTermsRole,
    };

    CustomerPickerModel(std::shared_ptr<Transcription> transcription, ModelContext& context, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    Customer* customerAt(int row) const;
    bool isCustomerSelected(const Customer& customer) const;
    void toggleCustomer(int row);
    void toggleCustomer(Customer& customer);

    // The new-company field.
    bool showNewField() const { return showNewField_; }
    void setShowNewField(bool show);
    QString newName() const { return newName_; }
    void setNewName(const QString& name);
    bool createEnabled() const;
    // Creates a company of the trimmed name (a second one when the name
    // exists), links it and closes the field; nothing for a blank name.
    void createAndSelect();
    void cancelNewField();

    // Nothing to show and the field closed: the empty state.
    bool showsEmptyState() const;

signals:
    void fieldChanged();

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    void announceSelection();

    std::shared_ptr<Transcription> transcription_;
    ModelContext& context_;
    CustomerListModel* source_;
    bool showNewField_ = false;
    QString newName_;
};
