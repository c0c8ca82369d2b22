// A recording whose meeting could not be stored at first, on a real full
// disk: it is offered back only while nothing holds it.
#include "app/AppState.h"
#include "app/pipeline/TranscriptionPipeline.h"
#include "models/Transcription.h"
#include "platform/Paths.h"
#include "platform/persistence/ModelContext.h"
#include "services/audio/AudioRecorderService.h"
#include "services/audio/RecoveryService.h"
#include "services/store/DatabaseService.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/SmallDisk.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
QString recordTwoSeconds(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                          QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                          QStringLiteral("sine=frequency=440:duration=2"), QStringLiteral("-ac"), QStringLiteral("1"), path});
    p.waitForFinished(30000);
    return path;
}

QStringList offered()
{
    RecoveryService recovery;
    QSignalSpy done(&recovery, &RecoveryService::scanFinished);
    recovery.scan();
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !done.isEmpty(); }));
    QStringList files;
    for (const OrphanRecording& o : recovery.recoverableOrphans())
        files << o.url;
    return files;
}
}

// The library's disk is full when a recording that stopped through a failure
// is saved: the meeting is not stored, and the recording with its marks stays
// for the next start. Room freed, the next save stores the meeting: from then
// on the meeting holds the recording, so nothing offers it again (taking the
// offer would make a second meeting and pay for it a second time).
TEST(RecordingHeldByAMeetingTest, ARecordingIsOfferedOnlyUntilItsMeetingIsStored)
{
    const SmallDisk disk(Paths::dataDir(), "8m");
    if (!disk.mounted)
        GTEST_SKIP() << "mounting a small tmpfs is not allowed here";
    DatabaseService::resetForTesting();
    const auto closeStore = qScopeGuard([] { DatabaseService::resetForTesting(); });
    ManualClock clock;
    ManualClock::Scope scope {clock};
    AppState state(std::make_unique<IdleRecorder>());
    ASSERT_TRUE(DatabaseService::shared().save());

    const QString wav = recordTwoSeconds(QDir(Paths::dataDir()).filePath(QStringLiteral("temp_recording_voll.wav")));
    QFile broken(AudioRecorderService::brokenMarker(wav));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.close();
    state.setPendingWavURL(wav);
    state.setPendingFilename(QStringLiteral("Voll"));
    disk.fill();
    state.beginSave(QStringLiteral("Voll"), false, std::nullopt);
    const std::shared_ptr<Transcription> meeting = state.navigateToTranscription();
    ASSERT_TRUE(meeting);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !state.pipeline().conversions().isDraining(); }, 60000));
    ASSERT_FALSE(meeting->isPersisted());
    EXPECT_TRUE(QFile::exists(wav)) << "nothing holds the recording yet";
    EXPECT_EQ(offered(), QStringList {wav});

    disk.release();
    ASSERT_TRUE(DatabaseService::shared().save());
    ASSERT_TRUE(meeting->isPersisted());
    EXPECT_FALSE(QFile::exists(wav));
    EXPECT_FALSE(QFile::exists(AudioRecorderService::unsavedMarker(wav)));
    EXPECT_FALSE(QFile::exists(AudioRecorderService::brokenMarker(wav)));
    EXPECT_TRUE(offered().isEmpty()) << "a recording its meeting holds is offered again";
}

// A recording thrown away from its save form takes its marks along.
TEST(RecordingHeldByAMeetingTest, ADiscardedRecordingLeavesNoMarks)
{
    AppState state(std::make_unique<IdleRecorder>());
    QDir().mkpath(Paths::dataDir());
    const QString wav = recordTwoSeconds(QDir(Paths::dataDir()).filePath(QStringLiteral("temp_recording_weg.wav")));
    state.setPendingWavURL(wav);
    ASSERT_TRUE(QFile::exists(AudioRecorderService::unsavedMarker(wav)));
    state.discardRecording();
    EXPECT_FALSE(QFile::exists(wav));
    EXPECT_FALSE(QFile::exists(AudioRecorderService::unsavedMarker(wav)));
}
