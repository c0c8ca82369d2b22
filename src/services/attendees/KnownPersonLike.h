#pragma once

#include <QString>
#include <QUuid>

#include <optional>

// A stored person as the attendee matcher reads it.
struct KnownPersonLike {
    QUuid personID;
    QString personName;
    std::optional<QString> personEmail;
};
