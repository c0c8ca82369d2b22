#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Adds one accepted profile suggestion to a person's Markdown profile: a new
// bullet at the top of the "## " section it names, else of "## Notizen",
// which is created at the end when the profile has none.
namespace ProfileMarkdownMerger {
QString merge(const QString& existingMarkdown, const QString& addContent, const std::optional<QString>& sectionHint);
// The first line that, without surrounding spaces and tabs, is "## <title>".
std::optional<int> findSectionIndex(const QStringList& lines, const QString& title);
}
