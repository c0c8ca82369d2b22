#pragma once

#include "models/Meeting.h"
#include "platform/calendar/CalendarStore.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

// The program's one access to the user's calendars: the authorisation state,
// the calendars searched, the meeting running now and the meetings that have
// not ended yet within two hours back and 24 hours ahead.
//
// Reading the calendar files happens on a worker thread; the published
// meetings change on the main thread when a fetch completes (fetchFinished).
class CalendarService : public QObject {
    Q_OBJECT
    Q_PROPERTY(int authorizationStatus READ authorizationStatusValue NOTIFY authorizationStatusChanged)

public:
    static constexpr int kMaxUpcomingMeetings = 10;

    // Without a store, the user's iCalendar files are read.
    explicit CalendarService(std::shared_ptr<CalendarStore> store = {}, QObject* parent = nullptr);
    ~CalendarService() override;

    CalendarAuthorizationStatus authorizationStatus() const { return authorizationStatus_; }
    int authorizationStatusValue() const { return int(authorizationStatus_); }
    const std::optional<Meeting>& currentMeeting() const { return currentMeeting_; }
    const QList<Meeting>& upcomingMeetings() const { return upcomingMeetings_; }
    // Every event calendar once access is granted (no filter, whatever the name).
    const QList<EventCalendar>& googleWorkspaceCalendars() const { return googleWorkspaceCalendars_; }
    // True while a fetch is reading the calendars.
    bool isFetching() const { return fetchesRunning_ > 0; }

    void checkAuthorization();
    // Asks for access; `done` (optional) and accessRequestFinished get the
    // answer on the main thread. Granted access loads the calendars and
    // fetches the meetings.
    void requestAccess(std::function<void(bool granted)> done = {});
    void loadCalendars();
    // Rebuilds currentMeeting and upcomingMeetings; does nothing without full access.
    void fetchMeetings();

    // The selection a fetch makes from the events around `now`: all-day
    // events dropped, the rest in a stable order by start.
    struct Selection {
        std::optional<Meeting> current;
        QList<Meeting> upcoming;
    };
    static Selection select(QList<CalendarEvent> events, const QDateTime& now);

signals:
    void authorizationStatusChanged();
    void currentMeetingChanged();
    void upcomingMeetingsChanged();
    void googleWorkspaceCalendarsChanged();
    void accessRequestFinished(bool granted);
    // A fetch's results are published (also when nothing changed).
    void fetchFinished();

private:
    void setAuthorizationStatus(CalendarAuthorizationStatus status);
    void apply(const QList<CalendarEvent>& events, const QDateTime& now, quint64 generation);

    std::shared_ptr<CalendarStore> store_;
    CalendarAuthorizationStatus authorizationStatus_ = CalendarAuthorizationStatus::notDetermined;
    std::optional<Meeting> currentMeeting_;
    QList<Meeting> upcomingMeetings_;
    QList<EventCalendar> googleWorkspaceCalendars_;
    quint64 fetchGeneration_ = 0;
    int fetchesRunning_ = 0;
};
