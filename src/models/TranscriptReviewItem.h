#pragma once

#include <QString>
#include <QUuid>

#include <optional>

// One question of the analysis about a passage of the transcript: whether a
// word stands for a person's name or a company term.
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

    bool operator==(const TranscriptReviewItem&) const = default;
};
