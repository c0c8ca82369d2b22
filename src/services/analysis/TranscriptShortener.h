#pragma once

#include <QString>

// What the analyze call receives of a long text: the language model only needs
// the opening and the close of a meeting, and the request must stay bounded.
namespace TranscriptShortener {
inline constexpr int limit = 12000;
inline constexpr int headLength = 9600;
inline constexpr int tailLength = 2400;
inline constexpr auto marker = "\n\n[...]\n\n";

// More than `limit` user-perceived characters: the first `headLength`, the
// marker and the last `tailLength`; otherwise the text unchanged.
QString shorten(const QString& text);
}
