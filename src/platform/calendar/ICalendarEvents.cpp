#include "platform/calendar/ICalendarEvents.h"

#include "core/FixedDates.h"
#include "core/LocalTimes.h"
#include "core/TextRules.h"

#include <QHash>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <map>
#include <optional>

using namespace ICalendarEvents;

namespace {
QString text(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

// How the wall-clock times of one property map to instants.
struct TimeContext {
    bool utc = false;
    icaltimezone* zone = nullptr; // from the file's VTIMEZONE or libical's zone data
    QTimeZone qtZone;             // an IANA name libical does not know
};

TimeContext timeContextFor(icalproperty* prop, icaltimetype value, icalcomponent* component)
{
    TimeContext ctx;
    if (icaltime_is_utc(value)) {
        ctx.utc = true;
        return ctx;
    }
    icalparameter* param = icalproperty_get_first_parameter(prop, ICAL_TZID_PARAMETER);
    const char* tzid = param ? icalparameter_get_tzid(param) : nullptr;
    if (!tzid || !*tzid)
        return ctx; // floating: the user's local time
    for (icalcomponent* c = component; c && !ctx.zone; c = icalcomponent_get_parent(c))
        ctx.zone = icalcomponent_get_timezone(c, tzid);
    if (!ctx.zone)
        ctx.zone = icaltimezone_get_builtin_timezone_from_tzid(tzid);
    if (!ctx.zone)
        ctx.zone = icaltimezone_get_builtin_timezone(tzid);
    if (!ctx.zone)
        ctx.qtZone = QTimeZone(QByteArray(tzid));
    return ctx;
}

QDateTime toDateTime(icaltimetype t, const TimeContext& ctx)
{
    const QDate date(t.year, t.month, t.day);
    if (t.is_date)
        return LocalTimes::at(date, QTime(0, 0));
    const QTime time(t.hour, t.minute, t.second);
    if (ctx.utc)
        return QDateTime(date, time, Qt::UTC);
    if (ctx.zone && date.isValid() && time.isValid()) {
        // libical reads a clock time the spring change skips an hour early,
        // and one the autumn shows twice as it likes: the zone's offsets are
        // taken from it, the reading is the calendars' own.
        icaltimezone* zone = ctx.zone;
        return QDateTime::fromSecsSinceEpoch(
            LocalTimes::resolve(QDateTime(date, time, Qt::UTC).toSecsSinceEpoch(),
                [zone](qint64 seconds) {
                    icaltimetype utc = icaltime_from_timet_with_zone(time_t(seconds), 0, icaltimezone_get_utc_timezone());
                    int daylight = 0;
                    return icaltimezone_get_utc_offset_of_utc_time(zone, &utc, &daylight);
                }),
            Qt::UTC);
    }
    if (ctx.zone) {
        icaltimetype wall = t;
        wall.zone = nullptr;
        return QDateTime::fromSecsSinceEpoch(icaltime_as_timet_with_zone(wall, ctx.zone), Qt::UTC);
    }
    return LocalTimes::at(date, time, ctx.qtZone).toUTC();
}

// "20261212T090000Z": the instant an occurrence starts, for its identifier.
QString occurrenceStamp(const QDateTime& start)
{
    return FixedDates::format(start.toUTC(), QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

bool isCancelled(icalcomponent* event)
{
    return icalcomponent_get_first_property(event, ICAL_STATUS_PROPERTY)
        && icalcomponent_get_status(event) == ICAL_STATUS_CANCELLED;
}

// Start, end and all-day flag of one VEVENT as it is written.
struct EventTimes {
    bool valid = false;
    bool isAllDay = false;
    icaltimetype wallStart = icaltime_null_time();
    TimeContext context;
    QDateTime start;
    QDateTime end;
};

EventTimes readTimes(icalcomponent* event)
{
    EventTimes times;
    icalproperty* dtstart = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    if (!dtstart)
        return times;
    const icaltimetype start = icalproperty_get_dtstart(dtstart);
    if (icaltime_is_null_time(start) || !icaltime_is_valid_time(start))
        return times;
    times.valid = true;
    times.isAllDay = start.is_date;
    times.wallStart = start;
    times.context = timeContextFor(dtstart, start, event);
    times.start = toDateTime(start, times.context);

    if (icalproperty* dtend = icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY)) {
        const icaltimetype end = icalproperty_get_dtend(dtend);
        if (!icaltime_is_null_time(end))
            times.end = toDateTime(end, timeContextFor(dtend, end, event));
    } else if (icalproperty* duration = icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY)) {
        times.end = times.start.addSecs(icaldurationtype_as_int(icalproperty_get_duration(duration)));
    }
    if (!times.end.isValid()) // no end given: a day for a date, the start itself for a time
        times.end = times.isAllDay ? times.start.addDays(1) : times.start;
    if (times.end < times.start)
        times.end = times.start;
    return times;
}

// A calendar hands out attendee addresses as URL objects, whose scheme is
// case-insensitive and canonically lower-case. Many invitations write
// "MAILTO:"; without this their addresses would never match a stored e-mail.
QString canonicalScheme(const QString& address)
{
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return address;
    const QString scheme = address.left(colon);
    for (QChar c : scheme)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.')) || c.unicode() > 0x7f)
            return address;
    return scheme.toLower() + address.mid(colon);
}

QList<CalendarAttendee> readAttendees(icalcomponent* event)
{
    QList<CalendarAttendee> attendees;
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_ATTENDEE_PROPERTY)) {
        CalendarAttendee attendee;
        attendee.url = canonicalScheme(text(icalproperty_get_attendee(p)).trimmed());
        // "mailto:" with nothing after it names nobody who could be matched or addressed.
        if (QString(attendee.url).remove(QStringLiteral("mailto:")).trimmed().isEmpty())
            continue;
        if (icalparameter* cn = icalproperty_get_first_parameter(p, ICAL_CN_PARAMETER))
            // A comma or semicolon escaped as in a property value stays escaped
            // in a parameter: "Roth\, Jan" is "Roth, Jan".
            attendee.name = text(icalparameter_get_cn(cn))
                                .replace(QStringLiteral("\\,"), QStringLiteral(","))
                                .replace(QStringLiteral("\\;"), QStringLiteral(";"));
        attendee.role = CalendarAttendee::Role::required; // the default of the format
        if (icalparameter* role = icalproperty_get_first_parameter(p, ICAL_ROLE_PARAMETER)) {
            switch (icalparameter_get_role(role)) {
            case ICAL_ROLE_CHAIR: attendee.role = CalendarAttendee::Role::chair; break;
            case ICAL_ROLE_OPTPARTICIPANT: attendee.role = CalendarAttendee::Role::optional; break;
            case ICAL_ROLE_NONPARTICIPANT: attendee.role = CalendarAttendee::Role::nonParticipant; break;
            case ICAL_ROLE_REQPARTICIPANT: attendee.role = CalendarAttendee::Role::required; break;
            default: attendee.role = CalendarAttendee::Role::unknown; break;
            }
        }
        attendees.append(attendee);
    }
    return attendees;
}

CalendarEvent baseEvent(icalcomponent* event, const QString& calendarTitle)
{
    CalendarEvent e;
    if (icalcomponent_get_first_property(event, ICAL_SUMMARY_PROPERTY))
        e.title = text(icalcomponent_get_summary(event));
    e.calendarTitle = calendarTitle;
    e.attendees = readAttendees(event);
    return e;
}

bool overlaps(const QDateTime& start, const QDateTime& end, const QDateTime& from, const QDateTime& to)
{
    return start <= to && end >= from;
}

// An instant or, for a date-only value, a whole day.
struct Instance {
    QDateTime instant;
    QDate day;
    bool isDate = false;

    bool matches(const QDateTime& occurrenceStart, icaltimetype occurrenceWall) const
    {
        if (isDate)
            return QDate(occurrenceWall.year, occurrenceWall.month, occurrenceWall.day) == day;
        return instant == occurrenceStart;
    }
};

Instance instanceOf(icalproperty* prop, icaltimetype value, icalcomponent* event)
{
    Instance i;
    i.isDate = value.is_date;
    if (i.isDate)
        i.day = QDate(value.year, value.month, value.day);
    else
        i.instant = toDateTime(value, timeContextFor(prop, value, event));
    return i;
}

// An instant as the wall time a rule of this event counts in.
icaltimetype wallOf(const QDateTime& instant, const TimeContext& ctx)
{
    if (ctx.utc)
        return icaltime_from_timet_with_zone(instant.toSecsSinceEpoch(), 0, icaltimezone_get_utc_timezone());
    if (ctx.zone) {
        icaltimetype t = icaltime_from_timet_with_zone(instant.toSecsSinceEpoch(), 0, ctx.zone);
        t.zone = nullptr;
        return t;
    }
    const QDateTime local = ctx.qtZone.isValid() ? instant.toTimeZone(ctx.qtZone) : instant.toLocalTime();
    icaltimetype t = icaltime_null_time();
    t.year = local.date().year();
    t.month = local.date().month();
    t.day = local.date().day();
    t.hour = local.time().hour();
    t.minute = local.time().minute();
    t.second = local.time().second();
    return t;
}

// Wall time fields as a plain count of seconds, for stepping in wall time.
qint64 naiveSeconds(icaltimetype t)
{
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second), Qt::UTC).toSecsSinceEpoch();
}

// The last point of the rule's own rhythm (whole intervals after DTSTART)
// before `windowStart`, to start the iteration from instead of DTSTART. Only
// for rules whose rhythm is a fixed number of seconds in wall time and that
// count nothing (COUNT, BYSETPOS need every occurrence from the start).
std::optional<icaltimetype> alignedStart(const icalrecurrencetype& rule, icaltimetype dtstart, const QDateTime& windowStart,
                                         const TimeContext& ctx)
{
    qint64 unit = 0;
    switch (rule.freq) {
    case ICAL_SECONDLY_RECURRENCE: unit = 1; break;
    case ICAL_MINUTELY_RECURRENCE: unit = 60; break;
    case ICAL_HOURLY_RECURRENCE: unit = 3600; break;
    case ICAL_DAILY_RECURRENCE: unit = 86400; break;
    case ICAL_WEEKLY_RECURRENCE: unit = 7 * 86400; break;
    default: return std::nullopt;
    }
    if (rule.count > 0 || rule.by_set_pos[0] != ICAL_RECURRENCE_ARRAY_MAX || (dtstart.is_date && unit < 86400))
        return std::nullopt;
    const qint64 step = unit * std::max<qint64>(1, rule.interval);
    const qint64 from = naiveSeconds(dtstart);
    const qint64 window = naiveSeconds(wallOf(windowStart, ctx));
    if (window - from <= step)
        return std::nullopt;
    // Strictly before the window: that point ends before the window begins,
    // so it never shows, whether the rule's BY parts would take it or not.
    const qint64 aligned = from + ((window - 1 - from) / step) * step;
    icaltimetype t = icaltime_from_timet_with_zone(aligned, dtstart.is_date, nullptr);
    t.is_date = dtstart.is_date;
    t.zone = dtstart.zone;
    return t;
}

struct Series {
    icalcomponent* master = nullptr;
    QList<icalcomponent*> overrides;
};

// Appends the occurrences of one series that overlap [from, to].
void expandSeries(const Series& series, const QString& uid, const QString& calendarTitle,
                  const QDateTime& from, const QDateTime& to, QList<CalendarEvent>& out, Budget& budget)
{
    const std::optional<QString> identifier = uid.isEmpty() ? std::nullopt : std::optional<QString>(uid);
    if (series.master && isCancelled(series.master))
        return; // the whole series is called off, moved instances included

    QList<Instance> overridden;
    for (icalcomponent* o : series.overrides) {
        icalproperty* rid = icalcomponent_get_first_property(o, ICAL_RECURRENCEID_PROPERTY);
        const Instance instance = instanceOf(rid, icalproperty_get_recurrenceid(rid), o);
        overridden.append(instance);
        if (isCancelled(o))
            continue;
        const EventTimes times = readTimes(o);
        if (!times.valid || !overlaps(times.start, times.end, from, to))
            continue;
        CalendarEvent e = baseEvent(o, calendarTitle);
        if (identifier)
            e.eventIdentifier = uid + QLatin1Char('/')
                + occurrenceStamp(instance.isDate ? QDateTime(instance.day, QTime(0, 0)) : instance.instant);
        e.startDate = times.start;
        e.endDate = times.end;
        e.isAllDay = times.isAllDay;
        out.append(e);
    }

    icalcomponent* master = series.master;
    if (!master)
        return;
    const EventTimes times = readTimes(master);
    if (!times.valid)
        return;
    const bool recurring = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY)
        || icalcomponent_get_first_property(master, ICAL_RDATE_PROPERTY);
    if (!recurring) {
        if (!overlaps(times.start, times.end, from, to))
            return;
        CalendarEvent e = baseEvent(master, calendarTitle);
        e.eventIdentifier = identifier;
        e.startDate = times.start;
        e.endDate = times.end;
        e.isAllDay = times.isAllDay;
        out.append(e);
        return;
    }

    const qint64 durationSecs = times.start.secsTo(times.end);
    // Title and attendees are the series' own: read once, copied into every occurrence.
    const CalendarEvent base = baseEvent(master, calendarTitle);
    // Occurrence starts keyed by instant, so DTSTART, a rule and an RDATE
    // naming the same time give one occurrence.
    std::map<qint64, icaltimetype> starts;
    starts.emplace(times.start.toMSecsSinceEpoch(), times.wallStart);

    const QDateTime windowStart = from.addSecs(-durationSecs);
    for (icalproperty* p = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY); p;
         p = icalcomponent_get_next_property(master, ICAL_RRULE_PROPERTY)) {
        const icalrecurrencetype rule = icalproperty_get_rrule(p);
        const std::optional<icaltimetype> aligned = alignedStart(rule, times.wallStart, windowStart, times.context);
        icaltimetype iterStart = aligned.value_or(times.wallStart);
        iterStart.zone = times.context.zone; // lets libical compare with a UTC UNTIL
        icalrecur_iterator* it = icalrecur_iterator_new(rule, iterStart);
        if (!it)
            continue;
        int inWindow = 0;
        int steps = 0;
        for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t);
             t = icalrecur_iterator_next(it)) {
            if ((++steps & 255) == 0 && budget.spent())
                break;
            const QDateTime s = toDateTime(t, times.context);
            if (s > to)
                break;
            if (s < windowStart)
                continue;
            if (++inWindow > kMaxOccurrencesPerRule) {
                budget.ruleCapped = true;
                break;
            }
            starts.emplace(s.toMSecsSinceEpoch(), t);
        }
        icalrecur_iterator_free(it);
        if (budget.spent())
            return;
    }
    for (icalproperty* p = icalcomponent_get_first_property(master, ICAL_RDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(master, ICAL_RDATE_PROPERTY)) {
        const icaldatetimeperiodtype rdate = icalproperty_get_rdate(p);
        const icaltimetype t = icaltime_is_null_time(rdate.time) ? rdate.period.start : rdate.time;
        if (icaltime_is_null_time(t))
            continue;
        const Instance i = instanceOf(p, t, master);
        const QDateTime s = i.isDate ? QDateTime(i.day, QTime(0, 0), Qt::LocalTime) : i.instant;
        starts.emplace(s.toMSecsSinceEpoch(), t);
    }

    QList<Instance> excluded;
    for (icalproperty* p = icalcomponent_get_first_property(master, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(master, ICAL_EXDATE_PROPERTY))
        excluded.append(instanceOf(p, icalproperty_get_exdate(p), master));

    for (const auto& start : starts) {
        // Plain names: clang 14 cannot capture structured bindings in a lambda.
        const qint64 ms = start.first;
        const icaltimetype wall = start.second;
        const QDateTime s = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        const QDateTime e = s.addSecs(durationSecs);
        if (!overlaps(s, e, from, to))
            continue;
        const auto hit = [&](const Instance& i) { return i.matches(s, wall); };
        if (std::any_of(excluded.cbegin(), excluded.cend(), hit)
            || std::any_of(overridden.cbegin(), overridden.cend(), hit))
            continue;
        CalendarEvent event = base;
        if (identifier)
            event.eventIdentifier = uid + QLatin1Char('/') + occurrenceStamp(s);
        event.startDate = s;
        event.endDate = e;
        event.isAllDay = times.isAllDay;
        out.append(event);
    }
}
}

namespace ICalendarEvents {

void collectEvents(icalcomponent* calendar, const QString& calendarTitle, const QDateTime& from,
                   const QDateTime& to, QList<CalendarEvent>& out, Budget& budget)
{
    // One UID is one series: the master and its moved or changed instances.
    QList<QString> order;
    QHash<QString, Series> series;
    QList<Series> anonymous;
    for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        const bool isOverride = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY) != nullptr;
        const QString uid = icalcomponent_get_first_property(c, ICAL_UID_PROPERTY)
            ? text(icalcomponent_get_uid(c)) : QString();
        if (uid.isEmpty()) {
            Series s;
            s.master = isOverride ? nullptr : c;
            if (isOverride)
                s.overrides.append(c);
            anonymous.append(s);
            continue;
        }
        if (!series.contains(uid))
            order.append(uid);
        Series& s = series[uid];
        if (isOverride)
            s.overrides.append(c);
        else if (!s.master)
            s.master = c;
    }
    for (const QString& uid : order)
        if (!budget.spent())
            expandSeries(series.value(uid), uid, calendarTitle, from, to, out, budget);
    for (const Series& s : anonymous)
        if (!budget.spent())
            expandSeries(s, QString(), calendarTitle, from, to, out, budget);
}

void giveIdentifiers(const QString& path, QList<CalendarEvent>& events, qsizetype from)
{
    static const QUuid kNamespace(QStringLiteral("{3b0e6c1c-4f35-4c4e-9a57-1d3f0a8c2e11}"));
    QHash<QString, int> seen;
    for (qsizetype i = from; i < events.size(); ++i) {
        CalendarEvent& e = events[i];
        if (e.eventIdentifier)
            continue;
        QString name = path + QLatin1Char('\n') + occurrenceStamp(e.startDate);
        const int earlier = seen[name]++;
        if (earlier > 0)
            name += QLatin1Char('\n') + QString::number(earlier);
        e.eventIdentifier = TextRules::uuidString(QUuid::createUuidV5(kNamespace, name));
    }
}

}
