#pragma once

#include "models/Participant.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

struct CalendarEvent;

// One event of the user's calendar as the program sees it. A value built once
// from the calendar and never stored.
class Meeting {
public:
    Meeting(QString id, QString title, QDateTime startDate, QDateTime endDate, QList<Participant> participants,
            QString calendarName);
    // Every meeting of the program comes from here.
    explicit Meeting(const CalendarEvent& event);

    const QString& id() const { return id_; }
    const QString& title() const { return title_; }
    const QDateTime& startDate() const { return startDate_; }
    const QDateTime& endDate() const { return endDate_; }
    const QList<Participant>& participants() const { return participants_; }
    const QString& calendarName() const { return calendarName_; }

    // All six fields, attendees element by element in order; canonically
    // equivalent texts count as equal.
    friend bool operator==(const Meeting& a, const Meeting& b);
    friend bool operator!=(const Meeting& a, const Meeting& b) { return !(a == b); }

private:
    QString id_;
    QString title_;
    QDateTime startDate_;
    QDateTime endDate_;
    QList<Participant> participants_;
    QString calendarName_;
};

size_t qHash(const Meeting& meeting, size_t seed = 0);

Q_DECLARE_METATYPE(Meeting)
