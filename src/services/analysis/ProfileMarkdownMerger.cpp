#include "services/analysis/ProfileMarkdownMerger.h"

#include "core/TextRules.h"
#include "localization/LocalizationService.h"
#include "localization/Translations.h"
#include "models/CustomPrompt.h"

namespace ProfileMarkdownMerger {

namespace {

// The section titles of the profile template, in its order, in German and in
// English. Read from the template and its English row, so a reworded template
// cannot leave the merge behind.
struct TemplateSections {
    QStringList german;
    QStringList english;
};

QStringList headingTitles(const QString& text)
{
    QStringList titles;
    const QString prefix = QStringLiteral("## ");
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (line.startsWith(prefix))
            titles << line.mid(prefix.size());
    return titles;
}

const TemplateSections& templateSections()
{
    static const TemplateSections sections = [] {
        const QString& german = CustomPrompt::peopleProfileTemplateText();
        const QString* english = Translations::english(german);
        TemplateSections s {headingTitles(german), english ? headingTitles(*english) : QStringList()};
        if (s.english.size() != s.german.size())
            s.english.clear(); // rows that do not pair up are no translation of the titles
        return s;
    }();
    return sections;
}

// The template's last section is the one for everything else.
QString notesTitle(const QStringList& titles) { return titles.isEmpty() ? QStringLiteral("Notizen") : titles.last(); }

// The first heading of any of the titles, by its place in the profile.
std::optional<int> firstHeading(const QStringList& lines, const QStringList& titles)
{
    std::optional<int> first;
    for (const QString& title : titles) {
        const std::optional<int> at = findSectionIndex(lines, title);
        if (at && (!first || *at < *first))
            first = at;
    }
    return first;
}

// The same template section in both languages, when the hint names one.
QStringList templateCounterparts(const QString& hint)
{
    const TemplateSections& s = templateSections();
    for (int i = 0; i < s.german.size(); ++i) {
        const bool english = i < s.english.size() && s.english.at(i) == hint;
        if (s.german.at(i) == hint || english) {
            QStringList titles {s.german.at(i)};
            if (i < s.english.size())
                titles << s.english.at(i);
            return titles;
        }
    }
    return {};
}

int countHeadings(const QStringList& lines, const QStringList& titles)
{
    int n = 0;
    for (const QString& title : titles)
        n += findSectionIndex(lines, title).has_value() ? 1 : 0;
    return n;
}

// The notes title for a profile that has none: the language of its template
// headings; a profile without any follows the interface language.
QString newNotesTitle(const QStringList& lines)
{
    const TemplateSections& s = templateSections();
    if (s.english.isEmpty())
        return notesTitle(s.german);
    const int german = countHeadings(lines, s.german);
    const int english = countHeadings(lines, s.english);
    const bool inEnglish = english != german ? english > german : !LocalizationService::shared().isGerman();
    return notesTitle(inEnglish ? s.english : s.german);
}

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
    if (sectionHint) {
        heading = findSectionIndex(lines, *sectionHint);
        if (!heading)
            heading = firstHeading(lines, templateCounterparts(*sectionHint));
    }
    if (!heading) {
        const TemplateSections& s = templateSections();
        QStringList notes {notesTitle(s.german)};
        if (!s.english.isEmpty())
            notes << notesTitle(s.english);
        heading = firstHeading(lines, notes);
    }
    if (heading) {
        // Newest first in its section.
        lines.insert(*heading + 1, bullet);
    } else {
        if (!lines.last().isEmpty())
            lines << QString();
        lines << QStringLiteral("## ") + newNotesTitle(lines) << bullet;
    }
    return lines.join(QLatin1Char('\n'));
}

}
