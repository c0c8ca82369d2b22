#pragma once

#include <QString>

#include <optional>

// A calendar attendee as the attendee matcher reads it.
struct AttendeeLike {
    QString attendeeID;
    QString attendeeName;
    std::optional<QString> attendeeEmail;
};
