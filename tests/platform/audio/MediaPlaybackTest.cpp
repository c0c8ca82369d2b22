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

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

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
    OutputRace()
    {
        gst = dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_NOLOAD);
        if (!gst)
            return;
        messageText = reinterpret_cast<const char* (*)(void*)>(dlsym(gst, "gst_debug_message_get"));
        addLog = reinterpret_cast<AddLog>(dlsym(gst, "gst_debug_add_log_function"));
        removeLog = reinterpret_cast<unsigned (*)(LogFunction)>(dlsym(gst, "gst_debug_remove_log_function"));
        defaultLog = reinterpret_cast<LogFunction>(dlsym(gst, "gst_debug_log_default"));
        const auto threshold = reinterpret_cast<void (*)(const char*, int)>(dlsym(gst, "gst_debug_set_threshold_for_name"));
        if (!messageText || !addLog || !removeLog || !defaultLog || !threshold)
            return;
        current = this;
        // Only our handles listen: the framework's own printing stays off.
        removeLog(defaultLog);
        addLog(&OutputRace::log, nullptr, nullptr);
        constexpr int kLevelInfo = 4;
        constexpr int kLevelDebug = 5;
        threshold("GST_ELEMENT_PADS", kLevelDebug);
        threshold("GST_STATES", kLevelInfo);
        armed = true;
    }
    ~OutputRace()
    {
        if (!current)
            return;
        disarm();
        removeLog(&OutputRace::log);
        const auto unset = reinterpret_cast<void (*)(const char*)>(dlsym(gst, "gst_debug_unset_threshold_for_name"));
        unset("GST_ELEMENT_PADS");
        unset("GST_STATES");
        addLog(defaultLog, nullptr, nullptr);
        current = nullptr;
    }
    bool ready() const { return armed; }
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
    using LogFunction = void (*)(void*, int, const char*, const char*, int, void*, void*, void*);
    using AddLog = void (*)(LogFunction, void*, void*);
    static inline OutputRace* current = nullptr;

    static void log(void*, int, const char*, const char*, int, void*, void* message, void*)
    {
        OutputRace* race = current;
        const char* text = race ? race->messageText(message) : nullptr;
        if (!text)
            return;
        const bool onMain = std::this_thread::get_id() == race->mainThread;
        if (onMain && std::strstr(text, "child 'uridecoder' is changing state asynchronously to PAUSED"))
            race->openingStarted();
        else if (onMain && std::strstr(text, "send seek event on element audiosink"))
            race->seekReachesTheOutput();
        else if (!onMain && std::strstr(text, "linked pad audioInputSelector:src to pad"))
            race->outputLinked();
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

    void* gst = nullptr;
    const char* (*messageText)(void*) = nullptr;
    AddLog addLog = nullptr;
    unsigned (*removeLog)(LogFunction) = nullptr;
    LogFunction defaultLog = nullptr;
    const std::thread::id mainThread = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false;
    bool openingSeen = false;
    bool linked = false;
    bool linkedDuringOpening = false;
    bool seekReached = false;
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
