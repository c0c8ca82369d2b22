/*
 * Answers questions about sidebar sections and groups from one constant table, scanned row by row.
 * Row order is the order of the returned section lists, and a section without a row is missing
 * from them.
 */
#include "app/SidebarSection.h"

#include <array>

namespace {
struct SectionRow {
    SidebarSection section;
    const char* raw;
    SidebarGroup group;
};
// The size must match the rows: one too many fails to compile, one too few leaves a zeroed entry
// that reads as a second welcome.
const std::array<SectionRow, 9> kSections = {{
    {SidebarSection::welcome, "Willkommen", SidebarGroup::welcome},
    {SidebarSection::library, "Transkripte", SidebarGroup::library},
    {SidebarSection::prompts, "Prompts", SidebarGroup::tools},
    {SidebarSection::participants, "Teilnehmer", SidebarGroup::library},
    {SidebarSection::customers, "Unternehmen", SidebarGroup::library},
    {SidebarSection::audioMerge, "Audio zusammenführen", SidebarGroup::tools},
    {SidebarSection::transcriptMerge, "Transkripte zusammenführen", SidebarGroup::tools},
    {SidebarSection::settings, "Einstellungen", SidebarGroup::settings},
    {SidebarSection::workshop, "Workshop", SidebarGroup::tools},
}};
}

namespace SidebarSections {
QString rawValue(SidebarSection section)
{
    for (const SectionRow& row : kSections)
        if (row.section == section)
            return QString::fromUtf8(row.raw);
    return QString();
}

// The match is exact and case-sensitive: "Prompts" gives prompts, "prompts" gives nullopt.
std::optional<SidebarSection> fromRawValue(const QString& raw)
{
    for (const SectionRow& row : kSections)
        if (raw == QString::fromUtf8(row.raw))
            return row.section;
    return std::nullopt;
}

QList<SidebarSection> all()
{
    QList<SidebarSection> out;
    for (const SectionRow& row : kSections)
        out.append(row.section);
    return out;
}

SidebarGroup group(SidebarSection section)
{
    for (const SectionRow& row : kSections)
        if (row.section == section)
            return row.group;
    // Reached only by a value without a row.
    return SidebarGroup::welcome;
}
}

namespace SidebarGroups {
QList<SidebarGroup> all()
{
    // Listed by hand because no row carries recording.
    return {SidebarGroup::welcome, SidebarGroup::library, SidebarGroup::recording, SidebarGroup::tools, SidebarGroup::settings};
}

// For tools this gives prompts, audioMerge, transcriptMerge, workshop; for recording, an empty
// list.
QList<SidebarSection> sections(SidebarGroup group)
{
    QList<SidebarSection> out;
    for (const SectionRow& row : kSections)
        if (row.group == group)
            out.append(row.section);
    return out;
}
}
