#include "services/analysis/ProfileMarkdownMerger.h"

#include "core/TextRules.h"

namespace ProfileMarkdownMerger {

namespace {
const QString kFallbackSection = QStringLiteral("Notizen");
}

std::optional<int> findSectionIndex(const QStringList& lines, const QString& title)
{
    const QString target = QStringLiteral("## ") + title;
    for (int i = 0; i < lines.size(); ++i) {
        // Only blanks and tabs go: a carriage return stays, so a heading
        // line ending in one is not this heading.
        if (TextRules::canonicallyEqual(TextRules::trimWhitespace(lines.at(i)), target))
            return i;
    }
    return std::nullopt;
}

QString merge(const QString& existingMarkdown, const QString& addContent, const std::optional<QString>& sectionHint)
{
    const QString content = TextRules::trimWhitespaceAndNewlines(addContent);
    if (content.isEmpty())
        return existingMarkdown;
    QStringList lines = existingMarkdown.split(QLatin1Char('\n'));
    const QString bullet = QStringLiteral("- ") + content;

    std::optional<int> heading;
    if (sectionHint)
        heading = findSectionIndex(lines, *sectionHint);
    if (!heading)
        heading = findSectionIndex(lines, kFallbackSection);
    if (heading) {
        // Newest first in its section.
        lines.insert(*heading + 1, bullet);
    } else {
        if (!lines.last().isEmpty())
            lines << QString();
        lines << QStringLiteral("## ") + kFallbackSection << bullet;
    }
    return lines.join(QLatin1Char('\n'));
}

}
