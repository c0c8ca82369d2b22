/*
 * Reads companies, people and meetings straight from the store's SQLite file and renders them,
 * together with settings already held in the snapshot, as Markdown. readStore() appends to the
 * three lists, so it expects them empty; companies come first because people and meetings find
 * their company names through the lookups built from them. The text is made of three parts, head,
 * store and settings, which text() joins. The settings part takes its counts as an argument and
 * does not touch the lists, so it can be built apart from them.
 */
#include "services/store/DumpSnapshot.h"

#include "core/DurationFormatter.h"
#include "core/FixedDates.h"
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
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <limits>

namespace {
// The columns of the given attributes of e, quoted, after its key.
QString columnsOf(const EntityDescription& e, std::initializer_list<int> attributes)
{
    // With the key at result column 0, the first attribute listed stands at column 1, the second
    // at 2, and so on. The column numbers given to valueOf() below rely on this, so a change to a
    // list's order has to be carried over to them.
    QStringList columns {QStringLiteral("Z_PK")};
    for (const int a : attributes)
        columns << SqliteDatabase::quoteIdentifier(e.attributes[size_t(a)].column());
    return columns.join(QStringLiteral(", "));
}

// column is the position in the SELECT, attribute the index in the entity's description; the two
// are unrelated numbers and both have to name the same field for the value to be read by the right
// description.
QVariant valueOf(const SqliteStatement& st, int column, const EntityDescription& e, int attribute)
{
    return ColumnValues::read(st, column, e.attributes[size_t(attribute)]);
}

// Keeps a missing value apart from an empty text: only an invalid variant becomes nullopt.
std::optional<QString> optionalText(const QVariant& v) { return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt; }

// Steps through every row of a statement; false once it failed or was
// stopped, which leaves the snapshot unfinished.
template <class Row>
bool eachRow(SqliteStatement& st, Row&& row)
{
    // A statement that could not be prepared counts as a failure, not as a table without rows.
    if (!st.isValid())
        return false;
    while (st.step())
        row(st);
    // step() ends the loop both after the last row and on an error, so only failed() tells a whole
    // read from one cut short.
    return !st.failed();
}

// A value as one cell of a Markdown table: a "|" would start a cell of its
// own and a line break end the row. Most cells hold neither and are taken
// as they are.
QString tableCell(const QString& value)
{
    // Besides "\n" and "\r" this takes in U+2028 and U+2029, Unicode's line and paragraph
    // separators.
    const auto special = [](QChar c) { return c == u'|' || c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029); };
    if (std::none_of(value.cbegin(), value.cend(), special))
        return value;
    QString cell;
    // The 16 spare characters only save a reallocation: a "|" adds one character and a line break
    // three. "A|B\r\nC" becomes "A\|B<br>C".
    cell.reserve(value.size() + 16);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (!special(c))
            cell += c;
        else if (c == u'|')
            cell += QLatin1String("\\|");
        else {
            // "\r\n" is one line break.
            if (c == u'\r' && i + 1 < value.size() && value[i + 1] == u'\n')
                ++i;
            cell += QLatin1String("<br>");
        }
    }
    return cell;
}

// "yyyy-MM-dd HH:mm" of the local time. The zone is looked up once for the
// whole dump (text() asks the system's tzset() first): QDateTime looks
// it up anew for each moment, which asked the file system for the zone's
// file once per meeting, most of the time a large library's dump took.
// Moments outside the range every system agrees on go the long way.
QString minuteText(const QDateTime& d)
{
    // An unset date gives an empty cell rather than a made-up moment.
    if (!d.isValid())
        return {};
    const qint64 ms = d.toMSecsSinceEpoch();
    // The limit is the largest signed 32-bit count of seconds, 2147483647, reached in January
    // 2038.
    constexpr qint64 kSystemRangeEndMs = qint64(std::numeric_limits<qint32>::max()) * 1000;
    struct tm local {};
    const time_t secs = time_t(ms / 1000);
    // The test for negative values also covers the division above, which rounds towards zero: -500
    // ms would otherwise count as second 0. A failed localtime_r() takes the same long way.
    if (ms < 0 || ms >= kSystemRangeEndMs || !localtime_r(&secs, &local))
        return FixedDates::format(d.toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm"));
    char text[32];
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 0 print as 2026-01.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
        local.tm_min);
    return QString::fromLatin1(text);
}
}

// Returns nullopt when everything was read, else the reason. After a failure the lists may be
// partly filled, companies above all, as they are appended row by row; such a snapshot must not be
// rendered as a whole dump.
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
    // A statement that was never prepared has no message of its own, so the connection's last
    // error is used. An empty reason is reported as "stopped".
    const auto failed = [&db, &path](const QString& table, const SqliteStatement& st) {
        const QString reason = st.isValid() ? st.errorMessage() : db.lastError();
        // The three values go in with one arg() call, which replaces them in a single pass: a "%1"
        // inside the path or the message stays plain text.
        return QStringLiteral("%1 could not be read whole from %2 (%3)").arg(table, path, reason.isEmpty() ? QStringLiteral("stopped") : reason);
    };

    const EntityDescription& ce = Customer::entityDescription();
    // Two lookups for the same names: links and the employer column hold the row key, while a
    // person's further companies are stored as UUID strings.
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
            // The folder is stored as a URL and shown as a path; a URL that is not a local file
            // gives an empty path.
            const auto folder = optionalText(valueOf(st, 4, ce, Customer::DefaultExportFolder));
            companies.push_back({name, valueOf(st, 3, ce, Customer::CreatedAt).toDateTime(),
                folder ? std::optional<QString>(QUrl(*folder).toLocalFile()) : std::nullopt,
                PersistentModel::storedStrings(valueOf(st, 5, ce, Customer::CustomVocabulary).toByteArray())});
        }))
        return failed(ce.table(), companyRows);
    // Sorted only after both lookups are filled. They hold copies of the names, not positions in
    // this list, so the sort does not disturb them.
    std::stable_sort(companies.begin(), companies.end(),
        [](const Company& a, const Company& b) { return TextRules::localizedStandardCompare(a.name, b.name) < 0; });

    const EntityDescription& pe = StoredParticipant::entityDescription();
    const RelationshipDescription& employer = pe.relationships[size_t(StoredParticipant::CustomerRel)];
    // The full name is carried beside each person just for the sort below, as the table shows only
    // first and last name.
    std::vector<std::pair<QString, Person>> named;
    // The employer's key follows the six attributes, which puts it at result column 7.
    SqliteStatement personRows = db.prepare(QStringLiteral("SELECT %1, %2 FROM %3")
                                                .arg(columnsOf(pe, {StoredParticipant::Name, StoredParticipant::FirstName, StoredParticipant::LastName,
                                                                       StoredParticipant::Email, StoredParticipant::UsageCount,
                                                                       StoredParticipant::AdditionalCustomerIDs}),
                                                    SqliteDatabase::quoteIdentifier(employer.column()), SqliteDatabase::quoteIdentifier(pe.table())));
    if (!eachRow(personRows, [&](const SqliteStatement& st) {
            QStringList further;
            // Ids are resolved in their stored order, and one that matches no company read above
            // is left out, so the cell never shows a bare id.
            for (const QString& id : PersistentModel::storedStrings(valueOf(st, 6, pe, StoredParticipant::AdditionalCustomerIDs).toByteArray()))
                if (const auto company = companyById.constFind(QUuid::fromString(id)); company != companyById.constEnd())
                    further << *company;
            // No employer and an employer key without a company row both show as "-". The values
            // in braces fill the person's fields by position, so their order matters.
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
        // 12 uses come before 3; only equal counts are compared by name. The stable sort leaves
        // people equal in both in the order they were read.
        if (a.second.usageCount != b.second.usageCount)
            return a.second.usageCount > b.second.usageCount;
        return TextRules::localizedStandardCompare(a.first, b.first) < 0;
    });
    people.reserve(named.size());
    for (auto& [name, person] : named)
        people.push_back(std::move(person));

    // A meeting's company is the first of its links, as memory lists them.
    const EntityDescription& te = Transcription::entityDescription();
    // linkSide says which of the link table's two columns holds the meeting's key, and 1 -
    // linkSide is the other one, the company's. With linkSide 1 the query selects columns[1] and
    // then columns[0], so column 0 of the result is the meeting either way.
    const RelationshipDescription& customers = te.relationships[size_t(Transcription::Customers)];
    const LinkTableDescription& link = StoreSchema::shared().linkTables()[size_t(customers.linkTable)];
    QHash<qint64, QString> companyOfMeeting;
    SqliteStatement linkRows = db.prepare(QStringLiteral("SELECT %1, %2 FROM %3")
                                              .arg(SqliteDatabase::quoteIdentifier(link.columns[customers.linkSide]),
                                                  SqliteDatabase::quoteIdentifier(link.columns[1 - customers.linkSide]),
                                                  SqliteDatabase::quoteIdentifier(link.table)));
    // The first link with a known company wins. A link whose company was not read is passed over
    // without an entry, so a later link of the same meeting can still supply the name.
    if (!eachRow(linkRows, [&](const SqliteStatement& st) {
            if (!companyOfMeeting.contains(st.columnInt(0)))
                if (const auto company = companyByPk.constFind(st.columnInt(1)); company != companyByPk.constEnd())
                    companyOfMeeting.insert(st.columnInt(0), *company);
        }))
        return failed(link.table, linkRows);

    // From the covering index where there is one: the meetings' rows hold a
    // transcript each, one head per page.
    std::vector<Meeting> unordered;
    // Pairs of creation time in milliseconds and position in unordered, so that sorting swaps two
    // numbers instead of whole meetings.
    std::vector<std::pair<qint64, size_t>> created;
    // An index covers a query only while it holds every column selected. Adding an attribute here
    // that the index lacks would bring back the reads of the meetings' own rows.
    SqliteStatement meetingRows = db.prepare(QStringLiteral("SELECT %1 FROM %2 %3")
                                                 .arg(columnsOf(te, {Transcription::Title, Transcription::MeetingDate, Transcription::CreatedAt,
                                                                        Transcription::Duration, Transcription::AudioURL, Transcription::StatusRaw}),
                                                     SqliteDatabase::quoteIdentifier(te.table()), ModelContainer::narrowIndexClause(db, te)));
    if (!eachRow(meetingRows, [&](const SqliteStatement& st) {
            const auto audio = optionalText(valueOf(st, 5, te, Transcription::AudioURL));
            // The size is taken before the meeting is appended, so it is the index that meeting is
            // about to get. Swapping this line with the next would make each pair point one too
            // far.
            created.push_back({valueOf(st, 3, te, Transcription::CreatedAt).toDateTime().toMSecsSinceEpoch(), unordered.size()});
            // The status text is turned into a status and back, so the dump shows how the program
            // understands the row, which need not be the stored text itself.
            unordered.push_back({valueOf(st, 1, te, Transcription::Title).toString(), valueOf(st, 2, te, Transcription::MeetingDate).toDateTime(),
                companyOfMeeting.value(st.columnInt(0), QStringLiteral("-")), valueOf(st, 4, te, Transcription::Duration).toDouble(),
                audio ? std::optional<QString>(QUrl(*audio).toLocalFile()) : std::nullopt,
                TranscriptionStatuses::rawValue(Transcription::statusOf(valueOf(st, 6, te, Transcription::StatusRaw).toString()))});
        }))
        return failed(te.table(), meetingRows);
    // Nothing was written; this only ends the read snapshot, once all rows have been copied out.
    db.exec(QStringLiteral("COMMIT"));
    // Newest first, as the library lists them; the order is worked out on
    // the times alone, and each meeting moved once.
    std::sort(created.begin(), created.end(), [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
    meetings.reserve(created.size());
    // Each position occurs once in created, so no meeting is read after it was moved from.
    for (const auto& [at, row] : created)
        meetings.push_back(std::move(unordered[row]));
    return std::nullopt;
}

QString DumpSnapshot::text() const { return headText() + storeText() + settingsText(counts()); }

// Counted from the lists as they stand, so they are 0 until readStore() has filled them.
DumpSnapshot::Counts DumpSnapshot::counts() const { return {companies.size(), people.size(), meetings.size()}; }

QString DumpSnapshot::headText() const
{
    // localtime_r() need not read the zone settings itself, so each part that prints dates calls
    // tzset() first. That lets the parts be built separately and in any order.
    tzset();
    return QStringLiteral("# Halvora - Database Dump\n**Erstellt:** ") + minuteText(now) + QStringLiteral("\n**Version:** 2.0\n\n---\n");
}

QString DumpSnapshot::storeText() const
{
    // What the zone is now, once, for every date below (minuteText).
    tzset();
    // Shortens paths under the home folder: with home "/home/u", "/home/u/Export" becomes
    // "~/Export". The text is taken by value, so the snapshot keeps the full path. An empty home
    // is left alone, since replacing an empty string would put a "~" between all characters.
    const auto abbreviate = [this](QString text) { return home.isEmpty() ? text : text.replace(home, QStringLiteral("~")); };
    QString out = QStringLiteral("## Unternehmen (%1)\n\n").arg(companies.size());
    for (const auto& c : companies) {
        out += QStringLiteral("### ") + c.name + QLatin1Char('\n');
        out += QStringLiteral("- **Erstellt:** ") + minuteText(c.createdAt) + QLatin1Char('\n');
        if (c.exportFolder)
            out += QStringLiteral("- **Export-Ordner:** ") + abbreviate(*c.exportFolder) + QLatin1Char('\n');
        if (c.terms.isEmpty()) {
            out += QStringLiteral("- **Schlüsselbegriffe:** _keine_\n");
        } else {
            // arg() is applied to the literal alone and the terms are joined on afterwards, so a
            // "%1" in a term is not taken for a placeholder. The two leading spaces keep the
            // fenced block inside its list item.
            out += QStringLiteral("- **Schlüsselbegriffe (%1):**\n  ```\n  ").arg(c.terms.size()) + c.terms.join(QStringLiteral(", "))
                + QStringLiteral("\n  ```\n");
        }
        out += QLatin1Char('\n');
    }
    if (companies.empty())
        out += QStringLiteral("_Keine Unternehmen vorhanden_\n\n");

    // The rows are appended piece by piece into room made for all of them:
    // a row built apart first, and the text grown row by row, cost a large
    // library's dump more than reading it.
    const auto cells = [&out](std::initializer_list<QString> values) {
        // Writes "| value " for each cell and leaves the closing "|" and line break to the caller.
        // Nothing is escaped here: free text has to pass through tableCell() first.
        for (const QString& v : values) {
            out += QLatin1String("| ");
            out += v;
            out += QLatin1Char(' ');
        }
    };
    out += QStringLiteral("## Teilnehmer (%1)\n\n").arg(people.size());
    if (people.empty()) {
        out += QStringLiteral("_Keine Teilnehmer vorhanden_\n\n");
    } else {
        // The six headings and the six values given to cells() below must stay in the same order
        // and number.
        out += QStringLiteral("| Vorname | Nachname | E-Mail | Hauptunternehmen | Weitere Unternehmen | Nutzung |\n"
                              "|---------|----------|--------|------------------|---------------------|----------|\n");
        // 80 characters a row is only an estimate; longer rows make the string grow as usual.
        out.reserve(out.size() + qsizetype(people.size()) * 80);
        for (const auto& p : people) {
            cells({tableCell(p.firstName), tableCell(p.lastName), tableCell(p.email), tableCell(p.company), tableCell(p.further),
                QString::number(p.usageCount) + QLatin1Char('x')});
            out += QLatin1String("|\n");
        }
        out += QLatin1Char('\n');
    }

    out += QStringLiteral("## Transkriptionen (%1)\n\n").arg(meetings.size());
    if (meetings.empty()) {
        out += QStringLiteral("_Keine Transkriptionen vorhanden_\n\n");
    } else {
        out += QStringLiteral("| Titel | Datum | Unternehmen | Dauer | Audio-Pfad | Status |\n"
                              "|-------|-------|-------------|-------|------------|--------|\n");
        // Title, company, path and status are measured, and 40 is allowed for the rest of a row:
        // lengths 20, 10, 1 (the "-" of a missing path) and 9 make 80. Escapes may lengthen a cell
        // and "~" shorten one, so the sum is a close guess, not a bound.
        qsizetype room = 0;
        for (const auto& t : meetings)
            room += t.title.size() + t.company.size() + (t.audioPath ? t.audioPath->size() : 1) + t.status.size() + 40;
        out.reserve(out.size() + room + 1024);
        for (const auto& t : meetings) {
            // The home folder is replaced before escaping, while the path still has its plain
            // form; a "|" in it would otherwise already be "\|" and no longer match.
            cells({tableCell(t.title), minuteText(t.meetingDate), tableCell(t.company), DurationFormatter::hms(t.duration),
                t.audioPath ? tableCell(abbreviate(*t.audioPath)) : QStringLiteral("-"), t.status});
            out += QLatin1String("|\n");
        }
        out += QLatin1Char('\n');
    }
    return out;
}

QString DumpSnapshot::settingsText(const Counts& counts) const
{
    QString out = QStringLiteral("## Einstellungen\n\n| Einstellung | Wert |\n|-------------|------|\n");
    // The keys are written as the snapshot holds them, apart from table escaping. Whoever fills
    // these fields has to put in the shortened form, as DebugExportService::maskedKey() gives it.
    out += QStringLiteral("| AssemblyAI API-Key | ") + tableCell(assemblyKey) + QStringLiteral(" |\n");
    out += QStringLiteral("| OpenAI API-Key | ") + tableCell(openaiKey) + QStringLiteral(" |\n");
    out += QStringLiteral("| Standard-Sprache | ") + tableCell(language) + QStringLiteral(" |\n");
    out += QStringLiteral("| Standard-Speicherort | ") + tableCell(recordingFolder) + QStringLiteral(" |\n");
    out += QStringLiteral("| Obsidian Vault | ") + tableCell(vault) + QStringLiteral(" |\n");
    // The parentheses are needed because + binds more tightly than ?:.
    out += QStringLiteral("| Debug-Modus | ") + (debugEnabled ? QStringLiteral("✅ Aktiviert") : QStringLiteral("❌ Deaktiviert"))
        + QStringLiteral(" |\n");
    out += QStringLiteral("| Onboarding abgeschlossen | ") + (onboardingCompleted ? QStringLiteral("✅") : QStringLiteral("❌"))
        + QStringLiteral(" |\n\n");

    // The database's location is appended after the counts are filled in. Inside the template, an
    // escape such as "%20" in a URL could be taken for a placeholder.
    out += QStringLiteral("---\n\n## Statistiken\n- **Unternehmen:** %1\n- **Teilnehmer:** %2\n- **Transkriptionen:** %3\n- **Datenbank:** ")
               .arg(counts.companies)
               .arg(counts.people)
               .arg(counts.meetings)
        + databaseURL;
    return out;
}
