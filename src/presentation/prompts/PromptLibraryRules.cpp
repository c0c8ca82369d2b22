/*
 * Stateless checks on prompt texts, with trimmed() as the base of both blank tests, so that saving
 * and deleting blank prompts follow one rule.
 */
#include "presentation/prompts/PromptLibraryRules.h"

#include "core/TextRules.h"
#include "models/CustomPrompt.h"

namespace PromptLibraryRules {

bool isBlank(const QString& text) { return trimmed(text).isEmpty(); }

QString trimmed(const QString& text) { return TextRules::trimWhitespace(text); }

bool isSaveDisabled(const QString& title, const QString& promptText) { return isBlank(title) || isBlank(promptText); }

bool isBuiltInPeopleProfileTemplate(bool isBuiltIn, const QString& title)
{
    return isBuiltIn && title == CustomPrompt::peopleProfileTemplateTitle();
}

QString firstLine(const QString& promptText)
{
    const qsizetype end = promptText.indexOf(QLatin1Char('\n'));
    // "a\nb" gives "a"; a text that starts with a break gives an empty line.
    return end < 0 ? promptText : promptText.left(end);
}

bool titleLess(const QString& a, const QString& b)
{
    // Two empty titles are equal, which keeps this usable as a sort order.
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() && !b.isEmpty();
    return TextRules::localizedStandardCompare(a, b) < 0;
}

}
