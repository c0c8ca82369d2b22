#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Adds one accepted profile suggestion to a person's Markdown profile: a new
// bullet at the top of the "## " section it names, else of the profile's notes
// section, which is created at the end when the profile has none.
//
// Profiles start from the German template or from its English row, so the
// template's section titles count in both languages: a hint naming a template
// section in one language finds the heading in the other, and the notes
// section is "## Notizen" or "## Notes", whichever the profile has. A missing
// notes section is created in the profile's language (judged by its template
// headings, else the interface language), so no second one appears.
namespace ProfileMarkdownMerger {
QString merge(const QString& existingMarkdown, const QString& addContent, const std::optional<QString>& sectionHint);
// The first line that, without surrounding spaces and tabs, is "## <title>".
std::optional<int> findSectionIndex(const QStringList& lines, const QString& title);
}
