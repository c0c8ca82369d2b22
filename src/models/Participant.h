#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

#include <optional>

struct CalendarAttendee;

// One attendee of a calendar event. A value built once from the calendar and
// never stored; stored people are StoredParticipant records.
class Participant {
public:
    Participant(QString id, QString name, std::optional<QString> email, bool isOrganizer);
    explicit Participant(const CalendarAttendee& attendee);

    // The attendee's address in the calendar (usually a "mailto:" URL) as written.
    const QString& id() const { return id_; }
    const QString& name() const { return name_; }
    const std::optional<QString>& email() const { return email_; }
    bool isOrganizer() const { return isOrganizer_; }
    // False when the name is only an address or the calendar's ID again:
    // such an invitee speaks, but has no name to put in a title or a list.
    bool hasOwnName() const;
    // "anna@x.de", "'anna@x.de'", "<anna@x.de>": an address and nothing else.
    static bool isOnlyAnAddress(const QString& text);

    // Canonically equivalent texts count as equal.
    friend bool operator==(const Participant& a, const Participant& b);
    friend bool operator!=(const Participant& a, const Participant& b) { return !(a == b); }

private:
    QString id_;
    QString name_;
    std::optional<QString> email_;
    bool isOrganizer_ = false;
};

size_t qHash(const Participant& participant, size_t seed = 0);

Q_DECLARE_METATYPE(Participant)
