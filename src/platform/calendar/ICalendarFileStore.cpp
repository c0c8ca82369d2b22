#include "platform/calendar/ICalendarFileStore.h"

#include "platform/Paths.h"
#include "platform/AppLogger.h"
#include "core/TextRules.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>
#include <QSet>
#include <QTimeZone>
#include <QUuid>

#include <libical/ical.h>

#include <algorithm>
#include <map>
#include <optional>

static constexpr auto kLogSource = "Halvora/ICalendarFileStore";

namespace {

// Recurrences are expanded from the asked window on, never from a start years
// back, so the cost follows the window. Within a window a rule yields at most
// this many occurrences: no meeting series repeats more often than that in the
// day or two a caller asks for.
constexpr int kMaxOccurrencesPerRule = 1000;
// One file's share of a fetch; a file that takes longer is left out (logged).
constexpr qint64 kFileBudgetMs = 1000;
// Larger files are not parsed at all (logged): parsing cannot be interrupted.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

// What one fetch may still spend on one file.
struct Budget {
    QElapsedTimer clock;
    bool exceeded = false;
    bool ruleCapped = false;
    bool spent()
    {
        if (!exceeded && clock.elapsed() > kFileBudgetMs)
            exceeded = true;
        return exceeded;
    }
};

struct ComponentDeleter {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentDeleter>;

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
        return QDateTime(date, QTime(0, 0), Qt::LocalTime);
    const QTime time(t.hour, t.minute, t.second);
    if (ctx.utc)
        return QDateTime(date, time, Qt::UTC);
    if (ctx.zone) {
        icaltimetype wall = t;
        wall.zone = nullptr;
        return QDateTime::fromSecsSinceEpoch(icaltime_as_timet_with_zone(wall, ctx.zone), Qt::UTC);
    }
    if (ctx.qtZone.isValid())
        return QDateTime(date, time, ctx.qtZone).toUTC();
    return QDateTime(date, time, Qt::LocalTime).toUTC();
}

// "20261212T090000Z": the instant an occurrence starts, for its identifier.
QString occurrenceStamp(const QDateTime& start)
{
    return start.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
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
            attendee.name = text(icalparameter_get_cn(cn));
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

    for (const auto& [ms, wall] : starts) {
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

QList<QFileInfo> calendarFolders(const QString& root)
{
    QList<QFileInfo> folders;
    const QDir dir(root);
    for (const QFileInfo& d : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir inner(d.absoluteFilePath());
        const bool holdsFiles = !inner.entryList(QDir::Files).isEmpty();
        const QList<QFileInfo> sub = inner.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        if (!holdsFiles && !sub.isEmpty())
            folders.append(sub); // an account folder grouping its calendars
        else
            folders.append(d);
    }
    return folders;
}

QString firstLine(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readLine(4096)).trimmed();
}

// An event without UID would otherwise be a new meeting at every fetch. Its file
// and start name it stably; events of one file sharing a start are told apart by
// their order in the file.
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

} // namespace

struct ICalendarFileStore::ParsedFile {
    // Null when the file could not be parsed; kept so a broken file is not
    // parsed again until it changes.
    ComponentPtr root;
    // Expanding it once took more than a file's share: left out until it changes.
    bool tooCostly = false;
    bool capLogged = false;
};

ICalendarFileStore::ICalendarFileStore()
    : ICalendarFileStore(defaultVdirRoot(), defaultEvolutionRoot(), defaultEvolutionSourcesDir())
{
}

ICalendarFileStore::ICalendarFileStore(QString vdirRoot, QString evolutionRoot, QString evolutionSourcesDir)
    : vdirRoot_(std::move(vdirRoot))
    , evolutionRoot_(std::move(evolutionRoot))
    , evolutionSourcesDir_(std::move(evolutionSourcesDir))
{
    // The library's default is to abort the process on a malformed value.
    icalerror_set_errors_are_fatal(0);
}

ICalendarFileStore::~ICalendarFileStore() = default;

QString ICalendarFileStore::defaultVdirRoot() { return Paths::homeDir() + QStringLiteral("/.calendars"); }

QString ICalendarFileStore::defaultEvolutionRoot()
{
    return Paths::xdgDataHome() + QStringLiteral("/evolution/calendar");
}

QString ICalendarFileStore::defaultEvolutionSourcesDir()
{
    return Paths::xdgConfigHome() + QStringLiteral("/evolution/sources");
}

ICalendarFileStore::SourceCheck ICalendarFileStore::checkSources() const
{
    SourceCheck check;
    const QFileInfo root(vdirRoot_);
    if (root.exists()) {
        if (root.isDir() && root.isReadable() && root.isExecutable())
            check.anyReadable = true;
        else
            check.problem = QStringLiteral("%1 is not a readable folder").arg(vdirRoot_);
    }
    const QDir evolution(evolutionRoot_);
    for (const QFileInfo& d : evolution.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QFileInfo ics(d.absoluteFilePath() + QStringLiteral("/calendar.ics"));
        if (!ics.exists() || !evolutionSource(d.fileName()).enabled)
            continue;
        if (ics.isFile() && ics.isReadable())
            check.anyReadable = true;
        else if (check.problem.isEmpty())
            check.problem = QStringLiteral("%1 is not a readable file").arg(ics.absoluteFilePath());
    }
    return check;
}

CalendarAuthorizationStatus ICalendarFileStore::authorizationStatus() const
{
    const SourceCheck check = checkSources();
    if (check.anyReadable)
        return CalendarAuthorizationStatus::fullAccess;
    if (!check.problem.isEmpty())
        return CalendarAuthorizationStatus::denied;
    return CalendarAuthorizationStatus::notDetermined;
}

void ICalendarFileStore::requestFullAccessToEvents(QObject* context, AccessHandler done)
{
    // Nobody is asked on Linux: the files are the user's own. Access means a
    // calendar source is there to read, checked again now.
    const SourceCheck check = checkSources();
    const bool granted = check.anyReadable;
    const QString error = granted ? QString() : check.problem;
    QMetaObject::invokeMethod(
        context, [done = std::move(done), granted, error] { done(granted, error); }, Qt::QueuedConnection);
}

ICalendarFileStore::EvolutionSource ICalendarFileStore::evolutionSource(const QString& sourceName) const
{
    QStringList candidates{sourceName};
    if (sourceName == QLatin1String("system"))
        candidates.append(QStringLiteral("system-calendar"));
    for (const QString& name : candidates) {
        QFile f(evolutionSourcesDir_ + QLatin1Char('/') + name + QStringLiteral(".source"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        EvolutionSource source;
        bool inDataSource = false;
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine()).trimmed();
            if (line.startsWith(QLatin1Char('[')))
                inDataSource = line == QLatin1String("[Data Source]");
            else if (inDataSource && line.startsWith(QLatin1String("DisplayName=")))
                source.title = line.mid(12).trimmed();
            else if (inDataSource && line.startsWith(QLatin1String("Enabled=")))
                source.enabled = line.mid(8).trimmed().compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
        }
        if (source.title.isEmpty())
            source.title = sourceName;
        return source;
    }
    return {sourceName, true};
}

QList<EventCalendar> ICalendarFileStore::calendars() const
{
    QList<EventCalendar> result;
    if (QFileInfo(vdirRoot_).isDir()) {
        for (const QFileInfo& folder : calendarFolders(vdirRoot_)) {
            EventCalendar c;
            c.identifier = folder.absoluteFilePath();
            c.kind = EventCalendar::Kind::vdirFolder;
            c.title = firstLine(c.identifier + QStringLiteral("/displayname"));
            if (c.title.isEmpty())
                c.title = folder.fileName();
            result.append(c);
        }
    }
    const QDir evolution(evolutionRoot_);
    for (const QFileInfo& d : evolution.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QFileInfo ics(d.absoluteFilePath() + QStringLiteral("/calendar.ics"));
        if (!ics.isFile())
            continue;
        // A calendar switched off in Evolution keeps its file; the user does not want it shown.
        const EvolutionSource source = evolutionSource(d.fileName());
        if (!source.enabled)
            continue;
        result.append({ics.absoluteFilePath(), source.title, EventCalendar::Kind::singleFile});
    }
    return result;
}

std::shared_ptr<ICalendarFileStore::ParsedFile> ICalendarFileStore::parsedFile(const QString& path,
                                                                            const QFileInfo& info)
{
    const qint64 modified = info.lastModified().toMSecsSinceEpoch();
    const qint64 size = info.size();
    auto cached = cache_.constFind(path);
    if (cached != cache_.cend() && cached->modifiedMs == modified && cached->size == size)
        return cached->file;

    auto parsed = std::make_shared<ParsedFile>();
    QFile f(path);
    if (size > kMaxFileBytes) {
        AppLogger::shared().warning(
            QStringLiteral("Calendar file skipped: %1 MB is more than a calendar file holds: %2").arg(size / 1048576).arg(path),
            kLogSource);
        ++parseCount_;
        cache_.insert(path, {modified, size, parsed});
        return parsed;
    }
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray data = f.readAll(); // QByteArray keeps a terminating NUL
        parsed->root.reset(icalparser_parse_string(data.constData()));
    }
    if (!parsed->root)
        AppLogger::shared().warning(QStringLiteral("Calendar file could not be read: %1").arg(path), kLogSource);
    ++parseCount_;
    cache_.insert(path, {modified, size, parsed});
    return parsed;
}

QList<CalendarEvent> ICalendarFileStore::events(const QDateTime& start, const QDateTime& end,
                                                const QList<EventCalendar>& calendars)
{
    QMutexLocker lock(&mutex_);
    const QList<EventCalendar> searched = calendars.isEmpty() ? this->calendars() : calendars;
    QList<CalendarEvent> out;
    QSet<QString> seen;
    for (const EventCalendar& calendar : searched) {
        QStringList files;
        if (calendar.kind == EventCalendar::Kind::singleFile) {
            files.append(calendar.identifier);
        } else {
            const QDir dir(calendar.identifier);
            for (const QFileInfo& f : dir.entryInfoList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name))
                files.append(f.absoluteFilePath());
        }
        for (const QString& path : files) {
            // One look at the file serves the check here and the cache's freshness test.
            const QFileInfo info(path);
            if (!info.isFile())
                continue;
            seen.insert(path);
            const std::shared_ptr<ParsedFile> parsed = parsedFile(path, info);
            icalcomponent* root = parsed->root.get();
            if (!root || parsed->tooCostly)
                continue;
            // A file's events count only when the whole file was read in time.
            QList<CalendarEvent> fileEvents;
            Budget budget;
            budget.clock.start();
            switch (icalcomponent_isa(root)) {
            case ICAL_VCALENDAR_COMPONENT:
                collectEvents(root, calendar.title, start, end, fileEvents, budget);
                break;
            case ICAL_XROOT_COMPONENT:
                for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT); c && !budget.spent();
                     c = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT))
                    collectEvents(c, calendar.title, start, end, fileEvents, budget);
                break;
            default:
                break;
            }
            if (budget.exceeded) {
                // Left out until the file changes, so a refresh does not pay again.
                parsed->tooCostly = true;
                AppLogger::shared().warning(
                    QStringLiteral("Calendar file skipped: expanding it took longer than %1 ms: %2").arg(kFileBudgetMs).arg(path),
                    kLogSource);
                continue;
            }
            if (budget.ruleCapped && !parsed->capLogged) {
                parsed->capLogged = true;
                AppLogger::shared().warning(QStringLiteral("Calendar file %1: a recurrence repeats more than %2 times in the asked "
                                                           "window; the occurrences after that are left out")
                                                .arg(path)
                                                .arg(kMaxOccurrencesPerRule),
                    kLogSource);
            }
            const qsizetype firstOfFile = out.size();
            out.append(fileEvents);
            giveIdentifiers(path, out, firstOfFile);
        }
    }
    // Forget files that are gone; files of calendars not searched this time stay.
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (!seen.contains(it.key()) && !QFileInfo::exists(it.key()))
            it = cache_.erase(it);
        else
            ++it;
    }
    return out;
}

int ICalendarFileStore::parseCount() const
{
    QMutexLocker lock(&mutex_);
    return parseCount_;
}
