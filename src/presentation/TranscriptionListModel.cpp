/*
 * Copies stored Transcription records into plain value rows and answers views from those copies.
 * The constructor starts the gathering and listens for customer changes; the base class's row
 * hooks then add, drop or re-read entries of rows_. Those entries must stay in step, index by
 * index, with the objects behind objectAt, since transcriptionAt and rowAt are asked with the same
 * row number. read is the one place where a record becomes a row, so a new shown field starts
 * there and in Row.
 */
#include "presentation/TranscriptionListModel.h"

#include "models/Customer.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContext.h"

TranscriptionListModel::TranscriptionListModel(ModelContext& context, QObject* parent)
    : EntityListModel(context, Transcription::entityDescription().index, parent)
{
    // A large library's meetings may still wait to be read, and their rows
    // take a while to gather: neither holds the window.
    populateInSteps();
    // A renamed company shows in the rows of its meetings.
    connect(&context.events<Customer>(), &EntityEvents::objectChanged, this, [this](PersistentModel* o) {
        // Meetings still to be read show nothing yet, and come with the name they have then.
        if (this->context().waitsToRead(Transcription::entityDescription().index))
            return;
        // The cast holds because this signal comes from the Customer events. One customer may
        // touch several rows, so each linked meeting is refreshed on its own.
        for (Transcription* t : static_cast<Customer*>(o)->transcriptions())
            refresh(t);
    });
}

TranscriptionListModel::Row TranscriptionListModel::read(const Transcription& t)
{
    Row r;
    r.id = t.id();
    r.title = t.title();
    // Kept as integer milliseconds, so comparing and sorting rows needs no date arithmetic; data()
    // turns them back into UTC dates.
    r.meetingDate = t.meetingDate().toMSecsSinceEpoch();
    r.createdAt = t.createdAt().toMSecsSinceEpoch();
    r.duration = t.duration();
    r.statusRaw = t.statusRaw();
    r.status = t.status();
    const QList<Customer*> customers = t.customers();
    r.companyName = customers.isEmpty() ? QString(QLatin1String("")) : customers.first()->name();
    r.companyIds.reserve(customers.size());
    for (const Customer* c : customers)
        r.companyIds.append(c->id());
    r.processedAt = t.processedAt();
    return r;
}

Transcription* TranscriptionListModel::transcriptionAt(int row) const { return static_cast<Transcription*>(objectAt(row)); }

void TranscriptionListModel::rowInserted(PersistentModel* object) { rows_.push_back(read(*static_cast<Transcription*>(object))); }

void TranscriptionListModel::rowRemoved(int row) { rows_.erase(rows_.begin() + row); }

bool TranscriptionListModel::rowRefreshed(int row)
{
    // Row's defaulted comparison covers its fields one by one, so a field added to Row counts as a
    // visible change without touching this method.
    Row fresh = read(*transcriptionAt(row));
    if (fresh == rows_[size_t(row)])
        return false;
    rows_[size_t(row)] = std::move(fresh);
    return true;
}

QVariant TranscriptionListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& r = rows_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return r.title;
    case IdRole:
        return r.id;
    case MeetingDateRole:
        return QDateTime::fromMSecsSinceEpoch(r.meetingDate, Qt::UTC);
    case CreatedAtRole:
        return QDateTime::fromMSecsSinceEpoch(r.createdAt, Qt::UTC);
    case DurationRole:
        return r.duration;
    case StatusRawRole:
        return r.statusRaw;
    case StatusRole:
        return int(r.status);
    case CompanyNameRole:
        return r.companyName;
    case CompanyCountRole:
        return int(r.companyIds.size());
    case CompanyIdsRole:
        return QVariant::fromValue(r.companyIds);
    case ProcessedAtRole:
        return r.processedAt ? QVariant(*r.processedAt) : QVariant();
    case TranscriptionRole:
        // Unlike the other roles, this one hands out the record itself instead of the row's copy.
        return QVariant::fromValue(transcriptionAt(index.row()));
    default:
        return {};
    }
}

QHash<int, QByteArray> TranscriptionListModel::roleNames() const
{
    // Starts from Qt's own names so the standard roles stay usable; the custom ones begin above
    // Qt::UserRole and replace none of them.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(QHash<int, QByteArray>{{TitleRole, "title"}, {IdRole, "id"}, {MeetingDateRole, "meetingDate"}, {CreatedAtRole, "createdAt"},
        {DurationRole, "duration"}, {StatusRawRole, "statusRaw"}, {StatusRole, "status"}, {CompanyNameRole, "companyName"},
        {CompanyCountRole, "companyCount"}, {CompanyIdsRole, "companyIds"}, {ProcessedAtRole, "processedAt"},
        {TranscriptionRole, "transcription"}});
    return names;
}
