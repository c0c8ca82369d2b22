#include "platform/calendar/ICalendarFileStore.h"

#include "platform/AppLogger.h"
#include "platform/OutsideFile.h"
#include "platform/Paths.h"
#include "platform/calendar/ICalendarEvents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>
#include <QSet>

#include <libical/ical.h>

static constexpr auto kLogSource = "Halvora/ICalendarFileStore";

using namespace ICalendarEvents;

namespace {

// Larger files are not parsed at all (logged): parsing cannot be interrupted.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
// A calendar's "displayname" and an Evolution source file hold a few lines.
constexpr qint64 kMaxSmallFileBytes = 64 * 1024;

// libical builds and frees component trees recursively, so a file nesting
// components a few hundred thousand deep overflows the stack. Real files nest
// three or four deep (calendar, event, alarm); deeper ones are not parsed.
constexpr int kMaxNesting = 64;
// libical drops content lines this long, an END among them.
constexpr qsizetype kParserLineLimit = 8192;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Whether a content line's name is `word` (ASCII, any case) followed only by
// blanks before its ':' or ';'. `generous` also takes the other white space
// libical strips from a name and a line cut off before its separator.
bool namesWord(QByteArrayView line, QByteArrayView word, bool generous)
{
    if (line.size() < word.size() || qstrnicmp(line.data(), word.data(), word.size()) != 0)
        return false;
    for (qsizetype i = word.size(); i < line.size(); ++i) {
        const char c = line[i];
        if (c == ':' || c == ';')
            return true;
        if (!(isBlank(c) || (generous && (c == '\r' || c == '\n' || c == '\v' || c == '\f'))))
            return false;
    }
    return generous;
}

// libical's reader hands out at most this many bytes at a time.
constexpr qsizetype kParserChunk = 79;

// The deepest nesting of BEGIN/END lines libical would build from `text`, or
// more. It reads lines as libical does (a line feed ends a line; after the
// last one, a carriage return does, in chunks), and leans towards too deep:
// a BEGIN counts however its line is folded, an END only when libical surely
// takes it (a line of its own that starts with it and is short enough to be
// read). Stops once past `limit`.
int nestingDepth(QByteArrayView text, int limit)
{
    // libical reads the text as a C string, after a byte order mark.
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text = text.first(nul);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    const qsizetype lastLineFeed = text.lastIndexOf('\n');
    int depth = 0;
    int deepest = 0;
    QByteArray head; // the unfolded start of the current content line, enough to know its name
    qsizetype lineBytes = 0; // the current content line's raw length, folds included
    bool endLine = false;
    const auto finishLine = [&] {
        if (namesWord(head, "BEGIN", true))
            deepest = std::max(deepest, ++depth);
        else if (endLine && lineBytes < kParserLineLimit)
            depth = std::max(depth - 1, 0);
    };
    qsizetype at = 0;
    bool first = true;
    while (at < text.size() && deepest <= limit) {
        QByteArrayView physical;
        qsizetype next = 0;
        if (at <= lastLineFeed) {
            const qsizetype lineFeed = text.indexOf('\n', at);
            physical = text.sliced(at, lineFeed - at);
            // A carriage return before the line feed goes with it, also at a fold.
            if (physical.endsWith('\r'))
                physical.chop(1);
            next = lineFeed + 1;
        } else {
            // No line feed left: a carriage return ends a line, and a longer
            // line is cut into chunks whose last byte is lost.
            const qsizetype cr = text.indexOf('\r', at);
            if (cr < 0) {
                physical = text.sliced(at);
                next = text.size();
            } else if (cr - at + 1 <= kParserChunk) {
                physical = text.sliced(at, cr - at);
                next = cr + 1;
            } else {
                physical = text.sliced(at, kParserChunk - 1);
                next = at + kParserChunk;
            }
        }
        if (!first && !physical.isEmpty() && isBlank(physical.front())) {
            if (head.size() < 64)
                head += physical.sliced(1).first(std::min<qsizetype>(physical.size() - 1, 64));
            lineBytes += next - at;
        } else {
            if (!first)
                finishLine();
            head = physical.first(std::min<qsizetype>(physical.size(), 64)).toByteArray();
            endLine = namesWord(physical, "END", false);
            lineBytes = next - at;
        }
        first = false;
        at = next;
    }
    if (!first)
        finishLine();
    return deepest;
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
    OutsideFile f(path, kMaxSmallFileBytes);
    f.logRefusal(QStringLiteral("Calendar name file"), kLogSource);
    if (!f.isOpen())
        return {};
    return QString::fromUtf8(f.file().readLine(4096)).trimmed();
}

} // namespace

struct ICalendarFileStore::ParsedFile {
    // Null when the file could not be parsed; kept so a broken file is not
    // parsed again until it changes.
    ComponentPtr root;
    // Expanding it once took more than a file's share: left out until it changes.
    bool tooCostly = false;
    // Expanded within its share before: a later refresh gives it room to
    // spare, so a file near the line is not read at one refresh and left out
    // at the next because the machine happened to be busier.
    bool readInTime = false;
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
        OutsideFile file(evolutionSourcesDir_ + QLatin1Char('/') + name + QStringLiteral(".source"), kMaxSmallFileBytes);
        file.logRefusal(QStringLiteral("Evolution source file"), kLogSource);
        if (!file.isOpen())
            continue;
        QFile& f = file.file();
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
    ++parseCount_;
    cache_.insert(path, {modified, size, parsed});
    OutsideFile f(path, kMaxFileBytes);
    if (f.refusal() == OutsideFile::Refusal::tooLarge) {
        AppLogger::shared().warning(
            QStringLiteral("Calendar file skipped: %1 MB is more than a calendar file holds: %2").arg(f.size() / 1048576).arg(path),
            kLogSource);
        return parsed;
    }
    if (f.refusal() == OutsideFile::Refusal::notRegular) {
        f.logRefusal(QStringLiteral("Calendar file"), kLogSource);
        return parsed;
    }
    bool tooDeep = false;
    if (f.isOpen()) {
        const QByteArray data = f.file().readAll(); // QByteArray keeps a terminating NUL
        tooDeep = nestingDepth(data, kMaxNesting) > kMaxNesting;
        if (!tooDeep)
            parsed->root.reset(icalparser_parse_string(data.constData()));
    }
    if (tooDeep)
        AppLogger::shared().warning(
            QStringLiteral("Calendar file skipped: its components nest more than %1 deep: %2").arg(kMaxNesting).arg(path),
            kLogSource);
    else if (!parsed->root)
        AppLogger::shared().warning(QStringLiteral("Calendar file could not be read: %1").arg(path), kLogSource);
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
            Budget budget(parsed->readInTime ? 2 * kFileBudgetMs : kFileBudgetMs);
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
            parsed->readInTime = true;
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
