#pragma once

#include <QSortFilterProxyModel>
#include <QUuid>

#include <functional>
#include <optional>

class Customer;
class CustomerListModel;
class ModelContext;

// The state of the companies section: every stored company sorted by name
// and narrowed by the search, whether the detail column shows, which company
// is selected and what a deletion would remove. The rows follow the store one
// change at a time through the companies list model underneath.
class CustomerDirectoryModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    enum Role {
        // The counts line under the name.
        CountsRole = Qt::UserRole + 100,
    };

    explicit CustomerDirectoryModel(ModelContext& context, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // How many companies the store holds, whatever the search.
    int totalCount() const;
    // The companies the list shows, in list order.
    QList<Customer*> filteredCustomers() const;
    Customer* customerAt(int row) const;
    int rowOf(const QUuid& id) const;

    const QString& searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    bool showDetail() const { return showDetail_; }
    void setShowDetail(bool shown);
    bool isDemoMode() const { return isDemoMode_; }
    void setDemoMode(bool on);
    Customer* selectedCustomer() const;
    void setSelectedCustomer(const QUuid& id);

    struct PendingDelete {
        QString title;
        QString message;
        std::function<void()> perform;
    };
    // Positions in filteredCustomers(), fixed now; nothing for no company.
    std::optional<PendingDelete> deleteRequest(const QList<int>& positions);

    // The add sheet's create: false (and nothing made) for a blank name.
    bool createCustomer(const QString& typedName);

signals:
    void stateChanged();
    void selectionChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    ModelContext& context_;
    CustomerListModel* source_;
    QString searchText_;
    bool showDetail_ = true;
    bool isDemoMode_ = false;
    QUuid selectedId_;
};
