#pragma once

#include <QString>

// Content hash of a profile suggestion: SHA-256 of the trimmed, lower-cased
// UTF-8 text as 64 lower-case hex digits.
namespace ReviewHashService {
QString hash(const QString& text);
}
