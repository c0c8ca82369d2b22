#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

class Customer;

// The state of the company chooser embedded wherever companies are attached
// to something. Its rows are the search results (at most eight); the chosen
// chips, the frequent row and the create row are derived values. The
// selection belongs to the embedding screen: every change is handed back
// whole through selectedIDsEdited, and creating a company through
// createCompanyRequested. The model never touches the store.
class CompanySearchPickerModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { IdRole = Qt::UserRole + 1 };

    static constexpr int maxResults = 8;

    explicit CompanySearchPickerModel(QObject* parent = nullptr);

    // ---- the rules ------------------------------------------------------------
    // All companies, most linked meetings first; ties keep the given order.
    static QList<Customer*> rankedByUse(const QList<Customer*>& customers);
    // The ranked companies not chosen, cut to `count` after the filter.
    static QList<Customer*> frequentRow(const QList<Customer*>& snapshot, const QSet<QUuid>& selected, int count);
    // Empty text: every company by name; otherwise the names containing the
    // text as typed (case ignored, diacritics not), in the given order.
    // Chosen companies are dropped before the cut to eight.
    static QList<Customer*> matches(const QList<Customer*>& customers, const QString& searchText, const QSet<QUuid>& selected);
    // The name the create row offers: the trimmed text, when no company
    // (chosen or not) has that name apart from case, diacritics and blanks.
    static std::optional<QString> createRowName(const QList<Customer*>& customers, const QString& searchText);

    // ---- inputs ---------------------------------------------------------------
    const QList<Customer*>& customers() const { return customers_; }
    void setCustomers(const QList<Customer*>& customers);
    const QSet<QUuid>& selectedIDs() const { return selectedIDs_; }
    // From the embedding screen; emits no selectedIDsEdited.
    void setSelectedIDs(const QSet<QUuid>& ids);
    int frequentCount() const { return frequentCount_; }
    void setFrequentCount(int count);

    // ---- view state -------------------------------------------------------------
    const QString& searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    bool searchFocused() const { return searchFocused_; }
    void setSearchFocused(bool focused);
    // The picker comes on screen: the frequent ranking is taken now and kept
    // while it stays there.
    void takeFrequentSnapshot();

    // ---- derived ------------------------------------------------------------------
    bool resultsVisible() const { return searchFocused_ || !searchText_.isEmpty(); }
    QList<Customer*> selectedCustomers() const;
    QList<Customer*> frequentCustomers() const { return frequentRow(frequentSnapshot_, selectedIDs_, frequentCount_); }
    QList<Customer*> results() const { return results_; }
    std::optional<QString> createRow() const;

    // ---- actions ------------------------------------------------------------------
    void pickResult(const QUuid& id);
    void pickFrequent(const QUuid& id);
    void remove(const QUuid& id);
    void pickCreateRow();
    // The clear button and Escape.
    void clearSearch();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

signals:
    // The whole new selection after a change the user made here.
    void selectedIDsEdited(const QSet<QUuid>& ids);
    void createCompanyRequested(const QString& name);
    // Anything shown changed.
    void changed();

private:
    void insertID(const QUuid& id);
    void refresh();

    QList<Customer*> customers_;
    QSet<QUuid> selectedIDs_;
    int frequentCount_ = 4;
    QString searchText_;
    bool searchFocused_ = false;
    QList<Customer*> frequentSnapshot_;
    QList<Customer*> results_;
};
