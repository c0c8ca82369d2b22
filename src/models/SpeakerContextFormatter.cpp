/*
 * Turns utterances into timestamped lines and joins those into one text, keeping the order of the
 * input throughout.
 */
#include "models/SpeakerContextFormatter.h"

#include "models/Utterance.h"
#include "core/DurationFormatter.h"

#include <QStringList>

namespace SpeakerContextFormatter {

Line line(const Utterance& utterance)
{
    return Line{QLatin1Char('[') + DurationFormatter::hms(utterance.start) + QLatin1Char(']'), utterance.speaker,
                utterance.text};
}

QList<Line> lines(const QList<Utterance>& utterances)
{
    QList<Line> out;
    out.reserve(utterances.size());
    for (const Utterance& u : utterances)
        out.append(line(u));
    return out;
}

QString render(const QList<Line>& lines)
{
    QStringList blocks;
    blocks.reserve(lines.size());
    for (const Line& l : lines)
        blocks.append(l.timestamp + QLatin1Char(' ') + l.text);
    // Separators stand only between blocks: two lines give "[0:05] Hi\n\n[0:09] Yes", and an empty
    // list gives an empty string.
    return blocks.join(QStringLiteral("\n\n"));
}
}
