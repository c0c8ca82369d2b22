/*
 * Fetches the account's transactions from the cloud and serves them to a Qt view as sorted,
 * formatted cells. A load needs an access token first; the reply then replaces all rows, each
 * paired with a date parsed once, and sorts them before the view sees them. Cell text is formatted
 * on demand from the stored transaction, while the parsed date serves sorting alone. A load or a
 * header click ends in stateChanged, the cue to read the loading, error and sort getters again.
 * Constructing the model requests nothing.
 */
#include "presentation/account/TransactionHistoryModel.h"

#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "services/cloud/CloudAPIService.h"
#include "services/cloud/CloudAuthService.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

std::optional<QDateTime> TransactionHistoryModel::parseCreatedAt(const QString& iso)
{
    // The ISO reader alone would also take a bare date or a time without a zone.
    static const QRegularExpression internetDateTime(QStringLiteral(
        "^\\d{4}-\\d{2}-\\d{2}[Tt]\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?([Zz]|[+-]\\d{2}:\\d{2})$"));
    if (!internetDateTime.match(iso).hasMatch())
        return std::nullopt;
    // Upper-casing turns the lower-case t and z that the pattern admits into the standard's T and
    // Z.
    const QDateTime parsed = QDateTime::fromString(iso.toUpper(), Qt::ISODateWithMs);
    // The pattern checks shape only: 2024-02-30T10:00:00Z matches it but names no real day, and is
    // turned away here.
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

// Stands in as a sort key for unreadable dates, so such rows come last when newest is first and
// first when oldest is first.
QDateTime TransactionHistoryModel::distantPast() { return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC); }

QString TransactionHistoryModel::formatDate(const QString& iso)
{
    const auto parsed = parseCreatedAt(iso);
    if (!parsed)
        return iso;
    return L10n::abbreviatedDateTime(*parsed);
}

// Known types match in any letter case. Others keep their text with the first letter of each
// space-separated word raised: "monthly bonus" becomes "Monthly Bonus", but "gift_card" becomes
// "Gift_card".
QString TransactionHistoryModel::typeDisplayName(const QString& type)
{
    const QString lower = type.toLower();
    if (lower == QLatin1String("topup") || lower == QLatin1String("credit"))
        return localized("Aufladung");
    if (lower == QLatin1String("debit") || lower == QLatin1String("transcription"))
        return localized("Transkription");
    if (lower == QLatin1String("refund"))
        return localized("Rückerstattung");
    QString out = type;
    bool wordStart = true;
    for (QChar& c : out) {
        if (c.isSpace()) {
            wordStart = true;
            continue;
        }
        if (wordStart)
            c = c.toUpper();
        wordStart = false;
    }
    return out;
}

QString TransactionHistoryModel::formatAmount(qint64 cents)
{
    const QString text = L10n::euros(cents);
    // Zero counts as a credit and gets the plus; a minus can only come from the formatted number
    // itself.
    return cents >= 0 ? QStringLiteral("+") + text + QStringLiteral(" €") : text + QStringLiteral(" €");
}

TransactionHistoryModel::TransactionHistoryModel(CloudAuthService* auth, CloudAPIService* api, QObject* parent)
    : QAbstractTableModel(parent)
    , auth_(auth ? auth : &CloudAuthService::shared())
    , api_(api ? api : &CloudAPIService::shared())
{
}

void TransactionHistoryModel::loadTransactions()
{
    const CloudResult<QString> token = auth_->getAccessToken();
    if (!token.ok()) {
        errorMessage_ = localized("Nicht angemeldet");
        isLoading_ = false;
        emit stateChanged();
        return;
    }
    // Bound to this model: a list closed before the reply drops the call.
    api_->getTransactions(token.value(), limit, this, [this](CloudResult<QList<CloudTransaction>> r) {
        // A failed reply leaves the rows already held in place.
        if (!r.ok()) {
            errorMessage_ = r.error().description();
            isLoading_ = false;
            emit stateChanged();
            return;
        }
        beginResetModel();
        rows_.clear();
        for (const CloudTransaction& tx : r.value())
            rows_.append(Row{tx, parseCreatedAt(tx.createdAt).value_or(distantPast())});
        // Uses the stored column and direction, so a sort the user chose survives a new load.
        applySort();
        endResetModel();
        isLoading_ = false;
        emit stateChanged();
    });
}

// A table has no child rows, so a valid parent must yield 0.
int TransactionHistoryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int TransactionHistoryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant TransactionHistoryModel::data(const QModelIndex& index, int role) const
{
    // Also rejects indexes out of range or from another model, which keeps the row lookup below
    // within bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Row& row = rows_.at(index.row());
    // Answered before the column is looked at, so every cell of a row gives the same answer.
    if (role == negativeRole)
        return row.tx.amountCents < 0;
    if (role == Qt::TextAlignmentRole)
        return index.column() == amountColumn ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                              : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    // Formats the original string, not the sort key, so the placeholder date is never displayed.
    case dateColumn: return formatDate(row.tx.createdAt);
    // A description that came empty stays empty.
    case descriptionColumn: return row.tx.description ? *row.tx.description : typeDisplayName(row.tx.type);
    case amountColumn: return formatAmount(row.tx.amountCents);
    }
    return {};
}

QVariant TransactionHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers go to the base class, which numbers them from 1.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case dateColumn: return localized("Datum");
    case descriptionColumn: return localized("Beschreibung");
    case amountColumn: return localized("Betrag");
    }
    return {};
}

void TransactionHistoryModel::sort(int column, Qt::SortOrder order)
{
    // A click on the description column changes nothing and emits nothing.
    if (!isSortable(column))
        return;
    beginResetModel();
    sortColumn_ = column;
    sortOrder_ = order;
    applySort();
    endResetModel();
    emit stateChanged();
}

// Reorders rows_ without telling views, so callers must wrap it in a model reset.
void TransactionHistoryModel::applySort()
{
    const bool ascending = sortOrder_ == Qt::AscendingOrder;
    const int column = sortColumn_;
    // Descending swaps the operands instead of reversing the result, so ties keep their earlier
    // order both ways: 500, -150, 500 becomes 500, 500, -150 with the first 500 still ahead.
    std::stable_sort(rows_.begin(), rows_.end(), [ascending, column](const Row& a, const Row& b) {
        if (column == amountColumn)
            return ascending ? a.tx.amountCents < b.tx.amountCents : b.tx.amountCents < a.tx.amountCents;
        return ascending ? a.createdAtDate < b.createdAtDate : b.createdAtDate < a.createdAtDate;
    });
}
