/*
 * Sorts people into company groups and renders those groups as a YAML block or as plain lines.
 * Grouping keeps the order in which companies are first seen, drops repeated names within a group
 * and puts the people without a company last. Both renderers take the finished groups in that
 * order.
 */
#include "services/export/ExportCompanyGrouper.h"

#include <QHash>

namespace ExportCompanyGrouper {

QList<ExportCompanyGroup> group(const QStringList& transcriptCompanies, const QList<Attendee>& attendees)
{
    // The hash has no order of its own, so this list keeps the sequence of companies.
    QStringList order;
    QHash<QString, QStringList> members;
    QStringList withoutCompany;
    for (const QString& c : transcriptCompanies) {
        if (!c.isEmpty() && !order.contains(c))
            order << c;
    }
    for (const Attendee& a : attendees) {
        if (a.company && !a.company->isEmpty()) {
            if (!order.contains(*a.company))
                order << *a.company;
            QStringList& list = members[*a.company];
            if (!list.contains(a.name))
                list << a.name;
        } else if (!withoutCompany.contains(a.name)) {
            withoutCompany << a.name;
        }
    }
    QList<ExportCompanyGroup> out;
    // A company without people has no entry in the hash; value() then gives an empty list and the
    // group is still written.
    for (const QString& c : order)
        out.append({c, members.value(c)});
    if (!withoutCompany.isEmpty())
        out.append({QString(), withoutCompany});
    return out;
}

QString yamlBlock(const QList<ExportCompanyGroup>& groups, const std::function<QString(const QString&)>& escape)
{
    if (groups.isEmpty())
        return QString();
    // Each piece begins with a line break and none ends with one, so the block can be appended
    // directly behind a preceding front matter line.
    QString out = QStringLiteral("\ncustomers:");
    for (const ExportCompanyGroup& g : groups) {
        out += QStringLiteral("\n  - company: \"") + escape(g.company) + QLatin1Char('"');
        if (g.participants.isEmpty()) {
            // An explicit empty list, because a bare "participants:" would read as null in YAML.
            out += QStringLiteral("\n    participants: []");
            continue;
        }
        out += QStringLiteral("\n    participants:");
        for (const QString& p : g.participants)
            out += QStringLiteral("\n      - \"") + escape(p) + QLatin1Char('"');
    }
    return out;
}

QStringList plainTextLines(const QList<ExportCompanyGroup>& groups, const QString& noCompanyLabel)
{
    QStringList lines;
    for (const ExportCompanyGroup& g : groups) {
        const QString company = g.company.isEmpty() ? noCompanyLabel : g.company;
        lines << (g.participants.isEmpty() ? company + QLatin1Char(':') : company + QStringLiteral(": ") + g.participants.join(QStringLiteral(", ")));
    }
    return lines;
}
}
