#include "services/store/DumpSnapshot.h"

#include "core/TextRules.h"
#include "models/Customer.h"
#include "models/StoreSchema.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/persistence/ColumnValues.h"
#include "platform/persistence/ModelContainer.h"
#include "platform/persistence/PersistentModel.h"
#include "platform/persistence/SqliteDatabase.h"

#include <QHash>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <initializer_list>

namespace {
// The columns of the given attributes of e, quoted, after its key.
QString columnsOf(const EntityDescription& e, std::initializer_list<int> attributes)
{
    QStringList columns {QStringLiteral("Z_PK")};
    for (const int a : attributes)
        columns << SqliteDatabase::quoteIdentifier(e.attributes[size_t(a)].column());
    return columns.join(QStringLiteral(", "));
}

QVariant valueOf(const SqliteStatement& st, int column, const EntityDescription& e, int attribute)
{
    return ColumnValues::read(st, column, e.attributes[size_t(attribute)]);
}

std::optional<QString> optionalText(const QVariant& v) { return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt; }

// Steps through every row of a statement; false once it failed or was
// stopped, which leaves the snapshot unfinished.
template <class Row>
bool eachRow(SqliteStatement& st, Row&& row)
{
    if (!st.isValid())
        return false;
    while (st.step())
        row(st);
    return !st.failed();
}
}

std::optional<QString> DumpSnapshot::readStore(const QString& path, const std::atomic_bool* stop)
{
    SqliteDatabase db;
    if (!db.open(path, SqliteDatabase::Mode::ReadOnly))
        return QStringLiteral("the store file %1 could not be opened: %2").arg(path, db.lastError());
    db.stopWhen(stop);
    // One snapshot of the file for all three lists: a meeting's company is
    // the one the same moment knew.
    if (!db.exec(QStringLiteral("BEGIN")))
        return QStringLiteral("reading %1 could not begin: %2").arg(path, db.lastError());
    const auto failed = [&db, &path](const QString& table, const SqliteStatement& st) {
        const QString reason = st.isValid() ? st.errorMessage() : db.lastError();
        return QStringLiteral("%1 could not be read whole from %2 (%3)").arg(table, path, reason.isEmpty() ? QStringLiteral("stopped") : reason);
    };

    const EntityDescription& ce = Customer::entityDescription();
    QHash<qint64, QString> companyByPk;
    QHash<QUuid, QString> companyById;
    SqliteStatement companyRows = db.prepare(QStringLiteral("SELECT %1 FROM %2")
                                                 .arg(columnsOf(ce, {Customer::Id, Customer::Name, Customer::CreatedAt, Customer::DefaultExportFolder,
                                                                        Customer::CustomVocabulary}),
                                                     SqliteDatabase::quoteIdentifier(ce.table())));
    if (!eachRow(companyRows, [&](const SqliteStatement& st) {
            const QString name = valueOf(st, 2, ce, Customer::Name).toString();
            companyByPk.insert(st.columnInt(0), name);
            companyById.insert(valueOf(st, 1, ce, Customer::Id).toUuid(), name);
            const auto folder = optionalText(valueOf(st, 4, ce, Customer::DefaultExportFolder));
            companies.push_back({name, valueOf(st, 3, ce, Customer::CreatedAt).toDateTime(),
                folder ? std::optional<QString>(QUrl(*folder).toLocalFile()) : std::nullopt,
                PersistentModel::storedStrings(valueOf(st, 5, ce, Customer::CustomVocabulary).toByteArray())});
        }))
        return failed(ce.table(), companyRows);
    std::stable_sort(companies.begin(), companies.end(),
        [](const Company& a, const Company& b) { return TextRules::localizedStandardCompare(a.name, b.name) < 0; });

    const EntityDescription& pe = StoredParticipant::entityDescription();
    const RelationshipDescription& employer = pe.relationships[size_t(StoredParticipant::CustomerRel)];
    std::vector<std::pair<QString, Person>> named;
    SqliteStatement personRows = db.prepare(QStringLiteral("SELECT %1, %2 FROM %3")
                                                .arg(columnsOf(pe, {StoredParticipant::Name, StoredParticipant::FirstName, StoredParticipant::LastName,
                                                                       StoredParticipant::Email, StoredParticipant::UsageCount,
                                                                       StoredParticipant::AdditionalCustomerIDs}),
                                                    SqliteDatabase::quoteIdentifier(employer.column()), SqliteDatabase::quoteIdentifier(pe.table())));
    if (!eachRow(personRows, [&](const SqliteStatement& st) {
            QStringList further;
            for (const QString& id : PersistentModel::storedStrings(valueOf(st, 6, pe, StoredParticipant::AdditionalCustomerIDs).toByteArray()))
                if (const auto company = companyById.constFind(QUuid::fromString(id)); company != companyById.constEnd())
                    further << *company;
            named.push_back({valueOf(st, 1, pe, StoredParticipant::Name).toString(),
                {valueOf(st, 2, pe, StoredParticipant::FirstName).toString(), valueOf(st, 3, pe, StoredParticipant::LastName).toString(),
                    optionalText(valueOf(st, 4, pe, StoredParticipant::Email)).value_or(QStringLiteral("-")),
                    st.isNull(7) ? QStringLiteral("-") : companyByPk.value(st.columnInt(7), QStringLiteral("-")),
                    further.isEmpty() ? QStringLiteral("-") : further.join(QStringLiteral(", ")),
                    valueOf(st, 5, pe, StoredParticipant::UsageCount).toLongLong()}});
        }))
        return failed(pe.table(), personRows);
    // Most used first, then by name, as the people's list.
    std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
        if (a.second.usageCount != b.second.usageCount)
            return a.second.usageCount > b.second.usageCount;
        return TextRules::localizedStandardCompare(a.first, b.first) < 0;
    });
    people.reserve(named.size());
    for (auto& [name, person] : named)
        people.push_back(std::move(person));

    // A meeting's company is the first of its links, as memory lists them.
    const EntityDescription& te = Transcription::entityDescription();
    const RelationshipDescription& customers = te.relationships[size_t(Transcription::Customers)];
    const LinkTableDescription& link = StoreSchema::shared().linkTables()[size_t(customers.linkTable)];
    QHash<qint64, QString> companyOfMeeting;
    SqliteStatement linkRows = db.prepare(QStringLiteral("SELECT %1, %2 FROM %3")
                                              .arg(SqliteDatabase::quoteIdentifier(link.columns[customers.linkSide]),
                                                  SqliteDatabase::quoteIdentifier(link.columns[1 - customers.linkSide]),
                                                  SqliteDatabase::quoteIdentifier(link.table)));
    if (!eachRow(linkRows, [&](const SqliteStatement& st) {
            if (!companyOfMeeting.contains(st.columnInt(0)))
                if (const auto company = companyByPk.constFind(st.columnInt(1)); company != companyByPk.constEnd())
                    companyOfMeeting.insert(st.columnInt(0), *company);
        }))
        return failed(link.table, linkRows);

    // From the covering index where there is one: the meetings' rows hold a
    // transcript each, one head per page.
    std::vector<std::pair<qint64, Meeting>> dated;
    SqliteStatement meetingRows = db.prepare(QStringLiteral("SELECT %1 FROM %2 %3")
                                                 .arg(columnsOf(te, {Transcription::Title, Transcription::MeetingDate, Transcription::CreatedAt,
                                                                        Transcription::Duration, Transcription::AudioURL, Transcription::StatusRaw}),
                                                     SqliteDatabase::quoteIdentifier(te.table()), ModelContainer::narrowIndexClause(db, te)));
    if (!eachRow(meetingRows, [&](const SqliteStatement& st) {
            const auto audio = optionalText(valueOf(st, 5, te, Transcription::AudioURL));
            dated.push_back({valueOf(st, 3, te, Transcription::CreatedAt).toDateTime().toMSecsSinceEpoch(),
                {valueOf(st, 1, te, Transcription::Title).toString(), valueOf(st, 2, te, Transcription::MeetingDate).toDateTime(),
                    companyOfMeeting.value(st.columnInt(0), QStringLiteral("-")), valueOf(st, 4, te, Transcription::Duration).toDouble(),
                    audio ? std::optional<QString>(QUrl(*audio).toLocalFile()) : std::nullopt,
                    TranscriptionStatuses::rawValue(Transcription::statusOf(valueOf(st, 6, te, Transcription::StatusRaw).toString()))}});
        }))
        return failed(te.table(), meetingRows);
    db.exec(QStringLiteral("COMMIT"));
    // Newest first, as the library lists them.
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    meetings.reserve(dated.size());
    for (auto& [created, meeting] : dated)
        meetings.push_back(std::move(meeting));
    return std::nullopt;
}
