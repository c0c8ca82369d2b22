#include "app/SidebarSection.h"

#include <array>
#include <utility>

namespace {
const std::array<std::pair<SidebarSection, const char*>, 9> kSections = {{
    {SidebarSection::welcome, "Willkommen"},
    {SidebarSection::library, "Transkripte"},
    {SidebarSection::prompts, "Prompts"},
    {SidebarSection::participants, "Teilnehmer"},
    {SidebarSection::customers, "Unternehmen"},
    {SidebarSection::audioMerge, "Audio zusammenführen"},
    {SidebarSection::transcriptMerge, "Transkripte zusammenführen"},
    {SidebarSection::settings, "Einstellungen"},
    {SidebarSection::workshop, "Workshop"},
}};
}

namespace SidebarSections {
QString rawValue(SidebarSection section)
{
    for (const auto& [s, raw] : kSections)
        if (s == section)
            return QString::fromUtf8(raw);
    return QString();
}

std::optional<SidebarSection> fromRawValue(const QString& raw)
{
    for (const auto& [s, text] : kSections)
        if (raw == QString::fromUtf8(text))
            return s;
    return std::nullopt;
}
}
