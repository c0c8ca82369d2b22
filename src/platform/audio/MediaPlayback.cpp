#include "platform/audio/MediaPlayback.h"

#include "platform/OutsideFile.h"
#include "platform/WorkPool.h"

#include <QAudioOutput>
#include <QByteArrayView>
#include <QFile>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QMutex>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {
constexpr auto kLogSource = "Halvora/MediaPlayback";

// The framework's player connects its sound output on its streaming thread,
// as the decoder finds the file's sound: it adds the output to the pipeline,
// links it, then sets its state. A seek from the main thread in between (the
// one that ends every opening, or a pause or a speed change while the file
// still opens) holds the output's state lock while it waits for that
// streaming thread, which waits for the same lock: the window froze for good.
// The two never overlap: whoever connects an output, or seeks a player, first
// takes this one turn. A side that waits too long goes on without it, as
// before, rather than wait for good on a thread that is stuck elsewhere.
class PlayerTurn {
public:
    static PlayerTurn& shared()
    {
        static PlayerTurn turn;
        return turn;
    }
    // False when this thread has the turn already, or the wait ran out.
    bool take()
    {
        if (owner_.load() == std::this_thread::get_id())
            return false;
        if (!mutex_.try_lock_for(kLongestWait))
            return false;
        owner_.store(std::this_thread::get_id());
        return true;
    }
    void give()
    {
        owner_.store(std::thread::id());
        mutex_.unlock();
    }

private:
    static constexpr auto kLongestWait = std::chrono::seconds(3);
    std::timed_mutex mutex_;
    std::atomic<std::thread::id> owner_{};
};

// The framework's functions the decoders' handlers need, looked up once.
struct PadCalls {
    void* (*currentCaps)(void* pad) = nullptr;
    void* (*structureOf)(void* caps, unsigned index) = nullptr;
    const char* (*nameOf)(void* structure) = nullptr;
    void (*unref)(void* miniObject) = nullptr;
    bool ready() const { return currentCaps && structureOf && nameOf && unref; }
};
PadCalls padCalls;

// A player's decoder and the pads it shows. The player connects an output for
// the first pad of each kind it plays (sound, picture) and for none after it:
// only that pad's connecting takes the turn. A later pad waits for nothing, as
// its streaming thread holds its stream lock, which a seek holding the turn
// may be waiting for (a file with a second sound stream).
class DecoderPads {
public:
    // Whether the player connects an output for this pad.
    bool added(void* pad)
    {
        const Kind kind = kindOf(pad);
        if (kind == Kind::other)
            return false;
        const std::lock_guard lock(mutex_);
        kinds_.emplace_back(pad, kind);
        return std::count_if(kinds_.begin(), kinds_.end(), [kind](const auto& p) { return p.second == kind; }) == 1;
    }
    void removed(void* pad)
    {
        const std::lock_guard lock(mutex_);
        std::erase_if(kinds_, [pad](const auto& p) { return p.first == pad; });
    }

private:
    enum class Kind { sound, picture, other };
    // As the player tells them apart: by the name of the pad's current caps.
    static Kind kindOf(void* pad)
    {
        void* caps = padCalls.currentCaps(pad);
        if (!caps)
            return Kind::other;
        void* structure = padCalls.structureOf(caps, 0);
        const char* name = structure ? padCalls.nameOf(structure) : nullptr;
        const QByteArrayView type = name ? QByteArrayView(name) : QByteArrayView();
        const Kind kind = type.startsWith("audio/x-raw") ? Kind::sound
            : type.startsWith("video/x-raw")             ? Kind::picture
                                                         : Kind::other;
        padCalls.unref(caps);
        return kind;
    }
    std::mutex mutex_;
    std::vector<std::pair<void*, Kind>> kinds_;
};

// The turn a decoder's "pad-added" took on this thread, one entry for each
// emission under way: its handlers run in between, the player's among them.
thread_local std::vector<bool> decoderTurns;

void decoderPadAddedStarts(void*, void* pad, void* pads)
{
    const bool connects = static_cast<DecoderPads*>(pads)->added(pad);
    decoderTurns.push_back(connects && PlayerTurn::shared().take());
}

void decoderPadAddedEnds(void*, void*, void*)
{
    if (decoderTurns.empty())
        return;
    if (decoderTurns.back())
        PlayerTurn::shared().give();
    decoderTurns.pop_back();
}

void decoderPadRemoved(void*, void* pad, void* pads)
{
    static_cast<DecoderPads*>(pads)->removed(pad);
}

// Hooks every bin's "element-added", once per process:
// - A player's sound sink that is not the source of its pipeline's clock
//   follows that clock (the system's, here) by skewing its ring buffer. A seek
//   made while playing then now and again puts the sink's writing position at
//   the followed clock's own time, as far ahead as the machine has been up:
//   the sound server refuses the data and the playback stands still. Left to
//   its own clock the sink plays on from where the seek put it; a recording of
//   speech has no picture to stay in step with. Every sound sink put into a
//   bin is told so as it is added, before it opens.
// - A player's decoder, as it is put into its pipeline (before the player
//   listens to it), gets the player's turn around each pad it adds.
void hookElementsAdded(void* gst, void* gobject)
{
    using TypeOf = unsigned long (*)();
    using SignalLookup = unsigned (*)(const char* name, unsigned long type);
    using Hook = int (*)(void* hint, unsigned count, const void* values, void* data);
    using AddHook = unsigned long (*)(unsigned signal, unsigned detail, Hook hook, void* data, void (*destroy)(void*));
    const auto binType = reinterpret_cast<TypeOf>(dlsym(gst, "gst_bin_get_type"));
    const auto lookup = reinterpret_cast<SignalLookup>(dlsym(gobject, "g_signal_lookup"));
    const auto addHook = reinterpret_cast<AddHook>(dlsym(gobject, "g_signal_add_emission_hook"));
    static const auto pipelineType = reinterpret_cast<TypeOf>(dlsym(gst, "gst_pipeline_get_type"));
    static const auto typeNamed = reinterpret_cast<unsigned long (*)(const char*)>(dlsym(gobject, "g_type_from_name"));
    static const auto isA = reinterpret_cast<int (*)(void*, unsigned long)>(dlsym(gobject, "g_type_check_instance_is_a"));
    static const auto objectOf = reinterpret_cast<void* (*)(const void*)>(dlsym(gobject, "g_value_get_object"));
    static const auto set = reinterpret_cast<void (*)(void*, const char*, ...)>(dlsym(gobject, "g_object_set"));
    static const auto connect = reinterpret_cast<unsigned long (*)(void*, const char*, void (*)(void*, void*, void*),
        void*, void (*)(void*, void*), int)>(dlsym(gobject, "g_signal_connect_data"));
    if (!binType || !lookup || !addHook || !pipelineType || !typeNamed || !isA || !objectOf || !set || !connect)
        return;
    padCalls.currentCaps = reinterpret_cast<void* (*)(void*)>(dlsym(gst, "gst_pad_get_current_caps"));
    padCalls.structureOf = reinterpret_cast<void* (*)(void*, unsigned)>(dlsym(gst, "gst_caps_get_structure"));
    padCalls.nameOf = reinterpret_cast<const char* (*)(void*)>(dlsym(gst, "gst_structure_get_name"));
    padCalls.unref = reinterpret_cast<void (*)(void*)>(dlsym(gst, "gst_mini_object_unref"));
    const unsigned added = lookup("element-added", binType());
    if (added == 0)
        return;
    // The signal's values are the bin, then the element added to it.
    addHook(added, 0, [](void*, unsigned count, const void* values, void*) -> int {
        struct Value {
            unsigned long type;
            unsigned long data[2];
        };
        if (count < 2)
            return 1;
        void* bin = objectOf(&static_cast<const Value*>(values)[0]);
        void* element = objectOf(&static_cast<const Value*>(values)[1]);
        if (!element)
            return 1;
        const unsigned long sinkType = typeNamed("GstAudioBaseSink");
        if (sinkType != 0 && isA(element, sinkType)) {
            constexpr int kSlaveNone = 2;
            set(element, "slave-method", kSlaveNone, nullptr);
        }
        const auto isDecoder = [element](const char* name) {
            const unsigned long type = typeNamed(name);
            return type != 0 && isA(element, type);
        };
        if (bin && padCalls.ready() && isA(bin, pipelineType()) && (isDecoder("GstURIDecodeBin") || isDecoder("GstDecodeBin"))) {
            constexpr int kConnectAfter = 1;
            // The decoder's pads live as long as it: the first handler ends them.
            auto* pads = new DecoderPads;
            connect(element, "pad-added", &decoderPadAddedStarts, pads, [](void* data, void*) { delete static_cast<DecoderPads*>(data); }, 0);
            connect(element, "pad-added", &decoderPadAddedEnds, nullptr, nullptr, kConnectAfter);
            connect(element, "pad-removed", &decoderPadRemoved, pads, nullptr, 0);
        }
        return 1; // stays for the next element
    }, nullptr, nullptr);
}

// The framework's two libraries, already loaded by Qt's media backend: they
// are looked up, not loaded, and another backend needs nothing of them.
struct Framework {
    void* gst = nullptr;
    void* gobject = nullptr;
    bool loaded() const { return gst && gobject; }
};

// Looked up after the backend has started (see warmUp). One place looks them
// up, so that the check of what the program opens finds its two lookups.
[[gnu::noinline]] Framework lookUpFramework()
{
    return { dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_NOLOAD), dlopen("libgobject-2.0.so.0", RTLD_NOW | RTLD_NOLOAD) };
}

void hookTheFramework()
{
    const Framework framework = lookUpFramework();
    if (framework.loaded())
        hookElementsAdded(framework.gst, framework.gobject);
}

// The main thread's side of the player's turn, for one call on a player.
class Turn {
public:
    Turn() = default;
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn()
    {
        if (held_)
            PlayerTurn::shared().give();
    }

private:
    const bool held_ = PlayerTurn::shared().take();
};

// GStreamer's PulseAudio sink shares one libpulse main loop among all its
// elements and frees it when the last of them closes. A sink that closes
// while a streaming thread is still asking it what it can play makes that
// question lock the freed loop, and the whole program aborts ("Assertion 'm'
// failed at thread-mainloop.c"). It happened when a meeting's player was
// replaced as its transcript arrived. One sink of our own, kept open for the
// life of the process under a client name of its own (so that it shares no
// connection with the players' sinks), keeps that loop alive. The framework
// is already loaded by Qt's media backend; it is looked up, not loaded, and
// another backend needs nothing held.
void holdSoundOutputLoop()
{
    const Framework framework = lookUpFramework();
    if (!framework.loaded())
        return;
    void* gst = framework.gst;
    void* gobject = framework.gobject;
    using MakeElement = void* (*)(const char* factory, const char* name);
    using SetState = int (*)(void* element, int state);
    using SetProperties = void (*)(void* object, const char* first, ...);
    const auto make = reinterpret_cast<MakeElement>(dlsym(gst, "gst_element_factory_make"));
    const auto setState = reinterpret_cast<SetState>(dlsym(gst, "gst_element_set_state"));
    const auto set = reinterpret_cast<SetProperties>(dlsym(gobject, "g_object_set"));
    if (!make || !setState || !set)
        return;
    // Kept on purpose until the process ends; the pointer keeps it reachable.
    static void* held = make("pulsesink", "halvora-held-output");
    if (!held)
        return;
    set(held, "client-name", "Halvora (held output)", nullptr);
    constexpr int kStateNull = 1;
    constexpr int kStateReady = 2;
    constexpr int kChangeFailure = 0;
    // Ready opens the loop and a connection to the sound server, no stream.
    // Without a server it fails, and so would every player's sink.
    if (setState(held, kStateReady) == kChangeFailure)
        setState(held, kStateNull);
}
}

void MediaPlayback::play(QMediaPlayer& player, bool firstSinceLoad)
{
    const Turn turn;
    // While the file still opens, the output's stream is young, and taking
    // the output out then races the streaming thread (see Closer).
    if (firstSinceLoad && player.mediaStatus() != QMediaPlayer::LoadingMedia) {
        if (QAudioOutput* output = player.audioOutput()) {
            player.setAudioOutput(nullptr);
            player.setAudioOutput(output);
        }
    }
    player.play();
}

void MediaPlayback::pause(QMediaPlayer& player)
{
    const Turn turn;
    player.pause();
}

void MediaPlayback::stop(QMediaPlayer& player)
{
    const Turn turn;
    player.stop();
}

void MediaPlayback::seek(QMediaPlayer& player, qint64 positionMs)
{
    const Turn turn;
    player.setPosition(positionMs);
}

void MediaPlayback::setSpeed(QMediaPlayer& player, qreal rate)
{
    const Turn turn;
    player.setPlaybackRate(rate);
}

QFuture<void> MediaPlayback::warmUp()
{
    static QMutex mutex;
    static QFuture<void> started;
    const QMutexLocker lock(&mutex);
    if (!started.isValid()) {
        // Asking which formats can be decoded loads the framework's backend
        // and its plugin registry and creates no player, so it may run here.
        started = WorkPool::shared().run([] {
            {
                // The framework's first start in a home without its plugin
                // registry scans every plugin in a helper process it waits
                // for, seconds long and deaf to any stop: the quit does not
                // wait for it (the helper ends with us).
                const WorkPool::OutOfReach scan;
                (void)QMediaFormat().supportedFileFormats(QMediaFormat::Decode);
            }
            hookTheFramework();
            // Opening waits for the sound server, which may never answer: a
            // piece of work of its own that no stop reaches, waited for here
            // only briefly and by the quit not at all (which names it), so
            // that neither a player nor the quit waits for good.
            struct Gate {
                std::mutex mutex;
                std::condition_variable opened;
                bool open = false;
                void release()
                {
                    const std::lock_guard lock(mutex);
                    open = true;
                    opened.notify_all();
                }
            };
            auto gate = std::make_shared<Gate>();
            WorkPool::shared().run([gate] {
                const WorkPool::OutOfReach opening;
                holdSoundOutputLoop();
                gate->release();
            });
            const WorkStop::Hook hook = WorkStop::current().onRaise([gate] { gate->release(); });
            std::unique_lock lock(gate->mutex);
            gate->opened.wait_for(lock, std::chrono::seconds(2), [&gate] { return gate->open; });
        });
    }
    return started;
}

void MediaPlayback::Closer::operator()(QMediaPlayer* player) const
{
    if (!player)
        return;
    // Whoever listened is done with this player.
    player->disconnect();
    const auto end = [player] {
        player->disconnect();
        player->setSource(QUrl());
        player->deleteLater();
    };
    if (player->mediaStatus() != QMediaPlayer::LoadingMedia) {
        end();
        return;
    }
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player, [end](QMediaPlayer::MediaStatus status) {
        if (status != QMediaPlayer::LoadingMedia)
            end();
    });
}

MediaPlayback::Player MediaPlayback::open(const QString& path)
{
    warmUp().waitForFinished();
    Player player(new QMediaPlayer);
    player->setAudioOutput(new QAudioOutput(player.get()));
    // The framework opens its source on the calling thread, waiting for the
    // writer of a FIFO for good, and reads a device without end. It gets the
    // file the door opened, by its descriptor's name, held as long as the
    // player lives: a file swapped after the door's look is not the one read.
    // A refused file leaves the player without a source, as an unreadable one.
    const OutsideFile door(path, std::numeric_limits<qint64>::max());
    QFile* held = door.handOver(player.get());
    if (!held) {
        door.logRefusal(QStringLiteral("Playback"), kLogSource);
        return player;
    }
    const Turn turn;
    player->setSource(QUrl::fromLocalFile(QStringLiteral("/proc/self/fd/%1").arg(held->handle())));
    return player;
}
