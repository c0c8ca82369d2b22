#pragma once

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

namespace SidebarSections {
QString rawValue(SidebarSection section);
std::optional<SidebarSection> fromRawValue(const QString& raw);
}
