/*
 * Turns hexadecimal text into colours and supplies the named ones. The fixed colours go through
 * fromHex() once, on first use, and are then returned by reference to a static; the primary colour
 * is chosen on each call from the darkness of a palette.
 */
#include "views/shared/Color.h"

#include "core/TextRules.h"
#include "views/shared/Theme.h"

#include <QWidget>

namespace {
// Marks count too, so a combining mark at either end is not trimmed away from its letter.
bool isAlphanumeric(char32_t c)
{
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

// Accepts ASCII digits only and gives -1 for the rest, which ends the reading in fromHex().
int hexDigit(char32_t c)
{
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    return -1;
}
}

QColor Color::fromHex(const QString& hex)
{
    // Drop everything that is not a letter, mark or number from both ends;
    // what is inside stays (and then counts towards the length).
    const QList<uint> scalars = hex.toUcs4();
    qsizetype begin = 0, end = scalars.size();
    while (begin < end && !isAlphanumeric(scalars[begin]))
        ++begin;
    while (end > begin && !isAlphanumeric(scalars[end - 1]))
        --end;
    const QString trimmed = QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData() + begin), end - begin);

    // Leading hex digits after an optional 0x; nothing readable leaves 0.
    quint64 v = 0;
    qsizetype i = begin;
    // The prefix is skipped only when a hex digit follows it.
    if (end - i >= 3 && scalars[i] == '0' && (scalars[i + 1] == 'x' || scalars[i + 1] == 'X') && hexDigit(scalars[i + 2]) >= 0)
        i += 2;
    for (; i < end; ++i) {
        const int d = hexDigit(scalars[i]);
        if (d < 0)
            break;
        v = (v << 4) | quint64(d);
    }

    quint64 a = 255, r = 0, g = 0, b = 0;
    // The length of the whole trimmed text picks the layout, not the number of digits read: eight
    // is alpha, red, green, blue, so "80ff0000" is red at alpha 128. Other lengths ignore v and
    // stay opaque black.
    switch (TextRules::graphemeCount(trimmed)) {
    case 8:
        a = (v >> 24) & 0xFF;
        r = (v >> 16) & 0xFF;
        g = (v >> 8) & 0xFF;
        b = v & 0xFF;
        break;
    case 6:
        r = (v >> 16) & 0xFF;
        g = (v >> 8) & 0xFF;
        b = v & 0xFF;
        break;
    case 3:
        // Multiplying by 17 doubles a digit, as F becomes FF: "fc0" gives 15 * 17 = 255, 12 * 17 =
        // 204 and 0.
        r = ((v >> 8) & 0xF) * 17;
        g = ((v >> 4) & 0xF) * 17;
        b = (v & 0xF) * 17;
        break;
    default:
        break;
    }
    return QColor(int(r), int(g), int(b), int(a));
}

QColor Color::briselPrimary(bool dark)
{
    return dark ? QColor::fromRgbF(0.36f, 0.54f, 1.0f) : QColor::fromRgbF(0.0f, 0.0f, 0.67f);
}

QColor Color::briselPrimary(const QPalette& palette)
{
    return briselPrimary(Theme::isDark(palette));
}

QColor Color::briselPrimary(const QWidget* widget)
{
    // The widget is dereferenced unchecked, so it must not be null.
    return briselPrimary(widget->palette());
}

const QColor& Color::briselAccent()
{
    static const QColor c = fromHex(QStringLiteral("ffc600"));
    return c;
}

const QColor& Color::briselSuccess()
{
    static const QColor c = fromHex(QStringLiteral("10b981"));
    return c;
}

const QColor& Color::briselError()
{
    static const QColor c = fromHex(QStringLiteral("ef4444"));
    return c;
}

const QColor& Color::briselWarning()
{
    static const QColor c = fromHex(QStringLiteral("f59e0b"));
    return c;
}

const QColor& Color::briselPlayhead()
{
    static const QColor c = fromHex(QStringLiteral("ff6b35"));
    return c;
}
