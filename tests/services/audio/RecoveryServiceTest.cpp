#include "platform/Paths.h"
#include "platform/audio/WavWriter.h"
#include "services/audio/AudioRecorderService.h"
#include "services/audio/FFmpegDuration.h"
#include "services/audio/RecoveryService.h"
#include "support/FifoTrap.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {
// A WAV of the given total size, its header claiming `headerBytes` of data.
QString makeWav(const QString& name, qint64 totalSize, const QDateTime& modified, std::optional<quint32> headerBytes = {})
{
    const QString path = Paths::dataDir() + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const qint64 data = totalSize - 44;
    f.write(WavWriter::header(2, 44100, headerBytes.value_or(quint32(data))));
    f.resize(totalSize);
    f.close();
    f.open(QIODevice::ReadWrite);
    f.setFileTime(modified, QFileDevice::FileModificationTime);
    f.close();
    return path;
}

struct FakeAppState : RecoverySaveTarget {
    QStringList calls;
    void presentRecoveredRecording(const QString& name, const QString& wav) override { calls << name << wav; }
};

QList<OrphanRecording> scanned(RecoveryService& service)
{
    bool done = false;
    QObject::connect(&service, &RecoveryService::scanFinished, &service, [&] { done = true; });
    service.scan();
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return done; }));
    return service.recoverableOrphans();
}
}

TEST(RecoveryServiceTest, FindsExactlyTheFilesInsideTheLimits)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime old = now.addSecs(-3600);
    makeWav(QStringLiteral("temp_recording_A.wav"), 1000000, old);                 // not larger than the limit
    const QString justOver = makeWav(QStringLiteral("temp_recording_B.wav"), 1000001, old);
    makeWav(QStringLiteral("temp_recording_C.wav"), 2000000, now.addSecs(-30));    // too young
    makeWav(QStringLiteral("temp_recording_D.wav"), 2000000, now.addSecs(-1296000 - 60)); // too old
    const QString fifteenDays = makeWav(QStringLiteral("temp_recording_E.wav"), 2000000, now.addSecs(-1296000 + 120));
    makeWav(QStringLiteral("temp_recording_F.WAV"), 2000000, old);                 // extension case
    makeWav(QStringLiteral("monitor_temp.wav"), 2000000, old);
    makeWav(QStringLiteral("other.wav"), 2000000, old);
    // Cut off before the header was ever patched: measured by its length.
    const QString unpatched = makeWav(QStringLiteral("temp_recording_G.wav"), 44 + 176400 * 10, now.addSecs(-7200), 0);

    RecoveryService service;
    const QList<OrphanRecording> list = scanned(service);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].url, justOver);
    EXPECT_EQ(list[1].url, unpatched);
    EXPECT_EQ(list[2].url, fifteenDays);
    EXPECT_NEAR(list[1].duration, 10.0, 1e-6);
    EXPECT_EQ(list[1].displayDuration(), QStringLiteral("10 s"));
    EXPECT_EQ(list[0].sizeBytes, 1000001);
    EXPECT_TRUE(QFile::exists(Paths::dataDir() + QStringLiteral("/temp_recording_D.wav")));
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Recovery: 3 Orphan(s) in tempDirectory gefunden")));
}

TEST(RecoveryServiceTest, AMinuteOldFileIsNotYetAnOrphan)
{
    // Exactly 60 s is not older than 60 s; clock and file share the second.
    const QDateTime now = QDateTime::currentDateTime().addSecs(-60);
    makeWav(QStringLiteral("temp_recording_X.wav"), 2000000, now.addMSecs(900));
    RecoveryService service;
    EXPECT_TRUE(scanned(service).isEmpty());
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Recovery: 0 Orphan(s) in tempDirectory gefunden")));
}

TEST(RecoveryServiceTest, DisplayDurationsAndRecoveryName)
{
    struct Case {
        double seconds;
        const char* text;
    } cases[] = { { 59.9, "59 s" }, { 60, "1 min 0 s" }, { 3599, "59 min 59 s" }, { 3600, "1 h 0 min" }, { 0, "Unbekannt" },
        { -1, "Unbekannt" }, { 7322, "2 h 2 min" } };
    for (const Case& c : cases) {
        OrphanRecording o;
        o.duration = c.seconds;
        EXPECT_EQ(o.displayDuration(), QString::fromUtf8(c.text)) << c.seconds;
    }
    OrphanRecording o;
    o.modifiedAt = QDateTime(QDate(2025, 5, 2), QTime(23, 30));
    EXPECT_EQ(RecoveryService::generateRecoveryFilename(o), QStringLiteral("2025-05-02 - Wiederhergestellte Aufnahme"));
}

TEST(RecoveryServiceTest, RecoverHandsOverAndDiscardDeletes)
{
    const QDateTime old = QDateTime::currentDateTime().addSecs(-600);
    makeWav(QStringLiteral("temp_recording_1.wav"), 1500000, old);
    makeWav(QStringLiteral("temp_recording_2.wav"), 1500000, old.addSecs(-10));
    RecoveryService service;
    const auto list = scanned(service);
    ASSERT_EQ(list.size(), 2);

    FakeAppState app;
    service.recover(list[0], app);
    EXPECT_EQ(app.calls, QStringList({ RecoveryService::generateRecoveryFilename(list[0]), list[0].url }));
    EXPECT_EQ(service.recoverableOrphans().size(), 1);
    EXPECT_TRUE(QFile::exists(list[0].url));
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Recovery: opened SaveDialog für temp_recording_1.wav")));

    OrphanRecording gone = list[1];
    gone.url += QStringLiteral(".missing");
    gone.id = list[1].id;
    service.discard(gone);
    EXPECT_EQ(service.recoverableOrphans().size(), 1);
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Recovery: discard failed: ")));

    service.discard(list[1]);
    EXPECT_TRUE(service.recoverableOrphans().isEmpty());
    EXPECT_FALSE(QFile::exists(list[1].url));
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Recovery: discarded temp_recording_2.wav")));
}

TEST(RecoveryServiceTest, AFifoUnderARecordingsNameWithItsMarkIsNeverOpened)
{
    // A broken recording is offered however small it is, so only the kind of
    // file keeps the scan (and the quit that waits for it) from reading a FIFO.
    FifoTrap trap;
    const QString fifo = Paths::dataDir() + QStringLiteral("/temp_recording_P.wav");
    ASSERT_TRUE(trap.make(fifo));
    TestEnvironment::writeFile(QDir(TestEnvironment::home()).relativeFilePath(AudioRecorderService::brokenMarker(fifo)), "");
    const timespec hourAgo {::time(nullptr) - 3600, 0};
    const timespec times[2] {hourAgo, hourAgo};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(fifo).constData(), times, 0), 0);
    const QString real = makeWav(QStringLiteral("temp_recording_Q.wav"), 44 + 176400 * 2, QDateTime::currentDateTime().addSecs(-600));
    TestEnvironment::writeFile(QDir(TestEnvironment::home()).relativeFilePath(AudioRecorderService::brokenMarker(real)), "");

    RecoveryService service;
    const QList<OrphanRecording> list = scanned(service);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].url, real);
    // The length reader keeps to regular files on its own as well.
    EXPECT_FALSE(FFmpegDuration::wavSeconds(fifo));
    EXPECT_NEAR(*FFmpegDuration::wavSeconds(real), 2.0, 1e-6);
    EXPECT_FALSE(trap.fired());
}

// A pending recording replaced by a WAVE mark and 4 GB of zeros: its length
// is read from its headers, which end at the first zero chunk, so the scan
// (and the quit that waits for it) ends at once; it is offered with no length.
TEST(RecoveryServiceTest, ARecordingOfZerosIsOfferedWithoutALengthAtOnce)
{
    const QString path = Paths::dataDir() + QStringLiteral("/temp_recording_Z.wav");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("RIFF\0\0\0\0WAVE", 12));
    ASSERT_TRUE(f.resize(qint64(4) << 30));
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
    f.close();

    RecoveryService service;
    const QList<OrphanRecording> list = scanned(service);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].url, path);
    EXPECT_EQ(list[0].duration, 0);
}

// A whole recording whose save never ended (the program quit or was killed
// in the save form or while its MP3 was written) is offered at the very next
// start, however young and short; a mark whose recording is gone goes.
TEST(RecoveryServiceTest, ARecordingWhoseSaveNeverEndedIsOfferedAtOnce)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString waiting = makeWav(QStringLiteral("temp_recording_W.wav"), 500000, now.addSecs(-2));
    AudioRecorderService::markUnsaved(waiting);
    const QString young = makeWav(QStringLiteral("temp_recording_Y.wav"), 2000000, now.addSecs(-2));
    const QString orphanMark = AudioRecorderService::unsavedMarker(Paths::dataDir() + QStringLiteral("/temp_recording_Z.wav"));
    AudioRecorderService::markUnsaved(Paths::dataDir() + QStringLiteral("/temp_recording_Z.wav"));
    RecoveryService service;
    const QList<OrphanRecording> list = scanned(service);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].url, waiting);
    EXPECT_TRUE(QFile::exists(young)) << "a young file without its mark waits as before";
    EXPECT_FALSE(QFile::exists(orphanMark));
    service.discard(list[0]);
    EXPECT_FALSE(QFile::exists(AudioRecorderService::unsavedMarker(waiting)));
}
