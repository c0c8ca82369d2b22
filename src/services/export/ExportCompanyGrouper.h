#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One company of a note's header with the exported people who belong to it;
// the company "" holds the people without one.
struct ExportCompanyGroup {
    QString company;
    QStringList participants;
    bool operator==(const ExportCompanyGroup&) const = default;
};

// Groups the exported people by their primary company: the meeting's
// companies first (also when nobody of theirs spoke), then further companies
// of people in their order, then the people without company.
namespace ExportCompanyGrouper {
struct Attendee {
    QString name;
    std::optional<QString> company;
};

QList<ExportCompanyGroup> group(const QStringList& transcriptCompanies, const QList<Attendee>& attendees);
// The front matter's "customers:" block, "" without groups.
QString yamlBlock(const QList<ExportCompanyGroup>& groups, const std::function<QString(const QString&)>& escape);
// "Company: A, B" per group ("Company:" alone without names).
QStringList plainTextLines(const QList<ExportCompanyGroup>& groups, const QString& noCompanyLabel);
}
