#pragma once

#include <QString>

// The prompt library's text rules. Blank means nothing but blanks and tabs:
// a text of line breaks only is content here.
namespace PromptLibraryRules {
bool isBlank(const QString& text);
// Blanks and tabs off both ends; line breaks stay.
QString trimmed(const QString& text);
bool isSaveDisabled(const QString& title, const QString& promptText);
// The one built-in prompt whose editor offers the reset; the title must match
// exactly, so a renamed copy loses the button.
bool isBuiltInPeopleProfileTemplate(bool isBuiltIn, const QString& title);
// The prompt text up to its first line break.
QString firstLine(const QString& promptText);
// The list's order: ascending by title, an empty title first.
bool titleLess(const QString& a, const QString& b);
}
