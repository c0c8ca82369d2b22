#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One question of the analysis about a passage of the transcript.
struct TranscriptReviewItem {
    enum class State { Pending, Confirmed, Dismissed };
    enum class Kind { Person, Term };

    QUuid id = QUuid::createUuid();
    QString quote;
    QString suspectedName;
    double confidence = 0;
    QString question;
    State state = State::Pending;
    Kind kind = Kind::Person;
    std::optional<QString> observed;

    TranscriptReviewItem() = default;
    TranscriptReviewItem(QString quote, QString suspectedName, double confidence, QString question, State state, Kind kind,
        std::optional<QString> observed);

    bool operator==(const TranscriptReviewItem& other) const = default;

    static QString stateRawValue(State s);
    static std::optional<State> stateFromRawValue(const QString& raw);
    static QString kindRawValue(Kind k);

    // A JSON array of items; any bad element makes the whole list empty.
    static QList<TranscriptReviewItem> decodeList(const QByteArray& json);
    static std::optional<QByteArray> encodeList(const QList<TranscriptReviewItem>& list);
};
