#include "services/store/ByteSearch.h"

#include "core/TextRules.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

namespace {
bool isAscii(const QString& s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80; });
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// A combining mark starts here: a match that ends before one ends inside a
// character.
bool combiningMarkAt(const char* p, const char* end)
{
    if (p >= end || static_cast<unsigned char>(p[0]) < 0x80)
        return false;
    // Enough bytes for one code point; decoding stops at the first one.
    const QString next = QString::fromUtf8(p, std::min<qsizetype>(end - p, 4));
    if (next.isEmpty())
        return false;
    const char32_t c = next.at(0).isHighSurrogate() && next.size() > 1 ? QChar::surrogateToUcs4(next.at(0), next.at(1)) : next.at(0).unicode();
    return QChar::combiningClass(c) != 0;
}

// A character outside ASCII whose search form holds ASCII starts here: ß
// (U+00DF), ſ (U+017F), the Greek question mark (U+037E, ";"), ẞ (U+1E9E),
// the varia (U+1FEF, "`") or the Kelvin sign (U+212A). These are all of them
// in the Unicode tables Qt brings; the search test walks every character to
// find a newcomer.
bool foldsIntoAsciiAt(const unsigned char* p, const unsigned char* end)
{
    switch (p[0]) {
    case 0xC3:
        return p + 1 < end && p[1] == 0x9F;
    case 0xC5:
        return p + 1 < end && p[1] == 0xBF;
    case 0xCD:
        return p + 1 < end && p[1] == 0xBE;
    case 0xE1:
        return p + 2 < end && ((p[1] == 0xBA && p[2] == 0x9E) || (p[1] == 0xBF && p[2] == 0xAF));
    case 0xE2:
        return p + 2 < end && p[1] == 0x84 && p[2] == 0xAA;
    default:
        return false;
    }
}

// Case-insensitive search of a plain needle in UTF-8 text, on the bytes and in
// one pass. Only what this cannot judge goes through the full rule: text that
// holds a character folding into ASCII.
bool utf8Contains(const char* text, qsizetype length, const QByteArray& needle, const QString& needleText)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const auto* end = bytes + length;
    const qsizetype n = needle.size();
    const char first = needle[0];
    bool folding = false;
    for (const unsigned char* p = bytes; p < end; ++p) {
        if (*p >= 0xC3) {
            folding = folding || foldsIntoAsciiAt(p, end);
            continue;
        }
        if (lower(char(*p)) != first || end - p < n)
            continue;
        qsizetype i = 1;
        while (i < n && lower(char(p[i])) == needle[i])
            ++i;
        if (i == n && !combiningMarkAt(text + (p - bytes) + n, text + length))
            return true;
    }
    return folding && TextRules::caseInsensitiveContains(QString::fromUtf8(text, length), needleText);
}
}

namespace ByteSearch {

// Where needle first starts in text, or null. The system's memmem walks a
// short needle byte by byte, which was most of the time of a search for two
// letters: here sixteen places are looked at together by the needle's first
// and last byte, and the rest is compared only where both sit.
const char* find(const char* text, size_t length, const char* needle, size_t n)
{
    if (n == 1)
        return static_cast<const char*>(std::memchr(text, needle[0], length));
#if defined(__SSE2__)
    size_t i = 0;
    if (n > 1) {
        const __m128i first = _mm_set1_epi8(needle[0]);
        const __m128i last = _mm_set1_epi8(needle[n - 1]);
        for (; i + n - 1 + 16 <= length; i += 16) {
            const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
            const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + n - 1));
            auto candidates = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(starts, first), _mm_cmpeq_epi8(ends, last))));
            for (; candidates != 0; candidates &= candidates - 1) {
                const char* at = text + i + unsigned(__builtin_ctz(candidates));
                if (std::memcmp(at + 1, needle + 1, n - 2) == 0)
                    return at;
            }
        }
    }
    // The last places, fewer than sixteen and the needle.
    return i < length ? static_cast<const char*>(memmem(text + i, length - i, needle, n)) : nullptr;
#else
    return static_cast<const char*>(memmem(text, length, needle, n));
#endif
}

// Where the first find of needle in text ends, -1 when there is none.
qsizetype findEnd(const char* text, qsizetype length, const QByteArray& needle)
{
    // SQLite hands an empty or NULL column over as a null pointer.
    if (!text || needle.isEmpty())
        return needle.isEmpty() ? 0 : -1;
    const char* at = find(text, size_t(length), needle.constData(), size_t(needle.size()));
    return at ? at - text + needle.size() : -1;
}

qint64 occurrences(QByteArrayView text, const QByteArray& part)
{
    qint64 n = 0;
    const char* end = text.data() + text.size();
    for (const char* p = text.data(); p < end; ++p) {
        p = find(p, size_t(end - p), part.constData(), size_t(part.size()));
        if (!p)
            break;
        ++n;
    }
    return n;
}

Needle::Needle(QString t)
    : text(std::move(t))
    , plain(isAscii(text))
    , lowerAscii(plain ? text.toLatin1().toLower() : QByteArray())
{
}

bool contains(const char* bytes, qsizetype length, const Needle& needle)
{
    // A plain needle is searched in the stored bytes, so no text is
    // converted; anything else through the full rule.
    if (needle.plain)
        return utf8Contains(bytes, length, needle.lowerAscii, needle.text);
    return TextRules::caseInsensitiveContains(QString::fromUtf8(bytes, length), needle.text);
}

}
