#include "platform/audio/MediaPlayback.h"
#include "support/AudioTestUtil.h"
#include "support/FifoTrap.h"
#include "support/HostileFile.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMediaPlayer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {
// The property blocks `pactl list <what>` prints for this process.
QStringList ourBlocks(const QString& what)
{
    const QString pid = QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid());
    return AudioTestUtil::pactl({ QStringLiteral("list"), what })
        .split(QRegularExpression(QStringLiteral("\n(?=\\S)")))
        .filter(pid);
}
}

// The sound framework frees the main loop its PulseAudio sinks share when the
// last of them closes, and a player torn down while it opens its file then
// aborts the program. Once the framework has started, one connection of ours
// holds that loop for good: a client on the sound server, playing nothing.
TEST(MediaPlaybackTest, OnceStartedTheFrameworkKeepsItsSoundOutputLoopWithoutAStream)
{
    SKIP_WITHOUT_PULSE();
    MediaPlayback::warmUp().waitForFinished();
    ASSERT_TRUE(TestEnvironment::waitUntil([] { return !ourBlocks(QStringLiteral("clients")).filter(QStringLiteral("held output")).isEmpty(); }))
        << ourBlocks(QStringLiteral("clients")).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(ourBlocks(QStringLiteral("sink-inputs")).isEmpty()) << "the held output plays nothing";

    // Players come and go, the one still opening its file too; the loop stays.
    const QString path = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("kurz.mp3")),
        QStringLiteral("sine=frequency=440:duration=2"), { QStringLiteral("-c:a"), QStringLiteral("libmp3lame") });
    for (int i = 0; i < 3; ++i) {
        MediaPlayback::Player player = MediaPlayback::open(path);
        TestEnvironment::waitUntil([] { return false; }, i * 40);
    }
    EXPECT_EQ(ourBlocks(QStringLiteral("clients")).filter(QStringLiteral("held output")).size(), 1);
}

// The framework opens a player's file on the thread that asks for it. A
// replaced meeting file is refused before that (a FIFO held the main thread
// in its open for good, a device would be read without end); a regular file
// plays, its length read from the file the door opened.
TEST(MediaPlaybackTest, APlayerOpensOnlyARegularFileAndNeverWaitsForAFifo)
{
    SKIP_WITHOUT_PULSE();
    MediaPlayback::warmUp().waitForFinished();
    for (const HostileFile::Kind kind : {HostileFile::Kind::fifo, HostileFile::Kind::linkToDevZero, HostileFile::Kind::directory}) {
        SCOPED_TRACE(HostileFile::name(kind).toStdString());
        const QString path = AudioTestUtil::home(QStringLiteral("ersetzt.mp3"));
        FifoTrap trap;
        ASSERT_TRUE(kind == HostileFile::Kind::fifo ? trap.make(path) : HostileFile::put(path, kind));
        {
            MediaPlayback::Player player = MediaPlayback::open(path);
            EXPECT_TRUE(player->source().isEmpty()) << player->source().toString().toStdString();
        }
        EXPECT_FALSE(trap.fired()) << "the player waited in the open of a FIFO";
        QFile::remove(path);
        QDir(path).removeRecursively();
    }

    const QString path = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("echt.mp3")),
        QStringLiteral("sine=frequency=440:duration=2"), { QStringLiteral("-c:a"), QStringLiteral("libmp3lame") });
    MediaPlayback::Player player = MediaPlayback::open(path);
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return player->duration() > 1500; }, 20000)) << player->duration();
}

namespace {
// The media framework's own log lines of some categories, each at its level,
// handed to `onLine` (with whether the main thread logged it) in place of the
// framework's own printing, for as long as this lives. A race keeps it as its
// last member: it listens once the rest is made and stops before it goes.
class FrameworkLines {
public:
    using OnLine = std::function<void(const char* text, bool onMain)>;
    FrameworkLines(std::vector<std::pair<const char*, int>> categories, OnLine onLine)
        : categories_(std::move(categories))
        , onLine_(std::move(onLine))
    {
        gst_ = dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_NOLOAD);
        if (!gst_)
            return;
        messageText_ = reinterpret_cast<const char* (*)(void*)>(dlsym(gst_, "gst_debug_message_get"));
        addLog_ = reinterpret_cast<AddLog>(dlsym(gst_, "gst_debug_add_log_function"));
        removeLog_ = reinterpret_cast<unsigned (*)(LogFunction)>(dlsym(gst_, "gst_debug_remove_log_function"));
        defaultLog_ = reinterpret_cast<LogFunction>(dlsym(gst_, "gst_debug_log_default"));
        const auto threshold = reinterpret_cast<void (*)(const char*, int)>(dlsym(gst_, "gst_debug_set_threshold_for_name"));
        if (!messageText_ || !addLog_ || !removeLog_ || !defaultLog_ || !threshold)
            return;
        current = this;
        removeLog_(defaultLog_);
        addLog_(&FrameworkLines::log, nullptr, nullptr);
        for (const auto& [category, level] : categories_)
            threshold(category, level);
    }
    FrameworkLines(const FrameworkLines&) = delete;
    FrameworkLines& operator=(const FrameworkLines&) = delete;
    ~FrameworkLines()
    {
        if (!listening())
            return;
        removeLog_(&FrameworkLines::log);
        const auto unset = reinterpret_cast<void (*)(const char*)>(dlsym(gst_, "gst_debug_unset_threshold_for_name"));
        for (const auto& [category, level] : categories_)
            unset(category);
        addLog_(defaultLog_, nullptr, nullptr);
        current = nullptr;
    }
    bool listening() const { return current == this; }

    static constexpr int kInfo = 4;
    static constexpr int kDebug = 5;

private:
    using LogFunction = void (*)(void*, int, const char*, const char*, int, void*, void*, void*);
    using AddLog = void (*)(LogFunction, void*, void*);
    static inline FrameworkLines* current = nullptr;

    static void log(void*, int, const char*, const char*, int, void*, void* message, void*)
    {
        FrameworkLines* lines = current;
        if (const char* text = lines ? lines->messageText_(message) : nullptr)
            lines->onLine_(text, std::this_thread::get_id() == lines->mainThread_);
    }

    const std::vector<std::pair<const char*, int>> categories_;
    const OnLine onLine_;
    const std::thread::id mainThread_ = std::this_thread::get_id();
    void* gst_ = nullptr;
    const char* (*messageText_)(void*) = nullptr;
    AddLog addLog_ = nullptr;
    unsigned (*removeLog_)(LogFunction) = nullptr;
    LogFunction defaultLog_ = nullptr;
};
}

namespace {
// Forces the one order of events in which the media framework's player once
// froze the window for good, as a conversion ended with its meeting open:
// - the streaming thread, having found the file's sound, adds the sound output
//   to the pipeline and links it, but has not yet set its state;
// - the main thread, still setting the pipeline's state for the opening, finds
//   the new output and starts it, then seeks to the start: the seek holds the
//   output's state lock and waits for the streaming thread to stop;
// - the streaming thread goes on to set the output's state and waits for that
//   lock for good.
// The framework's own log lines are the handles: the main thread waits as its
// decoder has begun to open the file until an output was linked, and the
// streaming thread waits after the link until the seek has reached the output.
class OutputRace {
public:
    OutputRace() = default;
    OutputRace(const OutputRace&) = delete;
    OutputRace& operator=(const OutputRace&) = delete;
    // A thread held at a handle goes on before the handles go.
    ~OutputRace() { disarm(); }
    bool ready() const { return lines.listening(); }
    void disarm()
    {
        const std::lock_guard lock(mutex);
        armed = false;
        changed.notify_all();
    }
    bool openingHeld() const { return openingSeen; }
    // Whether the streaming thread linked the output while the opening ran.
    bool outputLinkedDuringTheOpening() const { return linkedDuringOpening; }

private:
    void line(const char* text, bool onMain)
    {
        if (onMain && std::strstr(text, "child 'uridecoder' is changing state asynchronously to PAUSED"))
            openingStarted();
        else if (onMain && std::strstr(text, "send seek event on element audiosink"))
            seekReachesTheOutput();
        else if (!onMain && std::strstr(text, "linked pad audioInputSelector:src to pad"))
            outputLinked();
    }
    void openingStarted()
    {
        std::unique_lock lock(mutex);
        if (!armed || openingSeen)
            return;
        openingSeen = true;
        changed.wait_for(lock, std::chrono::seconds(1), [this] { return linked || !armed; });
        linkedDuringOpening = linked;
    }
    void seekReachesTheOutput()
    {
        const std::lock_guard lock(mutex);
        seekReached = true;
        changed.notify_all();
    }
    void outputLinked()
    {
        std::unique_lock lock(mutex);
        if (!armed || linked)
            return;
        linked = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(1), [this] { return seekReached || !armed; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool armed = true;
    bool openingSeen = false;
    bool linked = false;
    bool linkedDuringOpening = false;
    bool seekReached = false;
    FrameworkLines lines { { { "GST_ELEMENT_PADS", FrameworkLines::kDebug }, { "GST_STATES", FrameworkLines::kInfo } },
        [this](const char* text, bool onMain) { line(text, onMain); } };
};
}

// A player opened as its file's first sound is decoded: the main thread's seek
// at the end of the opening and the streaming thread putting the sound output
// into the pipeline never overlap, in whatever order the two threads come.
TEST(MediaPlaybackTest, OpeningNeverOverlapsTheStreamingThreadConnectingTheSoundOutput)
{
    SKIP_WITHOUT_PULSE();
    MediaPlayback::warmUp().waitForFinished();
    const QString path = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("wettlauf.mp3")),
        QStringLiteral("sine=frequency=440:duration=2"), { QStringLiteral("-c:a"), QStringLiteral("libmp3lame") });
    OutputRace race;
    ASSERT_TRUE(race.ready());
    // A frozen main thread reports nothing: the watch ends the program.
    std::mutex mutex;
    std::condition_variable opened;
    bool done = false;
    std::thread watch([&] {
        std::unique_lock lock(mutex);
        if (!opened.wait_for(lock, std::chrono::seconds(30), [&] { return done; })) {
            std::fputs("The player's opening stands in a deadlock with its streaming thread\n", stderr);
            std::_Exit(1);
        }
    });
    MediaPlayback::Player player = MediaPlayback::open(path);
    {
        const std::lock_guard lock(mutex);
        done = true;
        opened.notify_all();
    }
    watch.join();
    race.disarm();
    EXPECT_TRUE(race.openingHeld()) << "the opening was not seen";
    EXPECT_FALSE(race.outputLinkedDuringTheOpening());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return player->mediaStatus() == QMediaPlayer::LoadedMedia; }, 20000))
        << player->mediaStatus();
    EXPECT_TRUE(player->hasAudio());
}

namespace {
// Holds the decoder's streaming thread as it adds the pad of a file's second
// sound stream (its first has its output connected by then), its streaming
// lock held, until the main thread has begun a seek. The framework's own log
// lines are the handles, as above.
class SecondStreamRace {
public:
    SecondStreamRace() = default;
    SecondStreamRace(const SecondStreamRace&) = delete;
    SecondStreamRace& operator=(const SecondStreamRace&) = delete;
    ~SecondStreamRace() { disarm(); }
    bool ready() const { return lines.listening(); }
    // From here on, the next seek of the main thread releases the pad.
    void arm()
    {
        const std::lock_guard lock(mutex);
        armed = true;
        seeking = false;
    }
    void disarm()
    {
        const std::lock_guard lock(mutex);
        armed = false;
        changed.notify_all();
    }
    bool padHeld()
    {
        const std::lock_guard lock(mutex);
        return held;
    }
    bool releasedBySeek()
    {
        const std::lock_guard lock(mutex);
        return released;
    }

private:
    void line(const char* text, bool onMain)
    {
        if (onMain && std::strstr(text, "creating seek rate"))
            seekBegins();
        else if (!onMain && std::strstr(text, "adding pad 'src_1'") && onQueueThread())
            secondPad();
    }
    // The decoder shows its streams from a queue's thread (the demuxer's
    // thread adds the queue's own pads of the same names).
    static bool onQueueThread()
    {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        return std::strncmp(name, "multiqueue", 10) == 0;
    }
    void seekBegins()
    {
        const std::lock_guard lock(mutex);
        seeking = true;
        changed.notify_all();
    }
    void secondPad()
    {
        std::unique_lock lock(mutex);
        if (!armed || held)
            return;
        held = true;
        released = changed.wait_for(lock, std::chrono::seconds(2), [this] { return seeking || !armed; }) && seeking;
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false;
    bool seeking = false;
    bool held = false;
    bool released = false;
    FrameworkLines lines { { { "GST_ELEMENT_PADS", FrameworkLines::kDebug }, { "GST_EVENT", FrameworkLines::kDebug } },
        [this](const char* text, bool onMain) { line(text, onMain); } };
};
}

// A file with two sound streams: the decoder adds the second stream's pad
// after the first one's output is connected, and a play and a speed change
// at that moment seek the player. The seek waits for the decoder's streaming
// thread; the window waits with it only as long as the framework needs,
// never for a turn that thread is kept from.
TEST(MediaPlaybackTest, APlayAndASpeedChangeAsTheSecondSoundStreamShowsNeverWaitForTheStreamingThread)
{
    SKIP_WITHOUT_PULSE();
    MediaPlayback::warmUp().waitForFinished();
    const QString path = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("zweispurig.m4a")),
        QStringLiteral("sine=frequency=440:duration=4"),
        { QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=880:duration=4"),
            QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1") });
    SecondStreamRace race;
    ASSERT_TRUE(race.ready());
    race.arm();
    MediaPlayback::Player player = MediaPlayback::open(path);
    race.arm(); // the opening's own seek released nothing
    // Half a second as a rule; on two busy cores once more than ten.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return race.padHeld(); }, 60000)) << "the second stream never showed";

    // The main thread's calls end well inside the streaming thread's longest
    // wait for the turn; a frozen one is seen by the watch.
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    bool stood = false;
    std::thread watch([&] {
        std::unique_lock lock(mutex);
        stood = !returned.wait_for(lock, std::chrono::seconds(2), [&] { return done; });
    });
    MediaPlayback::play(*player, true);
    MediaPlayback::setSpeed(*player, 1.5);
    {
        const std::lock_guard lock(mutex);
        done = true;
        returned.notify_all();
    }
    watch.join();
    race.disarm();
    EXPECT_TRUE(race.releasedBySeek()) << "the calls sought nothing while the pad was held";
    EXPECT_FALSE(stood) << "the play and the speed change waited for the streaming thread, which waited for them";
    EXPECT_TRUE(TestEnvironment::waitUntil([&] {
        return player->mediaStatus() == QMediaPlayer::LoadedMedia || player->mediaStatus() == QMediaPlayer::BufferedMedia;
    }, 20000)) << player->mediaStatus();
}
