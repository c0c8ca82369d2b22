#pragma once

#include <QString>

// A title made a file name that every file system here takes: on one line,
// and within the bytes of a name, counting what the writer adds to it.
namespace FileNameBounds {
// The longest file name a file system takes, in bytes.
inline constexpr qsizetype maxFileNameBytes = 255;

// Each run of line breaks and other control characters one blank: a title
// from outside (a calendar's) read, named and shown on one line.
QString oneLine(const QString& text);

// As oneLine, and without the marks that turn the direction of text around
// (U+061C, U+200E/F, U+202A–E, U+2066–9): a name read in a folder or a
// dialog reads as its letters stand, and the name shown is the name written.
QString fileNameLine(const QString& text);

// `base` cut at the last whole character within `maxBytes` of UTF-8, blanks
// at its end dropped; as it was when it fits.
QString boundedBytes(const QString& base, qsizetype maxBytes);

// `title` cut as boundedBytes so that a name made of it fits, together with
// `addedBytes`: everything the name and each file written under a name made
// of it add to the title (date, number, extension, a temporary file's dot,
// tag and suffix).
QString boundedTitle(const QString& title, qsizetype addedBytes);
}
