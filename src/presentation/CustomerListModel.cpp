/*
 * Fills a list with the stored companies through EntityListModel and answers a view's questions
 * about a row by role. The constructor loads the rows first and then listens for the end of the
 * deferred reads. Until that signal comes, a row whose meetings are still being read gives no
 * count and says so through a role of its own.
 */
#include "presentation/CustomerListModel.h"

#include "models/Customer.h"
#include "platform/persistence/ModelContext.h"

CustomerListModel::CustomerListModel(ModelContext& context, QObject* parent)
    : EntityListModel(context, Customer::entityDescription().index, parent)
{
    populate();
    // The counts said "being read" until now.
    connect(&context, &ModelContext::waitingRowsRead, this, [this] {
        // An empty list has no last row: rowCount() - 1 would be -1. With 3 rows the signal spans
        // rows 0 to 2.
        if (rowCount() > 0)
            emit dataChanged(index(0), index(rowCount() - 1), {TranscriptionCountRole, TranscriptionsReadingRole});
    });
}

// The cast is unchecked and rests on the constructor having handed Customer's entity index to the
// base.
Customer* CustomerListModel::customerAt(int row) const { return static_cast<Customer*>(objectAt(row)); }

QVariant CustomerListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Customer* c = customerAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return c->name();
    case IdRole:
        return c->id();
    case ParticipantCountRole:
        return int(c->participants().size());
    case TranscriptionCountRole:
        // Nothing where a failed read left the list short: no count it did not read.
        if (c->isRelationshipUnreadable(Customer::Transcriptions) || c->isRelationshipWaiting(Customer::Transcriptions))
            return {};
        return int(c->transcriptions().size());
    case TranscriptionsReadingRole:
        return c->isRelationshipWaiting(Customer::Transcriptions);
    case CustomerRole:
        return QVariant::fromValue(customerAt(index.row()));
    case TermCountRole:
        return int(c->customVocabulary().size());
    default:
        return {};
    }
}

QHash<int, QByteArray> CustomerListModel::roleNames() const
{
    // Starting from Qt's standard names keeps the display role reachable by name.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(QHash<int, QByteArray>{{NameRole, "name"}, {IdRole, "id"}, {ParticipantCountRole, "participantCount"},
        {TranscriptionCountRole, "transcriptionCount"}, {CustomerRole, "customer"}, {TermCountRole, "termCount"},
        {TranscriptionsReadingRole, "transcriptionsReading"}});
    return names;
}
