// The window over a large library as a user meets it: the built program under
// its own X server and sound server (the end-to-end test's world), over a
// library kept by StoreBench, asked by the driver plugin every few
// milliseconds. Each figure stands beside its anchor from the same minute:
// - the longest time the main window did not answer within the first seconds
//   after it showed (from the moment the X server mapped it), against an
//   empty Qt window with the same driver on the same X server (goal: no more
//   than a frame or two beyond the empty window's own); beside it the same
//   after the first answer (the first one waits for the window's first
//   paint), while the meetings are read beside the window;
// - the quit ("Beenden") asked at several moments after the window showed,
//   while the meetings are read and the store's upkeep (its weekly check
//   made due) runs, and after, with the library opened at once or not, from
//   the ask to the process having ended, against two seconds; beside it
//   whether the newest dump is whole (its meetings all listed) and whether
//   the quit wrote one;
// - the library clicked and searched the moment the window answers: the
//   longest wait from the click on against the empty window's;
// - the first start after the update that brought the meetings' covering
//   index: from starting the process until the X server maps its first
//   window, against the same for the empty window; and the stop asked
//   (SIGTERM) as soon as that window shows, against two seconds.
// Libraries: "--library=DIR", once per size, each a data folder written by
// `StoreBench --keep-store=DIR --meetings=N --benchmark_filter=none`.
// "--busy" runs a busy loop on each core this process may use for as long as
// it runs (run it with `taskset -c 6,7` for two busy cores).
// HALVORA_ANSWER_SECONDS sets how long the answers are watched (default 12).
// With HALVORA_ANSWER_PERF_DIR set, perf samples the program's first start of
// the answers' benchmark into <dir>/answers-<meetings>.data, of the library
// clicked at once into <dir>/library-<meetings>.data and of the first start
// after the update into <dir>/first-start-<meetings>.data (clock: the
// monotonic one, whose moments of the window's showing, of the click and of
// the launch are printed), to see where its main thread spends the time.
//
// Measured on two cores each with a busy loop, 4 s watched, five runs each,
// the program before and after in turns within eight minutes; medians of two
// rounds, each against the empty window of its own runs:
// - 12 000 meetings, longest: before 500 and 619 ms (empty 397 and 305,
//   ratio 1.26 and 2.03), after 485 and 437 ms (empty 410 and 308, ratio
//   1.18 and 1.42); after the first answer: before 86 and 73 ms, after 39
//   and 47 ms (empty 7 to 17);
// - 50 000 meetings, longest: before 627 and 472 ms (empty 515 and 342,
//   ratio 1.22 and 1.38), after 519 and 494 ms (empty 466 and 401, ratio
//   1.11 and 1.23); after the first answer: before 89 and 74 ms, after 51
//   and 39 ms (empty 10 to 15).
// "After" runs the system keychain's first read on a thread of its own
// (40 to 130 ms on the main thread before), counts the welcome page's
// figures while the window is built, and writes no settings a start leaves
// as they were (the file's lock, flush and new file took 18 to 310 ms on the
// main thread).
//
// A later round, on the same set-up with three rounds of five runs, the
// program before and after in turns within fifteen minutes (medians of each
// round's five runs against the empty window of its own runs). "After": a
// wrapping label keeps the heights it worked out (nested layouts asked the
// labels 504 times during the window's first pass, 390 of them a question
// already answered), and the store's work beside the window (the meetings'
// read, its upkeep) starts once the window's first frame is on the screen
// instead of when Qt is told to show it:
// - 12 000 meetings, longest: before 185, 219 and 206 ms (50, 47 and 41
//   beyond the empty window), after 173, 140 and 177 ms (18, -26 and 29
//   beyond); after the first answer: before 40, 34 and 27 ms, after 19, 17
//   and 19 ms (empty 6 to 8);
// - 50 000 meetings, longest: before 212, 220 and 226 ms (31, 42 and 68
//   beyond), after 154, 146 and 150 ms (39, -13 and 37 beyond); after the
//   first answer: before 26, 32 and 30 ms, after 19, 20 and 21 ms (empty 7
//   to 8).
// The first start after the update, first window: before 543, 571 and 570 ms
// at 12 000 and 587, 376 and 520 ms at 50 000; after 433, 400 and 486 ms at
// 12 000 and 570, 352 and 406 ms at 50 000; the empty window 268 to 469 ms
// in the same minutes. The same at both sizes: what is left is the
// program's own start (its libraries, its look, the store's first look),
// not the library. A stop asked the moment that window shows ended
// within 164 ms. What is left of the longest wait is the window's first paint: 23
// to 43 ms of the main thread's time in quiet runs, of which the widgets'
// own painting is 11 to 19 ms, the rest filling the frame and sending it to
// the X server without shared memory.
//
// The library at once and the quit with it, measured on two cores each with
// a busy loop (taskset -c 6,7, --busy) on a machine whose other work held a
// load of 30 to 39, 6 s watched, over 12 000 meetings (a library of 50 000
// could not be written within the turn on that machine; LibraryBench holds
// the 50 000's list in process). Before, the measure of the same set-up:
// the library clicked in the first instant gave no answer for 0.6 to 1.0 s at
// 12 000 (2.8 to 4.6 s at 50 000), as the click read every meeting on the
// main thread; quits with the library open up to 7.3 s at 50 000.
// After (BM_LibraryOpenedAtOnce, five runs): "Die Bibliothek wird gelesen …"
// at the click in 5 of 5; the longest wait from the click on 142, 274, 311,
// 311 and 1123 ms (median 311), each the click's and the typing's own answer
// (the library screen built anew), against the empty window's longest after
// its first answer of 12 to 225 ms in the same minutes (median 53); the
// meetings read beside the window in 1.5 to 2.7 s, the list shown 2.4 to 3.7 s
// after the click. The quit (BM_QuitDuringTheRead, BM_QuitWithTheLibraryOpen,
// 0 to 9 s after the window, twice each): during the read 56 to 826 ms, after
// it 618 to 988 ms, with the library open at most 988 ms (median 687); every
// newest dump whole, none left behind, no upkeep left.
//
// The library clicked at once, again, the program before and after in turns
// on two busy cores (taskset -c 6,7, --busy, 8 s watched, machine load 9 to
// 25), over copies of libraries of 12 000 and 50 000 meetings; each figure
// the median of a round of five runs of BM_LibraryOpenedAtOnce, against the
// empty window's longest after its first answer in the same runs. Sampled
// (HALVORA_ANSWER_PERF_DIR), the wait that came after the click at 50 000
// (the longest in 25 of 30 runs before) was one turn of the main
// thread at the end of the list's filling: the library's proxy filtering
// every row (the search typed folded against each title) and sorting them
// in one pass, about 90 ms of the thread's own time (220 ms on the clock),
// the rows' glow keeping an entry for each row (50 ms, 100 ms), and the
// list of rows moved whole at each doubling as it grew (60 ms, 130 ms).
// "After": the order is worked out in steps of the clock (the rows shown
// meanwhile stay, none and "Die Bibliothek wird gelesen …" after the rows
// came anew), the glow keeps nothing for a row first seen complete, and the
// rows are gathered into room made for all of them.
// - 50 000 meetings, longest from the click: before 277, 214 and 241 ms
//   (empty window 9, 9 and 19; ratio 30.8, 23.8 and 12.7), a later hold
//   the longest in 13 of 15 runs; after 165, 169 and 92 ms (empty 10, 15
//   and 9; ratio 16.5, 11.3 and 10.2), a later hold the longest in 1 of 15
//   (228 ms). A round before the rows got their room: after 201, 269 and
//   241 ms against before 255, 307 and 247 ms.
// - 12 000 meetings, longest from the click: before 147, 171 and 178 ms
//   (empty 12, 10 and 10; ratio 12.2, 17.1 and 17.8), after 160, 132 and
//   136 ms (empty 14, 11 and 14; ratio 11.4, 12.0 and 9.7); with the rows'
//   room too, one more round: before 144 ms (empty 12), after 136 ms
//   (empty 10). The longest wait there is the click's and the typing's own
//   answer in 30 of 30 runs after (29 of 30 before).
// What is left at both sizes is that answer: the library screen made anew
// (its toolbar with a menu entry per company, its states, fonts met for the
// first time), its first layout and its first paint sent to the X server
// without shared memory (the flush alone 77 of 92 samples of the paint),
// 40 to 50 ms of the main thread's own time that two busy cores stretch to
// 74 to 310 ms; not "a frame or two".
//
// The quit after the dump's snapshot left the main thread (read from the
// store's file on the pool) and the search's stop reaches every row, at
// 50 000 meetings on two cores each with a busy loop (taskset -c 4,5,
// --busy, machine load 14 to 16), 14 quits each, against two seconds:
// - BM_QuitDuringTheRead: 1 358 to 1 546 ms (median 1 527, ratio of the
//   worst 0.77; before 1.5 to 2.4 s); a new whole dump in 2 of 14 (before 0
//   of 56), the quit going on without the dump's writing in the others, the
//   last whole dump kept every time;
// - BM_QuitWhileSearchingDuringTheIndexFill: 1 550 to 2 561 ms (median 1 783,
//   ratio of the worst 1.28; before 4.0 to 4.8 s), 5 of 14 over two
//   seconds, the pool's work left behind in each, a new whole dump in 1 of
//   14; no upkeep left behind.
//
// The quit with the dump's text built in a fraction of its former time
// (DumpBench) and the store's last checkpoint waiting no longer than what
// is left of the quit's two seconds (not at all once the pool's work was
// left behind), at 50 000 meetings on two cores each with a busy loop
// (taskset -c 4,5, --busy, machine load 5 to 12), 14 quits each, the
// program before and after within twenty minutes, against two seconds. The
// quit's account of its last steps ("Quit's last steps") is printed under
// each quit.
// - BM_QuitDuringTheRead: before 1 080 to 1 554 ms (median 1 436, ratio of
//   the worst 0.78), a new whole dump in 9 of 14 (4 of the 6 after the
//   read), the pool's work left behind in 5; after 598 to 842 ms (median
//   726, ratio 0.42), a new whole dump in 14 of 14, none left behind;
// - BM_QuitWithTheLibraryOpen: before 942 to 1 641 ms (median 1 510, ratio
//   0.82), a new whole dump in 9 of 14 (5 of 6 after the read), work left
//   behind in 6; after 634 to 1 216 ms (median 770, ratio 0.61), 14 of 14,
//   none left behind;
// - BM_QuitWhileSearchingDuringTheIndexFill: before 1 364 to 2 591 ms
//   (median 1 579, ratio 1.30), 3 of 14 over two seconds, a new whole dump
//   in 7 of 14, work left behind in 10; after 840 to 1 647 ms (median 1 116,
//   ratio 0.82), none over, 14 of 14 with a new whole dump, none left
//   behind. The pool's wait (the dump) took 537 to 1 358 ms of it; the
//   checkpoint, which after the read copies what the text index's fill
//   wrote into the log, 0 to 907 ms, whole every time: that copy is not
//   bounded by its wait, and is what is left between this quit and two
//   seconds.
//
// The library kept across visits, its company menu filled when it opens, the
// program before and after in turns on two busy cores (taskset -c 6,7,
// --busy, 8 s watched, machine load 5 to 14), over copies of libraries of
// 12 000 and 50 000 meetings; medians of rounds of five runs, the empty
// window's longest after its first answer 6 to 10 ms in the same minutes:
// - first visit, longest from the click: 12 000 before 88 and 65 ms, after
//   65 and 49 ms; 50 000 before 62 ms (worst 94), after 53 ms (worst 76).
//   Within the noise of the machine: the first visit still makes the screen;
// - second visit ("Teilnehmer", then "Transkripte" a second later): 12 000
//   before 24 ms, the list after 63 ms, after 10 ms, the list after 14 ms;
//   50 000 before 24 ms, the list after 195 ms (its rows gathered anew),
//   after 18 ms, the list after 27 ms.
// Sampled at 12 000 (before), the first visit's wait is its first paint: of
// about 25 ms of the main thread's own time after the click, 13 ms are the
// flush to the X server, 6 ms making the screen, 3 ms its layout, 3 ms its
// painting. The X server of this world offers MIT-SHM; the program turns it
// off itself (main.cpp, QT_XCB_NO_MITSHM, for the recording's pulses), so a
// user's X server is sent every repainted pixel over the connection too. The
// same program with shared memory, in the same rounds: 12 000 first visit 25
// ms (worst 30), 50 000 44 ms (worst 52), within two frames of the empty
// window at 12 000. Its cost, QuietBench on a bare Xvfb (10 s, cores 6,7
// without busy loops): a running recording 1.6 % of a core instead of 0.9 %
// from the sine source and 2.4 % instead of 1.4 % from 20 ms blocks (over
// its goal of 2 %), the main thread waking 19.8 times a second instead of 12.6 and the xcb
// event thread 13 to 15 times; a paused recording 0.1 to 0.3 % either way,
// since a pause no longer repaints.
// A later round, the same program with and without shared memory in turns
// (taskset -c 4,5, --busy, 4 s watched, machine load about 15), two rounds of
// five runs, the empty window (without shared memory) 6 to 10 ms: first
// visit, longest from the click, 12 000 without 86 and 93 ms (worst 112 and
// 178), with 47 and 48 ms (worst 56 and 63); 50 000 without 76 and 95 ms
// (worst 133 and 113), with 48 and 36 ms (worst 61 and 50). What it costs a
// recording, and why it stays off: QuietBench's header.
//
// The first click against any screen's first visit. The pointer now reaches
// the sidebar row before the click (a user's does; before, the click was the
// pointer's first arrival), and BM_PromptsOpenedAtOnce opens "Prompts", a
// screen that reads nothing of the meetings, in the same way: what any
// screen's first paint costs in those moments. Two busy cores (taskset -c
// 6,7, --busy), five runs each, the empty window 4 to 9 ms:
// - machine load about 2: 12 000 the library 32 to 54 ms (median 42),
//   Prompts 20 to 35 (median 23); 50 000 the library 25 to 53 (median 27),
//   Prompts 20 to 42 (median 24);
// - load 4 to 6, the sidebar's focus change before and after in turns
//   (12 000, three rounds): before 29 to 64 ms (medians 50, 54, 43), after
//   28 to 66 (medians 47, 52, 34). A focus leaving the sidebar repainted all
//   601 px of its rows and sent them to the X server (600 KB of the 2.6 MB
//   of the click and the typing); now only the current row.
// In 99 of these 100 runs the longest wait was the click's and the typing's
// own answer; in one (50 000, load 7) a later hold of 44 ms against the
// click's 35. Sampled at 12 000: of the click's 55 ms on the
// clock, making the screen, its layout and its painting take 23 ms (13 ms of
// the main thread's own time), sending the frame 26 ms (10.5 ms own); the
// read's steps between them 5 to 6 ms each. Through shared memory the
// same program (in turns, two rounds, load 3 to 7) answered the click in 19
// to 88 ms (medians 30 and 22) against 38 to 98 (medians 67 and 39); what
// that costs a running recording: QuietBench's header.
//
// The reads' own account: each run prints the longest step the program's
// clock gave any read beside the window ("the longest N ms" of its log line)
// and, when that is over two frames, every read's line. Measured on cores 6,7
// shared with a whole test program and its own two busy loops started from
// another session (machine load 14 to 16, every core busy), five runs each,
// 12 000 and 50 000 meetings, the library and Prompts: over 70 runs the
// reads' longest step had a median of 8 to 27 ms, and was over two frames in
// 18 runs (up to 2 780 ms); the empty window's longest after its first
// answer over two frames in 20 (up to 843 ms). Recorded with `perf sched`
// (one run, the longest step 1 955 ms): the main thread was switched out in
// the middle of a step while runnable and came back 1 948 ms later; on its
// core the other session's busy loop ran 1 521 ms of that time and a test's
// ffprobe 360 ms, the program 5 ms. The main thread had run 5 ms of the
// step before the switch and 3 ms after it. What holds the window that long there is the machine's scheduler
// sharing a core between sessions, which the empty window meets as well, not
// the read's work.
// The same on the measure's own set-up, the bench's two busy loops alone on
// cores 6,7 (--busy) while the other six cores ran whole test programs with
// their own (machine load 12 to 13), five runs each: the reads' longest step
// 13 to 33 ms in all 20 runs, at most two frames; "Die Bibliothek wird
// gelesen …" at the click in 10 of 10; the library's first click 38 to 109
// ms at 12 000 (median 72) and 63 to 93 ms at 50 000 (median 77), the
// click's own answer the longest wait in each; Prompts 35 to 70 ms (median
// 39) and 26 to 47 ms (median 32), its own answer 1 to 6 ms, the rest the
// read's steps and the window's other work; the empty window 7 to 13 ms.
#include "BenchSupport.h"
#include "e2e/EndToEndWorld.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContainer.h"
#include "platform/persistence/SqliteDatabase.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QThread>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

QString u(const char* s) { return QString::fromUtf8(s); }
double msBetween(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double, std::milli>(to - from).count(); }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}
double worst(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }

int watchSeconds()
{
    const int s = qEnvironmentVariableIntValue("HALVORA_ANSWER_SECONDS");
    return s > 0 ? s : 12;
}

struct Library {
    QString dataHome;
    qint64 meetings = 0;
    QString store() const { return dataHome + u("/Halvora/Halvora.store"); }
    QString dumps() const { return dataHome + u("/Halvora/Dumps"); }
};
std::vector<Library> libraries;

qint64 meetingsIn(const QString& store)
{
    SqliteDatabase db;
    if (!QFileInfo::exists(store) || !db.open(store, SqliteDatabase::Mode::ReadOnly))
        return 0;
    return db.scalarInt(u("SELECT COUNT(*) FROM ZTRANSCRIPTION")).value_or(0);
}

// Whether a process has ended: gone, or a zombie nobody has reaped yet.
bool ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) == "Z";
}

// Waits for a process to end, looking every two milliseconds; the moment it
// was seen ended, or nothing after timeoutMs.
std::optional<Clock::time_point> waitForEnd(qint64 pid, int timeoutMs)
{
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < until) {
        if (ended(pid))
            return Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
}

// The X server's side of the windows: when each top-level window was mapped
// (the moment the user sees it appear), told by a connection of its own.
class MapWatch {
public:
    ~MapWatch()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (conn_)
            xcb_disconnect(conn_);
    }

    bool start(const QString& display)
    {
        conn_ = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (!conn_ || xcb_connection_has_error(conn_))
            return false;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_request_check(conn_, xcb_change_window_attributes_checked(conn_, root, XCB_CW_EVENT_MASK, &mask));
        thread_ = std::thread([this] { run(); });
        return true;
    }

    // The first window at least minWidth × minHeight mapped after `from`.
    std::optional<Clock::time_point> firstMapAfter(Clock::time_point from, int minWidth = 0, int minHeight = 0) const
    {
        std::lock_guard lock(mutex_);
        for (const Map& m : maps_)
            if (m.at >= from && m.width >= minWidth && m.height >= minHeight)
                return m.at;
        return std::nullopt;
    }

private:
    struct Map {
        Clock::time_point at;
        int width;
        int height;
    };
    void run()
    {
        pollfd fd {xcb_get_file_descriptor(conn_), POLLIN, 0};
        while (!stop_) {
            xcb_generic_event_t* event = xcb_poll_for_event(conn_);
            if (!event) {
                if (xcb_connection_has_error(conn_))
                    return;
                ::poll(&fd, 1, 20);
                continue;
            }
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const auto at = Clock::now();
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                int width = 0, height = 0;
                if (xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, map->window), nullptr)) {
                    width = g->width;
                    height = g->height;
                    std::free(g);
                }
                std::lock_guard lock(mutex_);
                maps_.push_back({at, width, height});
            }
            std::free(event);
        }
    }

    xcb_connection_t* conn_ = nullptr;
    std::thread thread_;
    std::atomic_bool stop_ {false};
    mutable std::mutex mutex_;
    std::vector<Map> maps_;
};

// A main window is larger than this; the start's small window is not.
constexpr int kMainMinWidth = 600;
constexpr int kMainMinHeight = 400;

QProcessEnvironment emptyWindowEnvironment(EndToEndWorld& world, const QString& socket)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u("DISPLAY"), world.display());
    env.insert(u("QT_QPA_PLATFORM"), u("xcb"));
    // As the program sets it for itself.
    env.insert(u("QT_XCB_NO_MITSHM"), u("1"));
    env.insert(u("QT_PLUGIN_PATH"), u(HALVORA_UI_DRIVER_PLUGIN_DIR));
    env.insert(u("QT_QPA_GENERIC_PLUGINS"), u("halvorauidriver"));
    env.insert(u("HALVORA_UI_DRIVER_SOCKET"), socket);
    return env;
}

// The settings of someone who has used this library before; with the weekly
// check of the whole file due, or done today.
void writeSettings(EndToEndWorld& world, bool checkDue)
{
    const QString folder = world.home() + u("/.config/Halvora");
    QDir().mkpath(folder);
    QSettings conf(folder + u("/Halvora.conf"), QSettings::IniFormat);
    conf.setValue(u("onboarding.completed"), true);
    for (const char* k : {"migration.attendeesLegacyHarvestV1", "migration.profileFieldsV30", "migration.speakerMappingUserLockedV3P13",
             "migration.reviewItemsV1", "migration.speakerAttributionV1", "migration.aiContextV1", "migration.attendeesV2",
             "migration.attendeesRepairV1", "migration.processedAtV1", "migration.cloudJobIdV1", "migration.settingsTakeoverV1"})
        conf.setValue(QLatin1String(k), true);
    if (checkDue)
        conf.remove(u("store.lastIntegrityCheck"));
    else
        conf.setValue(u("store.lastIntegrityCheck"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    conf.sync();
}

// The world over one library: the program's data folder is the library's.
bool prepareWorld(benchmark::State& state, EndToEndWorld& world, MapWatch& maps, const Library& library)
{
    if (!world.start()) {
        state.SkipWithError(qPrintable(world.error()));
        return false;
    }
    if (!maps.start(world.display())) {
        state.SkipWithError("cannot watch the X server's windows");
        return false;
    }
    const QString data = world.home() + u("/.local/share/Halvora");
    QDir(data).removeRecursively();
    if (!QFile::link(library.dataHome + u("/Halvora"), data)) {
        state.SkipWithError("cannot point the program at the library");
        return false;
    }
    return true;
}

// perf sampling the program's main thread with its stacks, on the monotonic
// clock the benchmark prints its moments in.
QStringList perfPrefix(const QString& output)
{
    return {u("perf"), u("record"), u("-q"), u("-F"), u("1999"), u("-k"), u("CLOCK_MONOTONIC"), u("--call-graph"), u("dwarf,16384"),
        u("-o"), output, u("--")};
}

// What the answers of one window told.
struct Answers {
    bool ok = false;
    QString error;
    Clock::time_point shown;
    // The longest a request waited after the window was mapped, and when.
    double longestMs = 0;
    double longestAtMs = 0;
    // The same after the first answer once the window showed, which waits
    // for the window's first paint: what the work behind it costs.
    double longestLaterMs = 0;
    // Requests that waited longer than two frames.
    int slow = 0;
    int asked = 0;
};

// Asks the window at `path` whether it is visible, a request every few
// milliseconds, until `seconds` after the X server mapped it; a request's wait
// counts from when it was sent or the window was mapped, whichever came later.
Answers watchAnswers(UiDriverClient& ui, const MapWatch& maps, Clock::time_point launched, int seconds)
{
    constexpr auto kEvery = std::chrono::milliseconds(4);
    Answers out;
    std::optional<Clock::time_point> mapped;
    bool seen = false;
    const auto giveUp = launched + std::chrono::minutes(3);
    for (;;) {
        const auto sent = Clock::now();
        const QJsonObject reply = ui.find(u("main"));
        const auto got = Clock::now();
        if (!reply.value(u("ok")).toBool()) {
            out.error = ui.lastError();
            return out;
        }
        if (!mapped)
            mapped = maps.firstMapAfter(launched, kMainMinWidth, kMainMinHeight);
        seen = seen || reply.value(u("visible")).toBool();
        if (mapped && seen) {
            const double waited = msBetween(std::max(sent, *mapped), got);
            if (out.asked > 0)
                out.longestLaterMs = std::max(out.longestLaterMs, waited);
            ++out.asked;
            out.slow += waited > 33.4;
            if (waited > out.longestMs) {
                out.longestMs = waited;
                out.longestAtMs = msBetween(*mapped, got);
            }
            if (msBetween(*mapped, got) >= seconds * 1000.0) {
                out.ok = true;
                out.shown = *mapped;
                return out;
            }
        }
        if (got > giveUp) {
            out.error = u("the main window did not show");
            return out;
        }
        std::this_thread::sleep_until(sent + kEvery);
    }
}

// The empty window's answers, watched as the program's are.
Answers emptyWindowAnswers(EndToEndWorld& world, const MapWatch& maps, int seconds)
{
    const QString socket = world.runtimeDir() + u("/empty-window-driver");
    QProcess empty;
    empty.setProcessEnvironment(emptyWindowEnvironment(world, socket));
    empty.setStandardOutputFile(QProcess::nullDevice());
    empty.setStandardErrorFile(QProcess::nullDevice());
    const auto launched = Clock::now();
    empty.start(QCoreApplication::applicationFilePath(), {u("--empty-window")});
    UiDriverClient ui;
    Answers out;
    if (!empty.waitForStarted(10000) || !ui.connectTo(socket, 20000))
        out.error = u("the empty window did not start");
    else
        out = watchAnswers(ui, maps, launched, seconds);
    ui.disconnect();
    empty.kill();
    empty.waitForFinished(5000);
    return out;
}

QString readFrom(const QString& path, qint64 offset)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(std::min(offset, f.size())))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// The program's log, read from where the run began.
class LogSince {
public:
    explicit LogSince(const EndToEndWorld& world)
        : path_(world.logDir() + u("/app.log"))
        , from_(QFileInfo(path_).size())
    {
    }
    QString text() const { return readFrom(path_, from_); }

private:
    QString path_;
    qint64 from_;
};

// The milliseconds the log says the meetings took to be read beside the window.
std::optional<double> readBesideMs(const QString& log)
{
    static const QRegularExpression line(u("rows of ZTRANSCRIPTION beside the window in (\\d+) ms"));
    const QRegularExpressionMatch m = line.match(log);
    return m.hasMatch() ? std::optional<double>(m.captured(1).toDouble()) : std::nullopt;
}

// The longest step the program's own clock gave any of its reads beside the
// window (each table's log line); none when no read has ended yet.
std::optional<double> longestReadStepMs(const QString& log)
{
    static const QRegularExpression line(u("beside the window in \\d+ ms, \\d+ steps, the longest (\\d+) ms"));
    std::optional<double> longest;
    for (auto it = line.globalMatch(log); it.hasNext();)
        longest = std::max(longest.value_or(0.0), it.next().captured(1).toDouble());
    return longest;
}

// The quit's own account of its last steps (QuitSequence::finish), from
// "the pool's work" on; empty when the log has none.
QString lastStepsOf(const QString& log)
{
    static const QRegularExpression line(u("Quit's last steps, (.*)"));
    const QRegularExpressionMatch m = line.match(log);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// The newest dump: its name and size, and whether it lists every meeting and
// ends as a whole dump does.
struct Dump {
    QString name;
    qint64 size = 0;
    bool whole = false;
};
Dump newestDump(const Library& library)
{
    const QStringList names = QDir(library.dumps()).entryList({u("*_database-dump.md")}, QDir::Files, QDir::Name);
    if (names.isEmpty())
        return {};
    Dump d {names.last(), QFileInfo(library.dumps() + u("/") + names.last()).size(), false};
    const QString text = readFrom(library.dumps() + u("/") + d.name, 0);
    // Two dumps of one second share a file; the later one is below.
    const QString last = text.mid(text.lastIndexOf(u("# Halvora - Database Dump")));
    d.whole = last.contains(QStringLiteral("- **Transkriptionen:** %1\n").arg(library.meetings)) && last.contains(u("- **Datenbank:** "));
    return d;
}
}

// The longest the main window did not answer in its first seconds, over the
// library, against an empty Qt window on the same X server in the same
// minute; beside it the time the meetings took to be read beside the window
// (from the log) and how many requests waited longer than two frames.
static void BM_LongestUnansweredAfterTheWindow(benchmark::State& state, const Library& library)
{
    const int seconds = watchSeconds();
    EndToEndWorld world;
    MapWatch maps;
    if (!prepareWorld(state, world, maps, library))
        return;
    std::vector<double> longest, later, anchors, anchorsLater, reads, shownAt, slow;
    for (auto _ : state) {
        const Answers empty = emptyWindowAnswers(world, maps, seconds);
        if (!empty.ok) {
            state.SkipWithError(qPrintable(empty.error));
            return;
        }
        writeSettings(world, false);
        const LogSince log(world);
        const QString perfDir = qEnvironmentVariable("HALVORA_ANSWER_PERF_DIR");
        const bool sampled = !perfDir.isEmpty() && longest.empty();
        world.setLaunchPrefix(sampled ? perfPrefix(perfDir + u("/answers-%1.data").arg(library.meetings)) : QStringList());
        const auto launched = Clock::now();
        if (!world.launchApp()) {
            state.SkipWithError(qPrintable(world.error()));
            return;
        }
        const Answers program = watchAnswers(world.ui(), maps, launched, seconds);
        if (sampled)
            std::printf("  (perf: the window showed at %.3f s of the monotonic clock)\n",
                std::chrono::duration<double>(program.shown.time_since_epoch()).count());
        if (!program.ok) {
            state.SkipWithError(qPrintable(program.error + u("\n") + world.appReport()));
            return;
        }
        if (!world.quitApp()) {
            state.SkipWithError(qPrintable(u("the program did not quit: ") + world.appReport()));
            return;
        }
        longest.push_back(program.longestMs);
        later.push_back(program.longestLaterMs);
        anchors.push_back(empty.longestMs);
        anchorsLater.push_back(empty.longestLaterMs);
        shownAt.push_back(msBetween(launched, program.shown));
        slow.push_back(program.slow);
        const std::optional<double> read = readBesideMs(log.text());
        reads.push_back(read.value_or(-1));
        std::printf("  run %zu: longest unanswered %.0f ms (%.0f ms after the window showed), after the first answer %.0f ms, %d of %d "
                    "requests over two frames; empty window %.0f ms, after its first answer %.0f ms; window after %.0f ms; meetings read "
                    "beside it in %s ms\n",
            longest.size(), program.longestMs, program.longestAtMs, program.longestLaterMs, program.slow, program.asked, empty.longestMs,
            empty.longestLaterMs, shownAt.back(),
            read ? qPrintable(QString::number(*read)) : "(not within the watch)");
        std::fflush(stdout);
    }
    state.counters["meetings"] = double(library.meetings);
    state.counters["longest_ms"] = median(longest);
    state.counters["longest_worst_ms"] = worst(longest);
    state.counters["empty_window_ms"] = median(anchors);
    state.counters["empty_window_worst_ms"] = worst(anchors);
    state.counters["beyond_empty_ms"] = median(longest) - median(anchors);
    state.counters["later_ms"] = median(later);
    state.counters["later_worst_ms"] = worst(later);
    state.counters["empty_window_later_ms"] = median(anchorsLater);
    state.counters["slow_requests"] = median(slow);
    state.counters["read_ms"] = median(reads);
    state.counters["read_worst_ms"] = worst(reads);
    state.counters["window_after_ms"] = median(shownAt);
    state.counters["watched_s"] = seconds;
    reportAgainstAnchor(state, median(longest), median(anchors));
}

// "Transkripte" clicked the moment the main window answers, while the
// meetings are still read beside it, and a search typed into the library at
// once ("Besprechung 4711"): the longest a request waited from the click on (the
// click's and the typing's own answers included) within the watched seconds,
// against the empty window's longest in the same minute; beside it how long
// after the click the list showed, and whether the library said it was still
// being read when it opened. Then the second visit: "Teilnehmer" chosen, and
// a second later "Transkripte" again: the longest wait from that click on
// within 3 s, and how long after it the list showed.
// `section`: the sidebar row clicked first. "Prompts" is a screen that reads
// nothing of the meetings, the anchor for what any screen's first visit costs
// in the same moments; only the library is searched and visited again.
static void BM_SectionOpenedAtOnce(benchmark::State& state, const Library& library, const QString& section)
{
    const bool isLibrary = section == u("Transkripte");
    const int seconds = watchSeconds();
    EndToEndWorld world;
    MapWatch maps;
    if (!prepareWorld(state, world, maps, library))
        return;
    std::vector<double> longest, anchors, listed, clicks, againLongest, againListed, steps;
    int readingSaid = 0;
    for (auto _ : state) {
        const Answers empty = emptyWindowAnswers(world, maps, seconds);
        if (!empty.ok) {
            state.SkipWithError(qPrintable(empty.error));
            return;
        }
        writeSettings(world, false);
        const LogSince log(world);
        const QString perfDir = qEnvironmentVariable("HALVORA_ANSWER_PERF_DIR");
        const bool sampled = !perfDir.isEmpty() && longest.empty();
        world.setLaunchPrefix(sampled ? perfPrefix(perfDir + u("/library-%1.data").arg(library.meetings)) : QStringList());
        const auto launched = Clock::now();
        if (!world.launchApp()) {
            state.SkipWithError(qPrintable(world.error()));
            return;
        }
        UiDriverClient& ui = world.ui();
        std::optional<Clock::time_point> mapped;
        while (!(mapped && ui.visible(u("main"))) && Clock::now() < launched + std::chrono::minutes(3)) {
            mapped = maps.firstMapAfter(launched, kMainMinWidth, kMainMinHeight);
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        if (!mapped) {
            state.SkipWithError(qPrintable(u("the main window did not show\n") + world.appReport()));
            return;
        }
        // The pointer arrives over the row first, as a user's does before the
        // click: the repaint of its arrival is not the click's.
        if (!ui.pointAtRowTitled(u("main/sidebarList"), section)) {
            state.SkipWithError(qPrintable(u("the pointer could not reach the section: ") + ui.lastError()));
            return;
        }
        for (int i = 0; i < 5; ++i) {
            ui.find(u("main"));
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        const auto clicked = Clock::now();
        if (sampled)
            std::printf("  (perf: clicked at %.3f s of the monotonic clock)\n", std::chrono::duration<double>(clicked.time_since_epoch()).count());
        double worstWait = 0;
        const auto asked = [&](const std::function<bool()>& request) {
            const auto sent = Clock::now();
            const bool ok = request();
            worstWait = std::max(worstWait, msBetween(sent, Clock::now()));
            return ok;
        };
        if (!asked([&] { return ui.clickRowTitled(u("main/sidebarList"), section); })
            || (isLibrary && !asked([&] { return ui.type(u("main/librarySearchField"), u("Besprechung 4711")); }))) {
            state.SkipWithError(qPrintable(u("the section could not be opened: ") + ui.lastError()));
            return;
        }
        const double clickMs = worstWait;
        const bool reading = isLibrary && ui.visible(u("main/libraryReading"));
        std::optional<double> shown;
        int turn = 0;
        while (msBetween(clicked, Clock::now()) < seconds * 1000.0) {
            const auto sent = Clock::now();
            // Every 25th request asks for the list instead of the window.
            const bool list = isLibrary && !shown && ++turn % 25 == 0;
            const QJsonObject reply = ui.find(list ? u("main/libraryList") : u("main"));
            const auto got = Clock::now();
            if (!reply.value(u("ok")).toBool()) {
                state.SkipWithError(qPrintable(ui.lastError()));
                return;
            }
            worstWait = std::max(worstWait, msBetween(sent, got));
            if (list && reply.value(u("visible")).toBool())
                shown = msBetween(clicked, got);
            std::this_thread::sleep_until(sent + std::chrono::milliseconds(4));
        }
        // The second visit: another section, then the library again; the
        // longest wait from that click on, and when its list showed.
        double againWait = 0;
        std::optional<double> againShown;
        if (isLibrary) {
            if (!ui.clickRowTitled(u("main/sidebarList"), u("Teilnehmer"))) {
                state.SkipWithError(qPrintable(u("another section could not be chosen: ") + ui.lastError()));
                return;
            }
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const auto again = Clock::now();
            if (!ui.clickRowTitled(u("main/sidebarList"), u("Transkripte"))) {
                state.SkipWithError(qPrintable(u("the library could not be opened again: ") + ui.lastError()));
                return;
            }
            againWait = msBetween(again, Clock::now());
            while (msBetween(again, Clock::now()) < 3000.0) {
                const auto sent = Clock::now();
                const QJsonObject reply = ui.find(againShown ? u("main") : u("main/libraryList"));
                const auto got = Clock::now();
                againWait = std::max(againWait, msBetween(sent, got));
                if (!againShown && reply.value(u("visible")).toBool())
                    againShown = msBetween(again, got);
                std::this_thread::sleep_until(sent + std::chrono::milliseconds(4));
            }
        }
        if (!world.quitApp()) {
            state.SkipWithError(qPrintable(u("the program did not quit: ") + world.appReport()));
            return;
        }
        longest.push_back(worstWait);
        anchors.push_back(empty.longestLaterMs);
        listed.push_back(shown.value_or(-1));
        againLongest.push_back(againWait);
        againListed.push_back(againShown.value_or(-1));
        clicks.push_back(clickMs);
        readingSaid += reading;
        const QString text = log.text();
        const std::optional<double> read = readBesideMs(text);
        const std::optional<double> step = longestReadStepMs(text);
        steps.push_back(step.value_or(-1));
        std::printf("  run %zu: longest unanswered from the click %.0f ms (the click and the typing %.0f ms); empty window after its "
                    "first answer %.0f ms; %s; list shown %s ms after the click; meetings read beside the window in %s ms, the reads' "
                    "longest step %s ms\n",
            longest.size(), worstWait, clickMs, empty.longestLaterMs, reading ? "\"reading\" said at the click" : "the list at the click",
            shown ? qPrintable(QString::number(*shown, 'f', 0)) : "(not within the watch)",
            read ? qPrintable(QString::number(*read)) : "(not within the watch)",
            step ? qPrintable(QString::number(*step)) : "(not within the watch)");
        // A step over two frames: the program's own account of every read, to see which one held the thread.
        if (step && *step > 33.0) {
            static const QRegularExpression reads(u("[^\n]*beside the window in [^\n]*"));
            for (auto it = reads.globalMatch(text); it.hasNext();)
                std::printf("    %s\n", qPrintable(it.next().captured(0)));
        }
        std::printf("  second visit: longest unanswered from its click %.0f ms; list shown %s ms after it\n", againWait,
            againShown ? qPrintable(QString::number(*againShown, 'f', 0)) : "(not within 3 s)");
        std::fflush(stdout);
    }
    state.counters["meetings"] = double(library.meetings);
    state.counters["longest_ms"] = median(longest);
    state.counters["longest_worst_ms"] = worst(longest);
    state.counters["again_longest_ms"] = median(againLongest);
    state.counters["again_list_shown_ms"] = median(againListed);
    state.counters["click_and_typing_ms"] = median(clicks);
    state.counters["empty_window_ms"] = median(anchors);
    state.counters["list_shown_ms"] = median(listed);
    state.counters["reading_said"] = readingSaid;
    state.counters["read_step_worst_ms"] = worst(steps);
    reportAgainstAnchor(state, median(longest), median(anchors));
}

// "Beenden" asked at each of these moments after the window showed, twice,
// with the weekly check of the whole file due, so the store's upkeep runs
// beside the read: from the ask to the process having ended, against two
// seconds. dumps_whole: runs after which the newest dump lists every meeting
// and ends whole; dumps_written: runs whose quit wrote one (a quit during
// the read leaves it out and keeps the last; one whose dump is not written
// within the quit's bound leaves it too); upkeep_left: runs whose store
// upkeep did not end within its bound; work_left: runs whose quit went on
// without the pool's work (the dump); read_done: runs whose meetings were
// read before the quit. BM_QuitWithTheLibraryOpen clicks "Transkripte" the
// moment the window answers, before the wait for the moment;
// BM_QuitWhileSearchingDuringTheIndexFill then types a text no meeting holds
// into the library's search, over a library whose text index has its newest
// 3 000 meetings still to fill (emptied again before each start, filled
// again after the benchmark), so the search reads every meeting's row while
// the fill writes beside it.
namespace {
// Where the user stands when the quit comes.
enum class QuitMoment { anywhere, libraryOpen, searchDuringTheIndexFill };

// The text index emptied again for the newest `rows` meetings and marked as
// being filled, as a start after the update that brought it finds it: its
// fill then runs beside the window at the next start, and a search reads
// every meeting's row.
bool unfillTextIndex(const Library& library, qint64 rows)
{
    SqliteDatabase db;
    if (!db.open(library.store()))
        return false;
    const EntityDescription& e = Transcription::entityDescription();
    const qint64 last = db.scalarInt(u("SELECT MAX(Z_PK) FROM %1").arg(e.table())).value_or(0);
    const qint64 from = std::max<qint64>(1, last - rows + 1);
    return db.exec(u("BEGIN; DELETE FROM %1 WHERE rowid >= %3; DELETE FROM %2 WHERE Z_PK >= %3; "
                     "CREATE TABLE IF NOT EXISTS Z_TEXTINDEXBUILD (ZTABLE VARCHAR PRIMARY KEY, ZNEXT INTEGER, ZLAST INTEGER); "
                     "INSERT OR REPLACE INTO Z_TEXTINDEXBUILD VALUES ('%5', %3, %4); COMMIT; PRAGMA wal_checkpoint(TRUNCATE)")
                       .arg(e.searchTable(), e.textInfoTable())
                       .arg(from)
                       .arg(last)
                       .arg(e.table()));
}

// Fills it again, so the other benchmarks find the library as it was.
bool refillTextIndex(const Library& library)
{
    SqliteDatabase db;
    if (!db.open(library.store()))
        return false;
    for (;;) {
        const ModelContainer::TextIndexProgress p = ModelContainer::continueTextIndex(db, Transcription::entityDescription(), 2000);
        if (!p.error.isEmpty())
            return false;
        if (p.complete)
            return db.exec(u("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
}
}

static void BM_QuitDuringTheRead(benchmark::State& state, const Library& library, QuitMoment where)
{
    static constexpr int kMomentsMs[] = {0, 150, 400, 1000, 2500, 5000, 9000};
    // Rows the index's fill still has before it at each start of the search's
    // runs: more than a run fills.
    constexpr qint64 kUnfilledRows = 3000;
    const bool libraryOpen = where != QuitMoment::anywhere;
    const bool searching = where == QuitMoment::searchDuringTheIndexFill;
    EndToEndWorld world;
    MapWatch maps;
    if (!prepareWorld(state, world, maps, library))
        return;
    std::vector<double> quits;
    int whole = 0, written = 0, left = 0, workLeft = 0, readDone = 0, runs = 0;
    for (auto _ : state) {
        for (int moment : kMomentsMs) {
            if (searching && !unfillTextIndex(library, kUnfilledRows)) {
                state.SkipWithError("the text index could not be emptied for its fill");
                return;
            }
            writeSettings(world, true);
            const Dump before = newestDump(library);
            const LogSince log(world);
            const auto launched = Clock::now();
            if (!world.launchApp()) {
                state.SkipWithError(qPrintable(world.error()));
                return;
            }
            UiDriverClient& ui = world.ui();
            std::optional<Clock::time_point> mapped;
            while (!mapped && Clock::now() < launched + std::chrono::minutes(3)) {
                ui.find(u("main"));
                mapped = maps.firstMapAfter(launched, kMainMinWidth, kMainMinHeight);
                std::this_thread::sleep_for(std::chrono::milliseconds(4));
            }
            if (!mapped) {
                state.SkipWithError(qPrintable(u("the main window did not show\n") + world.appReport()));
                return;
            }
            if (libraryOpen && !ui.clickRowTitled(u("main/sidebarList"), u("Transkripte"))) {
                state.SkipWithError(qPrintable(u("the library could not be opened: ") + ui.lastError()));
                return;
            }
            // A text no meeting holds: the search reads every row.
            if (searching && !ui.type(u("main/librarySearchField"), u("Zürichsee-Protokoll"))) {
                state.SkipWithError(qPrintable(u("the library could not be searched: ") + ui.lastError()));
                return;
            }
            std::this_thread::sleep_until(*mapped + std::chrono::milliseconds(moment));
            const qint64 pid = world.appPid();
            const auto asked = Clock::now();
            ui.trigger(u("main"), u("Beenden"));
            const std::optional<Clock::time_point> end = waitForEnd(pid, 60000);
            if (!end) {
                state.SkipWithError(qPrintable(u("the program did not end within a minute of the quit\n") + world.appReport()));
                return;
            }
            world.killApp();
            const double ms = msBetween(asked, *end);
            quits.push_back(ms);
            const Dump after = newestDump(library);
            const QString text = log.text();
            const bool wrote = after.name != before.name || after.size != before.size;
            ++runs;
            whole += after.whole;
            written += wrote;
            const bool upkeepLeft = text.contains(u("The store's upkeep did not end within"));
            const bool poolLeft = text.contains(u("Quit goes on without work"));
            left += upkeepLeft;
            workLeft += poolLeft;
            readDone += readBesideMs(text).has_value();
            std::printf("  quit %5d ms after the window: %.0f ms; %s, newest dump %s%s%s\n", moment, ms,
                readBesideMs(text) ? "meetings read" : "meetings not read yet",
                wrote ? (after.whole ? "new and whole" : "new, NOT WHOLE") : (after.whole ? "the last whole one" : "NOT WHOLE"),
                upkeepLeft ? "; the store's upkeep left behind" : "", poolLeft ? "; the quit went on without the pool's work" : "");
            if (const QString steps = lastStepsOf(text); !steps.isEmpty())
                std::printf("    %s\n", qPrintable(steps));
            std::fflush(stdout);
        }
    }
    state.counters["meetings"] = double(library.meetings);
    state.counters["quit_ms"] = median(quits);
    state.counters["quit_worst_ms"] = worst(quits);
    state.counters["dumps_whole"] = double(whole) / std::max(runs, 1);
    state.counters["dumps_written"] = double(written) / std::max(runs, 1);
    state.counters["upkeep_left"] = left;
    state.counters["work_left"] = workLeft;
    state.counters["read_done"] = double(readDone) / std::max(runs, 1);
    reportAgainstAnchor(state, worst(quits), 2000);
    if (searching && !refillTextIndex(library))
        state.SkipWithError("the text index could not be filled again");
}

namespace {
// The meetings' covering index, which the update brought: dropped, so the
// next start is the first after the update; or built again.
bool dropCoveringIndex(const Library& library)
{
    SqliteDatabase db;
    if (!db.open(library.store()))
        return false;
    QStringList drops;
    SqliteStatement st = db.prepare(u("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'ZTRANSCRIPTION' "
                                      "AND name LIKE '%\\_NARROW' ESCAPE '\\'"));
    while (st.step())
        drops << u("DROP INDEX %1").arg(SqliteDatabase::quoteIdentifier(st.columnText(0)));
    for (const QString& drop : drops)
        if (!db.exec(drop))
            return false;
    return !ModelContainer::hasNarrowIndex(db, Transcription::entityDescription());
}

bool buildCoveringIndex(const Library& library)
{
    SqliteDatabase db;
    return db.open(library.store()) && ModelContainer::buildNarrowIndex(db, Transcription::entityDescription()).error.isEmpty();
}
}

// The first start after the update: from starting the process until the X
// server maps its first window, against the same for the empty window; then
// the stop asked by SIGTERM the moment that window shows, which leaves the
// library as the update found it, against two seconds. Afterwards the index
// is built again.
static void BM_FirstStartAfterTheUpdate(benchmark::State& state, const Library& library)
{
    EndToEndWorld world;
    MapWatch maps;
    if (!prepareWorld(state, world, maps, library))
        return;
    std::vector<double> firsts, anchors, stops;
    for (auto _ : state) {
        if (!dropCoveringIndex(library)) {
            state.SkipWithError("the covering index could not be dropped");
            return;
        }
        {
            QProcess empty;
            empty.setProcessEnvironment(emptyWindowEnvironment(world, world.runtimeDir() + u("/empty-window-driver")));
            const auto launched = Clock::now();
            empty.start(QCoreApplication::applicationFilePath(), {u("--empty-window")});
            std::optional<Clock::time_point> mapped;
            while (!mapped && Clock::now() < launched + std::chrono::seconds(30)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                mapped = maps.firstMapAfter(launched);
            }
            empty.kill();
            empty.waitForFinished(5000);
            if (!mapped) {
                state.SkipWithError("the empty window did not show");
                return;
            }
            anchors.push_back(msBetween(launched, *mapped));
        }
        writeSettings(world, false);
        const LogSince log(world);
        const QString perfDir = qEnvironmentVariable("HALVORA_ANSWER_PERF_DIR");
        const bool sampled = !perfDir.isEmpty() && firsts.empty();
        world.setLaunchPrefix(sampled ? perfPrefix(perfDir + u("/first-start-%1.data").arg(library.meetings)) : QStringList());
        const auto launched = Clock::now();
        if (!world.launchApp()) {
            state.SkipWithError(qPrintable(world.error()));
            return;
        }
        if (sampled)
            std::printf("  (perf: launched at %.3f s of the monotonic clock)\n", std::chrono::duration<double>(launched.time_since_epoch()).count());
        std::optional<Clock::time_point> mapped;
        while (!mapped && Clock::now() < launched + std::chrono::minutes(3)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            mapped = maps.firstMapAfter(launched);
        }
        if (!mapped) {
            state.SkipWithError(qPrintable(u("no window showed\n") + world.appReport()));
            return;
        }
        const qint64 pid = world.appPid();
        const auto asked = Clock::now();
        ::kill(pid_t(pid), SIGTERM);
        const std::optional<Clock::time_point> end = waitForEnd(pid, 60000);
        if (!end) {
            state.SkipWithError(qPrintable(u("the program did not end within a minute of SIGTERM\n") + world.appReport()));
            return;
        }
        world.killApp();
        firsts.push_back(msBetween(launched, *mapped));
        stops.push_back(msBetween(asked, *end));
        const QString text = log.text();
        std::printf("  first window after %.0f ms (empty window %.0f ms); stopped in %.0f ms%s\n", firsts.back(), anchors.back(),
            stops.back(), text.contains(u("Built the covering index")) ? " (the index was built first)" : "");
        std::fflush(stdout);
    }
    const bool rebuilt = buildCoveringIndex(library);
    state.counters["meetings"] = double(library.meetings);
    state.counters["first_window_ms"] = median(firsts);
    state.counters["first_window_worst_ms"] = worst(firsts);
    state.counters["empty_window_ms"] = median(anchors);
    state.counters["stop_ms"] = median(stops);
    state.counters["stop_worst_ms"] = worst(stops);
    state.counters["stop_ratio"] = worst(stops) / 2000;
    state.counters["index_rebuilt"] = rebuilt ? 1 : 0;
    reportAgainstAnchor(state, median(firsts), median(anchors));
}

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--empty-window") == 0) {
        QApplication app(argc, argv);
        QWidget window;
        window.setObjectName(u("main"));
        window.resize(1000, 700);
        window.show();
        return app.exec();
    }
    bool busy = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--library=", 10) == 0)
            libraries.push_back({QDir(QString::fromLocal8Bit(argv[i] + 10)).absolutePath(), 0});
        else if (std::strcmp(argv[i], "--busy") == 0)
            busy = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    // Before any thread: the loops are forks of this process.
    if (busy)
        startBusyLoops();
    // The room's feeder writes into a pipe whose reader may go first.
    signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    std::printf("set-up: %d cores, %s\n", CPU_COUNT(&allowed), busy ? "each with a busy loop" : "no busy loops");
    for (Library& l : libraries) {
        l.meetings = meetingsIn(l.store());
        std::printf("library %s: %lld meetings\n", qPrintable(l.dataHome), qlonglong(l.meetings));
        if (l.meetings <= 0)
            continue;
        const std::string size = std::to_string(l.meetings);
        benchmark::RegisterBenchmark(("BM_LongestUnansweredAfterTheWindow/" + size).c_str(), BM_LongestUnansweredAfterTheWindow, l)
            ->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_QuitDuringTheRead/" + size).c_str(), BM_QuitDuringTheRead, l, QuitMoment::anywhere)
            ->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_QuitWithTheLibraryOpen/" + size).c_str(), BM_QuitDuringTheRead, l, QuitMoment::libraryOpen)
            ->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_QuitWhileSearchingDuringTheIndexFill/" + size).c_str(), BM_QuitDuringTheRead, l,
            QuitMoment::searchDuringTheIndexFill)
            ->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_LibraryOpenedAtOnce/" + size).c_str(), BM_SectionOpenedAtOnce, l, u("Transkripte"))
            ->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_PromptsOpenedAtOnce/" + size).c_str(), BM_SectionOpenedAtOnce, l, u("Prompts"))
            ->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_FirstStartAfterTheUpdate/" + size).c_str(), BM_FirstStartAfterTheUpdate, l)
            ->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
    }
    std::fflush(stdout);
    const int rc = runBenchmarks(argc, argv);
    stopBusyLoops();
    return rc;
}
