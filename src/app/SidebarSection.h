#pragma once

#include <QList>
#include <QString>

#include <optional>

// The main window's sections; the raw value is the German title and also the
// identifier.
enum class SidebarSection {
    welcome,
    library,
    prompts,
    participants,
    customers,
    audioMerge,
    transcriptMerge,
    settings,
    workshop,
};

// The groups that order the sidebar; `recording` holds no section (the
// sidebar shows its recording and import commands there).
enum class SidebarGroup {
    welcome,
    library,
    recording,
    tools,
    settings,
};

namespace SidebarSections {
QString rawValue(SidebarSection section);
std::optional<SidebarSection> fromRawValue(const QString& raw);
// Every section in declaration order.
QList<SidebarSection> all();
SidebarGroup group(SidebarSection section);
}

namespace SidebarGroups {
QList<SidebarGroup> all();
// The group's sections in the order of SidebarSections::all().
QList<SidebarSection> sections(SidebarGroup group);
}
