/*
 * Turns utterances into one text in the order given; the speaker flag decides both the label and
 * the separator, and an empty list gives an empty text.
 */
#include "services/analysis/UtteranceLines.h"

#include "core/DurationFormatter.h"

#include <QStringList>

namespace UtteranceLines {

QString build(const QList<Utterance>& utterances, bool withSpeaker)
{
    QStringList lines;
    lines.reserve(utterances.size());
    for (const Utterance& u : utterances) {
        const QString time = QLatin1Char('[') + DurationFormatter::hms(u.start) + QStringLiteral("] ");
        lines << (withSpeaker ? time + u.speaker + QStringLiteral(": ") + u.text : time + u.text);
    }
    return lines.join(withSpeaker ? QStringLiteral("\n") : QStringLiteral("\n\n"));
}
}
