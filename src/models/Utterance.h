#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One spoken segment of a transcript. The id only identifies the value on
// screen: it is new for every value made, including every value decoded (a
// meeting decodes its utterances once, until they change).
struct Utterance {
    QUuid id = QUuid::createUuid();
    QString speaker;
    QString text;
    double start = 0;
    double end = 0;

    Utterance() = default;
    Utterance(QString speaker, QString text, double start, double end);

    // The addressing heuristic reads an utterance only through these two.
    const QString& speakerLabel() const { return speaker; }
    const QString& spokenText() const { return text; }

    // A JSON array of utterances; any bad element makes the whole list empty.
    static QList<Utterance> decodeList(const QByteArray& json);
    // nullopt when a time is not finite (JSON cannot hold it).
    static std::optional<QByteArray> encodeList(const QList<Utterance>& list);
};
