#pragma once

#include <QList>
#include <QString>

struct Utterance;

// Renders a transcript whose speaker attribution cannot be trusted: each line
// keeps its time and text, and the speaker is carried but never shown.
namespace SpeakerContextFormatter {

struct Line {
    QString timestamp; // "[1:05]"
    QString speaker;   // the utterance's label
    QString text;
};

Line line(const Utterance& utterance);
QList<Line> lines(const QList<Utterance>& utterances);
// "<timestamp> <text>" per line, lines separated by an empty line.
QString render(const QList<Line>& lines);
}
