#pragma once

#include <QString>

// A Markdown profile shortened for a prompt: everything before the
// (maxH2Sections + 1)-th "## " heading, trimmed.
namespace ProfilePromptTrimmer {
QString trim(const QString& text, int maxH2Sections);
}
