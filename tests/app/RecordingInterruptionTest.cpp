#include "support/AudioTestUtil.h"

#include "app/AppState.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "services/audio/AudioRecorderService.h"
#include "services/audio/RecoveryService.h"
#include "support/FifoTrap.h"
#include "support/ManualClock.h"
#include "support/RecordingStart.h"
#include "support/SmallDisk.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

// A recording that cannot go on ends through the normal stop: the file is
// complete up to the failure, the user is told, and the recovery offers it.
using namespace AudioTestUtil;

namespace {
// What the header says and what a reader finds must agree.
void expectCompleteWav(const QString& path)
{
    QFile wav(path);
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray header = wav.read(44);
    ASSERT_EQ(header.left(4), QByteArray("RIFF"));
    const quint32 dataBytes = qFromLittleEndian<quint32>(header.constData() + 40);
    const quint16 channels = qFromLittleEndian<quint16>(header.constData() + 22);
    EXPECT_EQ(qint64(dataBytes) + 44, wav.size()) << "the header describes the whole file";
    EXPECT_EQ(dataBytes % (2 * channels), 0u) << "no half frame at the end";
    const double headerSeconds = double(dataBytes) / (44100.0 * 2 * channels);
    EXPECT_GT(headerSeconds, 0.2);
    EXPECT_NEAR(durationOf(path), headerSeconds, 0.01);
}

// The recovery at a later start, a few minutes on.
QList<OrphanRecording> recoveredLater()
{
    ManualClock later(QDateTime::currentDateTime().addSecs(300));
    ManualClock::Scope scope(later);
    RecoveryService recovery;
    bool done = false;
    QObject::connect(&recovery, &RecoveryService::scanFinished, [&] { done = true; });
    recovery.scan();
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return done; }, 20000));
    return recovery.recoverableOrphans();
}

void expectHandledLikeAStop(AppState& state, const char* text, const char* logLine)
{
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !state.isRecording(); }, 15000)) << "the recording ends by itself";
    EXPECT_EQ(state.lastError(), std::optional<QString>(QString::fromUtf8(text)));
    ASSERT_TRUE(state.pendingWavURL().has_value());
    // Kept with the waiting file for the save form, which says why the recording ended early.
    EXPECT_EQ(state.pendingEndReason(), std::optional<QString>(QString::fromUtf8(text)));
    const QString path = *state.pendingWavURL();
    expectCompleteWav(path);
    const QString log = TestEnvironment::readLog();
    EXPECT_TRUE(log.contains(QString::fromUtf8(logLine))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[ERROR] [AppState] Recording interrupted - stopping: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("stopRecording: success — wav=") + QFileInfo(path).fileName()));

    // Far below the size limit of the recovery, and offered all the same.
    ASSERT_LT(QFileInfo(path).size(), 1000000);
    // (Recordings of earlier tests in the same process are offered too.)
    const QList<OrphanRecording> orphans = recoveredLater();
    const auto offered = std::find_if(orphans.begin(), orphans.end(), [&](const OrphanRecording& o) { return o.url == path; });
    ASSERT_NE(offered, orphans.end());
    EXPECT_NEAR(offered->duration, durationOf(path), 0.05);
}
}

TEST(RecordingInterruptionTest, FullDiskStopsTheRecordingWithTheWavCompleteSoFar)
{
    // The data folder on a disk with room for a few seconds of mono audio.
    const SmallDisk disk(Paths::dataDir(), "400k");
    if (!disk.mounted)
        GTEST_SKIP() << "mounting a small tmpfs is not allowed here";
    UserDefaults::standard().setInt(QStringLiteral("audio.channels"), 1);

    AppState state;
    state.startRecording();
    ASSERT_TRUE(state.isRecording()) << state.lastError().value_or(QString()).toStdString();
    expectHandledLikeAStop(state, AudioRecorderService::writeFailedText, "[ERROR] [AudioRecorderService] Recording write failed: ");
}

namespace {
// Records from a sound server of the test's own, then lets it go the given
// way three seconds in: the recording must end by itself like a stop, with
// what was recorded so far, and say why.
void expectStoppedWhenTheServerGoes(const std::function<void(PrivateSoundServer&, const QString& wav)>& goes)
{
    PrivateSoundServer server;
    if (!server.isRunning())
        GTEST_SKIP() << "no pulseaudio to start a private sound server";
    UserDefaults::standard().setInt(QStringLiteral("audio.channels"), 1);
    ManualClock clock;
    ManualClock::Scope scope(clock);

    AppState state;
    ASSERT_TRUE(startRecordingAndWaitForStream(state)) << state.lastError().value_or(QString()).toStdString();
    const QString wav = state.audioRecorder().currentRecordingURL();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        clock.advance(50);
        return QFileInfo(wav).size() > 2 * 44100 * 2;
    }, 15000));

    goes(server, wav);
    // The meter's clock runs on while nothing arrives any more.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        clock.advance(50);
        return !state.isRecording();
    }, 15000)) << "the recording ends by itself";
    EXPECT_FALSE(state.audioRecorder().isRecordingActive());
    expectHandledLikeAStop(state, AudioRecorderService::inputLostText, "[ERROR] [AudioRecorderService] Recording input lost (");
}
}

TEST(RecordingInterruptionTest, ASoundServerKilledMidRecordingStopsItWithWhatWasRecorded)
{
    expectStoppedWhenTheServerGoes([](PrivateSoundServer& server, const QString&) { server.end(); });
}

// A server that hangs says nothing at all: the stream just delivers nothing
// more, and the recording must not go on in silence and report success.
TEST(RecordingInterruptionTest, ASoundServerThatHangsMidRecordingStopsItWithWhatWasRecorded)
{
    expectStoppedWhenTheServerGoes([](PrivateSoundServer& server, const QString&) { server.freeze(); });
}

// The mark beside a recording that ended through a failure is written
// through the door: a FIFO at its name held the stop. What stands there marks
// the recording all the same.
TEST(RecordingInterruptionTest, AFifoAtTheMarksNameHoldsUpNoStop)
{
    FifoTrap trap;
    expectStoppedWhenTheServerGoes([&trap](PrivateSoundServer& server, const QString& wav) {
        ASSERT_TRUE(trap.make(AudioRecorderService::brokenMarker(wav)));
        server.end();
    });
    EXPECT_FALSE(trap.fired()) << "the mark was written into a FIFO";
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Broken marker not written: not a regular file (FIFO)")));
}
