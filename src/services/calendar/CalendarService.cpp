/*
 * Turns the events of a calendar store into the running meeting and a short list of meetings still
 * to end. A fetch fixes the time and copies the calendar list, reads the events on a worker, then
 * returns through a watcher to apply(), which lets select() choose and signals only what changed.
 * loadCalendars() has to run before fetchMeetings(), since the fetch searches the list loaded
 * last.
 */
#include "services/calendar/CalendarService.h"

#include "platform/Clock.h"
#include "platform/calendar/ICalendarFileStore.h"
#include "platform/AppLogger.h"
#include "platform/WorkPool.h"

#include <QFutureWatcher>
#include <QPointer>

#include <algorithm>

static constexpr auto kLogSource = "Halvora/CalendarService";

CalendarService::CalendarService(std::shared_ptr<CalendarStore> store, QObject* parent)
    : QObject(parent)
    , store_(store ? std::move(store) : std::make_shared<ICalendarFileStore>())
{
    // No listener can be connected yet, so signals emitted during construction go unheard; the
    // fetch reports later, through the event loop.
    checkAuthorization();
    if (authorizationStatus_ == CalendarAuthorizationStatus::fullAccess) {
        loadCalendars();
        fetchMeetings();
    }
}

CalendarService::~CalendarService() = default;

void CalendarService::setAuthorizationStatus(CalendarAuthorizationStatus status)
{
    if (authorizationStatus_ == status)
        return;
    authorizationStatus_ = status;
    emit authorizationStatusChanged();
}

void CalendarService::checkAuthorization() { setAuthorizationStatus(store_->authorizationStatus()); }

void CalendarService::requestAccess(std::function<void(bool granted)> done)
{
    store_->requestFullAccessToEvents(this, [this, done = std::move(done)](bool granted, const QString& error) {
        if (!error.isEmpty()) {
            AppLogger::shared().error(QStringLiteral("Calendar access error: %1").arg(error), kLogSource);
            // An error outweighs a grant, so the status, `done` and the signal all carry the same
            // refusal.
            granted = false;
        }
        setAuthorizationStatus(granted ? CalendarAuthorizationStatus::fullAccess : CalendarAuthorizationStatus::denied);
        if (granted) {
            loadCalendars();
            fetchMeetings();
        }
        if (done)
            done(granted);
        emit accessRequestFinished(granted);
    });
}

void CalendarService::loadCalendars()
{
    const QList<EventCalendar> calendars = store_->calendars();
    if (calendars == googleWorkspaceCalendars_)
        return;
    googleWorkspaceCalendars_ = calendars;
    emit googleWorkspaceCalendarsChanged();
}

void CalendarService::fetchMeetings()
{
    // Meetings published earlier stay as they are when access is missing.
    if (authorizationStatus_ != CalendarAuthorizationStatus::fullAccess)
        return;
    // One instant for the window and every comparison of this fetch.
    const QDateTime now = Clock::shared().now();
    const QDateTime start = now.addSecs(-2 * 3600);
    const QDateTime end = now.addSecs(24 * 3600);
    // Numbers this fetch so that overlapping ones cannot publish out of order: if fetch 1 ends
    // after fetch 2 has begun, 1 != 2 and apply() drops it without any signal, fetchFinished
    // included.
    const quint64 generation = ++fetchGeneration_;
    ++fetchesRunning_;

    // An empty list searches every calendar.
    auto* watcher = new QFutureWatcher<QList<CalendarEvent>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, now, generation] {
        // Counted down before apply(), so a fetchFinished handler finds isFetching() false unless
        // another fetch is running.
        --fetchesRunning_;
        apply(watcher->result(), now, generation);
        watcher->deleteLater();
    });
    // Set after the connect, so a quick result is not missed. The task holds its own reference to
    // the store and never touches `this`, so it can outlive the service.
    watcher->setFuture(WorkPool::shared().run(
        [store = store_, start, end, calendars = googleWorkspaceCalendars_] {
            return store->events(start, end, calendars);
        }));
}

CalendarService::Selection CalendarService::select(QList<CalendarEvent> events, const QDateTime& now)
{
    events.erase(std::remove_if(events.begin(), events.end(), [](const CalendarEvent& e) { return e.isAllDay; }),
                 events.end());
    std::stable_sort(events.begin(), events.end(),
                     [](const CalendarEvent& a, const CalendarEvent& b) { return a.startDate < b.startDate; });

    Selection selection;
    // Ordered by start, running events come before future ones. With now at 10:00, 9:00–9:30 is
    // skipped, 9:30–10:30 becomes current and the first upcoming entry, and 11:00 follows as the
    // second.
    for (const CalendarEvent& e : events) {
        // Both bounds count: a meeting starting or ending exactly now is running.
        const bool running = e.startDate <= now && e.endDate >= now;
        const bool wanted = (running || e.startDate > now) && selection.upcoming.size() < kMaxUpcomingMeetings;
        if (!wanted && !(running && !selection.current))
            continue;
        // Converted once, so the running meeting is the same value in both
        // places even when the event has no identifier of its own.
        const Meeting meeting(e);
        if (running && !selection.current)
            selection.current = meeting;
        if (wanted)
            selection.upcoming.append(meeting);
    }
    return selection;
}

void CalendarService::apply(const QList<CalendarEvent>& events, const QDateTime& now, quint64 generation)
{
    // A later fetch supersedes this one.
    if (generation != fetchGeneration_)
        return;
    Selection selection = select(events, now);
    // A currentMeetingChanged handler still sees the previous upcoming list; both are in step at
    // fetchFinished.
    if (selection.current != currentMeeting_) {
        currentMeeting_ = std::move(selection.current);
        emit currentMeetingChanged();
    }
    if (selection.upcoming != upcomingMeetings_) {
        upcomingMeetings_ = std::move(selection.upcoming);
        emit upcomingMeetingsChanged();
    }
    emit fetchFinished();
}
