#pragma once

#include "services/cloud/CloudAccountModels.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class CloudAPIService;
class CloudAuthService;

// The account's recent credit movements as a three-column table (date,
// description, amount), loaded once per showing of the list, newest first
// until the user sorts by a column header. Backend texts are shown verbatim.
class TransactionHistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { dateColumn, descriptionColumn, amountColumn, columnCount_ };
    enum Role { negativeRole = Qt::UserRole + 1 };
    // How many movements one load asks for.
    static constexpr int limit = 50;

    struct Row {
        CloudTransaction tx;
        // From tx.createdAt; the distant past when it does not parse.
        QDateTime createdAtDate;
    };

    // A full internet date-time (with or without fractional seconds, always
    // with a zone); anything else, a bare date included, is none.
    static std::optional<QDateTime> parseCreatedAt(const QString& iso);
    static QDateTime distantPast();
    // The time in the current locale's date and time; unparsable text as it came.
    static QString formatDate(const QString& iso);
    static QString typeDisplayName(const QString& type);
    // "+1.234,56 €", "-1,50 €" in German.
    static QString formatAmount(qint64 cents);
    // Only the date and the amount sort.
    static bool isSortable(int column) { return column == dateColumn || column == amountColumn; }

    // The shared holder and client when null.
    explicit TransactionHistoryModel(CloudAuthService* auth = nullptr, CloudAPIService* api = nullptr,
        QObject* parent = nullptr);

    bool isLoading() const { return isLoading_; }
    std::optional<QString> errorMessage() const { return errorMessage_; }
    bool isEmpty() const { return rows_.isEmpty(); }
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }

    void loadTransactions();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    void stateChanged();

private:
    void applySort();

    CloudAuthService* auth_;
    CloudAPIService* api_;
    QList<Row> rows_;
    bool isLoading_ = true;
    std::optional<QString> errorMessage_;
    int sortColumn_ = dateColumn;
    Qt::SortOrder sortOrder_ = Qt::DescendingOrder;
};
