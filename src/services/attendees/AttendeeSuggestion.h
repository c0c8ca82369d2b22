#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// A calendar attendee the matcher could not tie to exactly one stored person:
// the user picks one of the candidates or creates a new person.
struct AttendeeSuggestion {
    QString attendeeID;
    QString vorgeschlagenerName;
    // Trimmed; absent when the attendee has none or only blanks.
    std::optional<QString> email;
    // Empty means a new person.
    QList<QUuid> kandidatenIDs;
    // The candidates are guesses (a name within the other, an address's
    // local part, a similar name) or known by another address: a new person
    // is offered beside them.
    bool istFuzzy = false;

    friend bool operator==(const AttendeeSuggestion&, const AttendeeSuggestion&) = default;
};
