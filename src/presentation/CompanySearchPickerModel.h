#pragma once

#include "presentation/SearchPickerListModel.h"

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
class CompanySearchPickerModel : public SearchPickerListModel<Customer> {
    Q_OBJECT
public:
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
    int frequentCount() const { return frequentCount_; }
    void setFrequentCount(int count);

    // ---- view state -------------------------------------------------------------
    // The picker comes on screen: the frequent ranking is taken now and kept
    // while it stays there.
    void takeFrequentSnapshot();

    // ---- derived ------------------------------------------------------------------
    bool resultsVisible() const { return searchFocused() || !searchText().isEmpty(); }
    QList<Customer*> selectedCustomers() const { return chosenAmong(customers_); }
    QList<Customer*> frequentCustomers() const { return frequentRow(frequentSnapshot_, selectedIDs(), frequentCount_); }
    QList<Customer*> results() const { return shownRows(); }
    std::optional<QString> createRow() const;

    // ---- actions ------------------------------------------------------------------
    // A pick from the results or the create row empties the search; the field
    // stays in use (the view keeps the keyboard there for the next search).
    void pickResult(const QUuid& id);
    void pickFrequent(const QUuid& id);
    void remove(const QUuid& id);
    void pickCreateRow();
    // The clear button and Escape: the text goes and the field is left.
    void clearSearch();

signals:
    void createCompanyRequested(const QString& name);

private:
    QList<Customer*> computeRows() const override { return matches(customers_, searchText(), selectedIDs()); }
    QString rowText(const Customer& c) const override;

    QList<Customer*> customers_;
    int frequentCount_ = 4;
    QList<Customer*> frequentSnapshot_;
};
