#include "support/AudioTestUtil.h"

#include "platform/UserDefaults.h"
#include "platform/audio/MicrophonePermission.h"
#include "platform/audio/PulseDefaultSource.h"
#include "services/audio/AudioDeviceManager.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMediaDevices>
#include <QThread>

using namespace AudioTestUtil;

namespace {
const QString kSine = QStringLiteral("halvora_test_sine");
const QString kSine2 = QStringLiteral("halvora_test_sine2");

QString defaultSource() { return pactl({ QStringLiteral("get-default-source") }); }

// Leaves the server as the other tests expect it.
struct RestoreDefault {
    ~RestoreDefault() { PulseDefaultSource::set(kSine); }
};

// Waits (at most 10 s) until Qt's own list of inputs says `id` is there or
// not, without letting the event loop turn: its notices of the change stay
// queued meanwhile.
bool qtListsSoon(const QString& id, bool present)
{
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        bool found = false;
        for (const QAudioDevice& d : QMediaDevices::audioInputs())
            found = found || QString::fromUtf8(d.id()) == id;
        if (found == present)
            return true;
        QThread::msleep(2);
    }
    return false;
}

bool listed(const AudioDeviceManager& m, const QString& id)
{
    for (const auto& d : m.availableDevices())
        if (d.uniqueID == id)
            return true;
    return false;
}
}

TEST(AudioDeviceManagerTest, DevicesCompareByUniqueIdAndPermissionSeam)
{
    AudioInputDevice a { QStringLiteral("x"), {}, QStringLiteral("Eins"), QStringLiteral("x") };
    AudioInputDevice b { QStringLiteral("x"), {}, QStringLiteral("Zwei"), QStringLiteral("x") };
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_TRUE(MicrophonePermission::isGranted());
    MicrophonePermission::setDeniedForTesting(true);
    EXPECT_FALSE(MicrophonePermission::isGranted());
    MicrophonePermission::setDeniedForTesting(false);
}

TEST(AudioDeviceManagerTest, InitializeListsRestoresAndSelectsTheDefault)
{
    SKIP_WITHOUT_PULSE();
    RestoreDefault restore;
    UserDefaults::standard().setString(QStringLiteral("lastSelectedDeviceUID"), kSine2);
    AudioDeviceManager manager;
    EXPECT_TRUE(manager.availableDevices().isEmpty());
    manager.initialize();
    EXPECT_TRUE(listed(manager, kSine));
    EXPECT_TRUE(listed(manager, kSine2));
    for (const auto& d : manager.availableDevices())
        EXPECT_FALSE(d.uniqueID.endsWith(QLatin1String(".monitor")));
    ASSERT_TRUE(manager.selectedDevice());
    EXPECT_EQ(manager.selectedDevice()->uniqueID, kSine2);
    EXPECT_EQ(defaultSource(), kSine2);

    // A second initialize changes nothing.
    PulseDefaultSource::set(kSine);
    manager.initialize();
    EXPECT_EQ(defaultSource(), kSine);

    // A remembered device that is gone: the first device is chosen and remembered.
    UserDefaults::standard().setString(QStringLiteral("lastSelectedDeviceUID"), QStringLiteral("no_such_source"));
    AudioDeviceManager other;
    other.initialize();
    ASSERT_TRUE(other.selectedDevice());
    const QString first = other.availableDevices().first().uniqueID;
    EXPECT_EQ(other.selectedDevice()->uniqueID, first);
    EXPECT_EQ(other.lastSelectedDeviceUID(), first);
    EXPECT_EQ(defaultSource(), first);
}

TEST(AudioDeviceManagerTest, AFirstStartKeepsTheSystemDefaultInput)
{
    SKIP_WITHOUT_PULSE();
    RestoreDefault restore;
    // The second source is the desktop's default; nothing is remembered yet.
    PulseDefaultSource::set(kSine2);
    AudioDeviceManager manager;
    manager.initialize();
    ASSERT_TRUE(manager.selectedDevice());
    EXPECT_EQ(manager.selectedDevice()->uniqueID, kSine2);
    EXPECT_EQ(defaultSource(), kSine2);
}

TEST(AudioDeviceManagerTest, SelectingSetsTheSystemDefaultAndUnplugMovesTheSelection)
{
    SKIP_WITHOUT_PULSE();
    RestoreDefault restore;
    ManualClock clock;
    ManualClock::Scope scope(clock);
    const QString extra = QStringLiteral("halvora_test_extra_%1").arg(QCoreApplication::applicationPid());
    int code = -1;
    const QString module = pactl({ QStringLiteral("load-module"), QStringLiteral("module-sine-source"),
                                     QStringLiteral("source_name=") + extra, QStringLiteral("frequency=220") },
        &code);
    ASSERT_EQ(code, 0);

    AudioDeviceManager manager;
    manager.initialize();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        manager.refreshDevices();
        return listed(manager, extra);
    }));
    AudioInputDevice chosen;
    for (const auto& d : manager.availableDevices())
        if (d.uniqueID == extra)
            chosen = d;
    manager.selectDevice(chosen);
    EXPECT_EQ(defaultSource(), extra);
    EXPECT_EQ(UserDefaults::standard().stringOr(QStringLiteral("lastSelectedDeviceUID"), QString()), extra);

    // Unknown to the server: remembered and shown, the default stays.
    AudioInputDevice ghost { QStringLiteral("ghost"), {}, QStringLiteral("Ghost"), QStringLiteral("ghost") };
    manager.selectDevice(ghost);
    EXPECT_EQ(manager.selectedDevice()->uniqueID, QStringLiteral("ghost"));
    EXPECT_EQ(defaultSource(), extra);
    manager.selectDevice(chosen);

    pactl({ QStringLiteral("unload-module"), module });
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        clock.advance(AudioDeviceManager::kPollIntervalMs);
        return !listed(manager, extra);
    }));
    ASSERT_TRUE(manager.selectedDevice());
    EXPECT_NE(manager.selectedDevice()->uniqueID, extra);
    EXPECT_EQ(manager.selectedDevice()->uniqueID, manager.availableDevices().first().uniqueID);
    EXPECT_EQ(defaultSource(), manager.selectedDevice()->uniqueID);
}

// An input that comes and goes while Qt's notices of it are still queued:
// listed by a refresh meanwhile, it is dropped all the same. Qt keeps one
// list of the server's inputs for the process, made by the first manager: a
// later manager meets an input through that list before its notice, which
// may come only after the input went again.
TEST(AudioDeviceManagerTest, AnInputListedBeforeItsNoticeCameIsDroppedWhenItGoes)
{
    SKIP_WITHOUT_PULSE();
    RestoreDefault restore;
    ManualClock clock;
    ManualClock::Scope scope(clock);
    const QString extra = QStringLiteral("halvora_test_brief_%1").arg(QCoreApplication::applicationPid());
    AudioDeviceManager manager;
    int code = -1;
    const QString module = pactl({ QStringLiteral("load-module"), QStringLiteral("module-sine-source"),
                                     QStringLiteral("source_name=") + extra },
        &code);
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(qtListsSoon(extra, true));
    manager.initialize();
    ASSERT_TRUE(listed(manager, extra));

    pactl({ QStringLiteral("unload-module"), module });
    ASSERT_TRUE(qtListsSoon(extra, false));
    EXPECT_TRUE(TestEnvironment::waitUntil([&] {
        clock.advance(AudioDeviceManager::kPollIntervalMs);
        return !listed(manager, extra);
    }));
}

TEST(AudioDeviceManagerTest, ChangesBeforeInitializeAreIgnored)
{
    SKIP_WITHOUT_PULSE();
    ManualClock clock;
    ManualClock::Scope scope(clock);
    const QString extra = QStringLiteral("halvora_test_early_%1").arg(QCoreApplication::applicationPid());
    AudioDeviceManager manager;
    const QString module = pactl({ QStringLiteral("load-module"), QStringLiteral("module-sine-source"),
        QStringLiteral("source_name=") + extra });
    TestEnvironment::waitUntil([&] {
        clock.advance(AudioDeviceManager::kPollIntervalMs);
        return false;
    }, 500);
    EXPECT_TRUE(manager.availableDevices().isEmpty());
    EXPECT_FALSE(manager.selectedDevice());
    pactl({ QStringLiteral("unload-module"), module });
}
