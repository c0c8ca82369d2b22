// A refresh of the meeting lists must stay cheap when nothing changed: files
// are parsed once and reused while their modification time holds. The matcher
// runs while the save sheet opens, over every stored person.
#include "BenchSupport.h"
#include "platform/calendar/ICalendarFileStore.h"
#include "services/attendees/CalendarAttendeeMatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

// Times fetching events from calendar folders and matching attendees to people, all on made-up
// data. main() writes a folder of 300 small files and a second one with a single dense file, and
// leaves their paths in two globals, which must be set before runBenchmarks(). The fetch
// benchmarks ask a store for the span from two hours back to a day ahead; they differ in the
// folder read and in whether the store outlives a pass. The matching benchmark builds its lists in
// memory and uses neither folder.
static QString gRoot;

// 300 events, a tenth of them weekly series, spread over the coming days.
static void writeCalendar(const QString& root)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QDir().mkpath(root + QStringLiteral("/.calendars/arbeit"));
    for (int i = 0; i < 300; ++i) {
        // Starts lie half an hour apart: event 0 a day back, event 48 now, event 299 about 5.2
        // days ahead. Roughly events 44 to 96 start inside the span the fetches ask for, so most
        // of the files fall outside it.
        const QDateTime start = now.addSecs(i * 1800 - 24 * 3600);
        // T and Z are quoted so they come out as plain letters. The Z (UTC) is true because now is
        // taken in UTC and addSecs() keeps that.
        const auto stamp = [](const QDateTime& t) { return t.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")); };
        QString body = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//DE\r\nBEGIN:VEVENT\r\n"
                                      "UID:e%1\r\nSUMMARY:Termin %1\r\nDTSTART:%2\r\nDTEND:%3\r\n")
                           .arg(i)
                           .arg(stamp(start), stamp(start.addSecs(1800)));
        if (i % 10 == 0)
            body += QStringLiteral("RRULE:FREQ=WEEKLY\r\n");
        for (int a = 0; a < 5; ++a)
            body += QStringLiteral("ATTENDEE;CN=Person %1;ROLE=REQ-PARTICIPANT:mailto:p%1@firma.de\r\n").arg(a);
        body += QStringLiteral("END:VEVENT\r\nEND:VCALENDAR\r\n");
        QFile f(root + QStringLiteral("/.calendars/arbeit/e%1.ics").arg(i));
        if (f.open(QIODevice::WriteOnly))
            f.write(body.toUtf8());
    }
}

static void BM_CalendarFetchCold(benchmark::State& state)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        // Built inside the loop, so no pass can use what an earlier pass's store object
        // remembered.
        ICalendarFileStore store(gRoot + QStringLiteral("/.calendars"), QString(), QString());
        benchmark::DoNotOptimize(store.events(now.addSecs(-7200), now.addSecs(86400), {}));
    }
}
BENCHMARK(BM_CalendarFetchCold)->Unit(benchmark::kMillisecond);

static void BM_CalendarFetchCached(benchmark::State& state)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ICalendarFileStore store(gRoot + QStringLiteral("/.calendars"), QString(), QString());
    // This first fetch runs before the timed loop, so reading the files is not counted. now stays
    // fixed, so every pass asks for the same span.
    store.events(now.addSecs(-7200), now.addSecs(86400), {});
    for (auto _ : state)
        benchmark::DoNotOptimize(store.events(now.addSecs(-7200), now.addSecs(86400), {}));
}
BENCHMARK(BM_CalendarFetchCached)->Unit(benchmark::kMillisecond);

// 300 series repeating every second since 2010 in one 40 KB file: the cost
// must follow the asked window, not the age of the series. Anchor: 1 s.
static QString gHostileRoot;

static void writeHostileCalendar(const QString& root)
{
    QDir().mkpath(root + QStringLiteral("/arbeit"));
    QString body = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//DE\r\n");
    // The asked 26 hours hold 93 600 seconds, so 300 such rules have about 28 million starts in
    // that span alone.
    for (int i = 0; i < 300; ++i)
        body += QStringLiteral("BEGIN:VEVENT\r\nUID:s%1\r\nSUMMARY:Sekunde %1\r\nDTSTART:20100101T000000Z\r\n"
                               "DTEND:20100101T000001Z\r\nRRULE:FREQ=SECONDLY\r\nEND:VEVENT\r\n")
                    .arg(i);
    body += QStringLiteral("END:VCALENDAR\r\n");
    QFile f(root + QStringLiteral("/arbeit/hostile.ics"));
    if (f.open(QIODevice::WriteOnly))
        f.write(body.toUtf8());
}

static void BM_Calendar300HostileSecondlyRules(benchmark::State& state)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        ICalendarFileStore store(gHostileRoot, QString(), QString());
        benchmark::DoNotOptimize(store.events(now.addSecs(-7200), now.addSecs(86400), {}));
        // Read before the store goes out of scope: this sum covers building the store and
        // fetching, while the library's own time also includes destroying it.
        totalMs += double(t.nsecsElapsed()) / 1e6;
    }
    // Taken after the loop, when iterations() counts the finished passes. 250 ms per run gives a
    // ratio of 0.25.
    const double perRunMs = totalMs / double(state.iterations());
    state.counters["anchor_ms"] = 1000;
    state.counters["ratio_to_anchor"] = perRunMs / 1000.0;
}
BENCHMARK(BM_Calendar300HostileSecondlyRules)->Unit(benchmark::kMillisecond)->Iterations(3);

// Ten attendees nobody knows (the fuzzy rules run for each) against 500 people.
static void BM_MatchTenAttendeesAgainst500People(benchmark::State& state)
{
    QList<KnownPersonLike> known;
    // No name here shares a word with the guests below, so an exact name match cannot cut the work
    // short.
    for (int i = 0; i < 500; ++i)
        known.append({QUuid::createUuid(), QStringLiteral("Vorname%1 Müller-Lüdenscheidt%1").arg(i), std::nullopt});
    QList<AttendeeLike> attendees;
    for (int i = 0; i < 10; ++i)
        attendees.append({QStringLiteral("mailto:x%1@firma.de").arg(i), QStringLiteral("Gast Nummer%1").arg(i),
                          QStringLiteral("gast.nummer%1@firma.de").arg(i)});
    for (auto _ : state)
        benchmark::DoNotOptimize(CalendarAttendeeMatcher::match(attendees, known, std::nullopt));
}
BENCHMARK(BM_MatchTenAttendeesAgainst500People)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    BenchHome home;
    QCoreApplication app(argc, argv);
    gRoot = home.path();
    writeCalendar(gRoot);
    // Lies beside .calendars, not in it, so the dense file stays out of the folder the other two
    // fetches read.
    gHostileRoot = gRoot + QStringLiteral("/hostile");
    writeHostileCalendar(gHostileRoot);
    return runBenchmarks(argc, argv);
}
