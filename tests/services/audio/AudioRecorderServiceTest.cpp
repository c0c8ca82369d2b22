#include "support/AudioTestUtil.h"

#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/audio/AudioCapture.h"
#include "platform/audio/WavWriter.h"
#include "services/audio/AudioRecorderService.h"
#include "services/audio/CaptureThread.h"
#include "services/audio/FFmpegDuration.h"
#include "services/audio/SoundEffectsService.h"
#include "support/ManualClock.h"
#include "support/PacedPipe.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>

#include <memory>

using namespace AudioTestUtil;

namespace {
// Real audio needs real time; the program's own timers stay on the manual clock.
void spinFor(int ms, const std::function<void()>& each = {})
{
    QElapsedTimer t;
    t.start();
    TestEnvironment::waitUntil([&] {
        if (each)
            each();
        return t.elapsed() >= ms;
    }, ms + 1000);
}

// Starts a recording and waits for the server's answer: no error, the stream runs.
std::optional<RecorderError> startAndWait(AudioRecorderService& recorder)
{
    auto answer = std::make_shared<std::optional<std::optional<RecorderError>>>();
    recorder.startRecording(std::nullopt, [answer](const std::optional<RecorderError>& error) { *answer = error; });
    if (!TestEnvironment::waitUntil([&] { return answer->has_value(); }))
        return RecorderError(RecorderError::Case::startFailed, QStringLiteral("no answer"));
    return **answer;
}

// A running recording ends before the stop returns.
AudioRecorderService::StopOutcome stop(AudioRecorderService& recorder)
{
    std::optional<AudioRecorderService::StopOutcome> outcome;
    recorder.stopRecording([&](const AudioRecorderService::StopOutcome& o) { outcome = o; });
    EXPECT_TRUE(outcome.has_value()) << "the stop answered before it returned";
    return outcome.value_or(AudioRecorderService::StopOutcome());
}

// Starts the capture thread and waits for its first audio.
void startAndHear(CaptureThread& capture)
{
    std::optional<bool> started;
    QObject scope; // the connection ends with this function
    QObject::connect(&capture, &CaptureThread::started, &scope, [&](bool ok, const QString&) { started = ok; });
    capture.start();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return started.has_value(); }));
    ASSERT_TRUE(*started);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return capture.framesCaptured() > 0; }));
}

quint32 headerDataSize(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray h = f.read(44);
    return h.size() == 44 ? qFromLittleEndian<quint32>(h.constData() + 40) : 0;
}
}

TEST(AudioRecorderServiceTest, MeterSmoothingFollowsTheInputAndDecays)
{
    // Full scale: 0.6, 0.84, 0.936, 0.9744 on the first four ticks.
    float level = 0;
    const float expected[] = { 0.6f, 0.84f, 0.936f, 0.9744f };
    for (float e : expected) {
        level = AudioRecorderService::smoothed(level, 0.0f);
        EXPECT_NEAR(level, e, 1e-5);
    }
    // At or below -60 dB the reading is 0 and the level decays by 0.39999998.
    const float before = level;
    level = AudioRecorderService::smoothed(level, -60.0f);
    EXPECT_FLOAT_EQ(level, before * (1.0f - 0.6f));
    EXPECT_FLOAT_EQ(AudioRecorderService::smoothed(0, -160.0f), 0.0f);
    EXPECT_FLOAT_EQ(AudioRecorderService::smoothed(0, std::nanf("")), 0.6f);
    EXPECT_FLOAT_EQ(AudioRecorderService::smoothed(0, 12.0f), 0.6f);
}

TEST(AudioRecorderServiceTest, ChannelsComeFromTheSetting)
{
    struct Case {
        std::optional<qint64> value;
        int channels;
    } cases[] = { { std::nullopt, 2 }, { 0, 2 }, { -3, 2 }, { 1, 1 }, { 2, 2 } };
    for (const Case& c : cases) {
        if (c.value)
            UserDefaults::standard().setInt(QStringLiteral("audio.channels"), *c.value);
        else
            UserDefaults::standard().remove(QStringLiteral("audio.channels"));
        EXPECT_EQ(AudioRecorderService::recordingChannels(), c.channels);
    }
}

TEST(AudioRecorderServiceTest, StopWithoutRecordingFailsAndResetsTheMeter)
{
    AudioRecorderService recorder;
    const auto outcome = stop(recorder);
    EXPECT_FALSE(outcome.path);
    EXPECT_EQ(outcome.error.kind(), RecorderError::Case::noActiveRecording);
    EXPECT_EQ(outcome.error.description(), QStringLiteral("Keine aktive Aufnahme gefunden"));
    EXPECT_EQ(recorder.audioLevel(), 0.0f);
}

TEST(AudioRecorderServiceTest, RecordsTheDefaultInputIntoAValidWavWithoutAMonitorFile)
{
    SKIP_WITHOUT_PULSE();
    UserDefaults::standard().remove(QStringLiteral("audio.channels"));
    AudioRecorderService recorder;
    const QString monitorFile = recorder.tempDirectory() + QStringLiteral("/monitor_temp.wav");
    // A file left by an older version is cleared when the monitor starts.
    TestEnvironment::writeFile(QDir(TestEnvironment::home()).relativeFilePath(monitorFile), "stale");
    // The idle monitor reads the input only while something shows the level.
    recorder.startMonitoring();
    spinFor(300, [&] { EXPECT_FALSE(recorder.isMonitoring()); });
    auto meter = std::make_unique<QObject>();
    recorder.setLevelShown(meter.get(), true);
    // The stream starts on the monitor's thread; the caller goes on at once.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return recorder.isMonitoring() || !recorder.monitoringError().isEmpty(); }));
    ASSERT_TRUE(recorder.isMonitoring()) << recorder.monitoringError().toStdString();
    // The sine source reaches the meter through that thread.
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return recorder.audioLevel() > 0.1f; }));
    EXPECT_FALSE(QFile::exists(monitorFile));
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Monitoring started: true, isRecording: true")));
    spinFor(300, [&] { EXPECT_FALSE(QFile::exists(monitorFile)); });
    recorder.setLevelShown(meter.get(), false);
    EXPECT_FALSE(recorder.isMonitoring());
    EXPECT_TRUE(recorder.isMonitorWanted()) << "it comes back with the next view";
    recorder.setLevelShown(meter.get(), true);
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return recorder.isMonitoring(); }));
    // A view destroyed while shown counts as gone.
    meter.reset();
    EXPECT_FALSE(recorder.isMonitoring());
    auto panel = std::make_unique<QObject>();
    recorder.setLevelShown(panel.get(), true);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return recorder.isMonitoring(); }));

    ASSERT_FALSE(startAndWait(recorder));
    EXPECT_FALSE(recorder.isMonitoring());
    const QString path = recorder.currentRecordingURL();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/temp_recording_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.wav$"))
                    .match(path)
                    .hasMatch())
        << path.toStdString();
    EXPECT_EQ(QFileInfo(path).absolutePath(), Paths::dataDir());

    QElapsedTimer wall;
    wall.start();
    bool patchedWhileRecording = false;
    spinFor(3000, [&] {
        EXPECT_FALSE(QFile::exists(monitorFile));
        if (headerDataSize(path) > 0)
            patchedWhileRecording = true;
    });
    // A crash now would leave a header describing the audio already written.
    EXPECT_TRUE(patchedWhileRecording);

    const auto result = stop(recorder).path;
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, path);
    EXPECT_EQ(recorder.audioLevel(), 0.0f);
    EXPECT_FALSE(recorder.isMonitoring());
    EXPECT_EQ(probe(path, QStringLiteral("stream=sample_rate,channels,bits_per_sample"), QStringLiteral("a:0")),
        QStringLiteral("44100\n2\n16"));
    const double seconds = durationOf(path);
    // The test server's sine source renders audio in 2 s blocks ahead of real
    // time, so the captured length is the wall time rounded to its blocks.
    EXPECT_GE(seconds, 1.9);
    EXPECT_LE(seconds, wall.elapsed() / 1000.0 + 2.1);
    EXPECT_NEAR(FFmpegDuration::wavSeconds(path).value_or(-1), seconds, 0.01);

    EXPECT_EQ(stop(recorder).error.kind(), RecorderError::Case::noActiveRecording);
}

// The capture takes the stream's audio about every 100 ms, not on every
// delivery; the last of it is collected at the pause and the stop, so the file
// holds every frame captured, and the meter's figures follow the reads.
TEST(AudioRecorderServiceTest, EveryCapturedFrameReachesTheFile)
{
    SKIP_WITHOUT_PULSE();
    const QString path = home(QStringLiteral("every-frame.wav"));
    CaptureThread capture(path, 2);
    ASSERT_NO_FATAL_FAILURE(startAndHear(capture));
    EXPECT_GT(capture.averagePowerDb(), -20.0f);
    spinFor(1000);
    capture.pause();
    spinFor(300);
    capture.resume();
    spinFor(700);
    capture.stop();
    EXPECT_GT(capture.framesCaptured(), 44100);
    EXPECT_EQ(capture.framesWritten(), capture.framesCaptured());
    EXPECT_EQ(QFileInfo(path).size() - 44, capture.framesCaptured() * 4);
    EXPECT_EQ(headerDataSize(path), quint32(capture.framesCaptured() * 4));
}

TEST(AudioRecorderServiceTest, MonoSettingRecordsOneChannel)
{
    SKIP_WITHOUT_PULSE();
    UserDefaults::standard().setInt(QStringLiteral("audio.channels"), 1);
    AudioRecorderService recorder;
    ASSERT_FALSE(startAndWait(recorder));
    spinFor(500);
    const auto path = stop(recorder).path;
    ASSERT_TRUE(path);
    EXPECT_EQ(probe(*path, QStringLiteral("stream=channels"), QStringLiteral("a:0")), QStringLiteral("1"));
}

TEST(AudioRecorderServiceTest, MeterReadsTheLiveCaptureAndHoldsDuringPause)
{
    SKIP_WITHOUT_PULSE();
    ManualClock clock;
    ManualClock::Scope scope(clock);
    AudioRecorderService recorder;
    ASSERT_FALSE(startAndWait(recorder));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return recorder.framesCaptured() > 0; }));
    constexpr int tick = AudioRecorderService::meterIntervalMs;
    QList<float> published;
    QObject::connect(&recorder, &AudioRecorderService::audioLevelChanged, [&] { published << recorder.audioLevel(); });
    clock.advance(tick);
    // The sine source plays at half scale: about -9 dBFS, a reading of 0.85.
    // A tick takes two smoothing steps, each published: 0.51 and 0.71 from
    // silence, or 0.80 and 0.83 when the first tick (at start) already had
    // audio.
    ASSERT_EQ(published.size(), 2);
    const float first = recorder.audioLevel();
    EXPECT_GT(first, 0.65f);
    EXPECT_LT(first, 0.84f);
    EXPECT_LT(published[0], first);
    clock.advance(tick);
    EXPECT_GT(recorder.audioLevel(), first);

    const int timersRunning = clock.pendingTimers();
    recorder.pauseRecording();
    const float held = recorder.audioLevel();
    clock.advance(5 * tick);
    EXPECT_EQ(recorder.audioLevel(), held);
    // Nothing ticks for a meter that holds.
    EXPECT_EQ(clock.pendingTimers(), timersRunning - 1);
    const qint64 framesAtPause = recorder.framesWritten();

    recorder.resumeRecording();
    EXPECT_EQ(clock.pendingTimers(), timersRunning);
    spinFor(2500);
    EXPECT_GT(recorder.framesWritten(), framesAtPause);
    clock.advance(tick);
    EXPECT_TRUE(stop(recorder).path);
}

namespace {
// The tone of each 50 ms window of a mono WAV, by its zero crossings.
QList<int> tonesOf(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray pcm = f.readAll().mid(44);
    const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    constexpr int window = 2205;
    QList<int> tones;
    for (qsizetype at = 0; at + window <= count; at += window) {
        int crossings = 0;
        for (int i = at + 1; i < at + window; ++i)
            crossings += (samples[i - 1] < 0) != (samples[i] < 0);
        tones << crossings * 10; // half a period per crossing, 20 windows a second
    }
    return tones;
}
}

// While paused the input is not recorded: the paused stretch is left out of
// the file, whatever the source delivered meanwhile. The 880 Hz source is the
// default input for a while during the pause; none of it may be in the WAV.
TEST(AudioRecorderServiceTest, NothingTheInputDeliversWhilePausedReachesTheFile)
{
    PrivateSoundServer server;
    if (!server.isRunning())
        GTEST_SKIP() << "no pulseaudio to start a private sound server";
    UserDefaults::standard().setInt(QStringLiteral("audio.channels"), 1);
    AudioRecorderService recorder;
    ASSERT_FALSE(startAndWait(recorder));
    QElapsedTimer running;
    running.start();
    spinFor(2500);
    recorder.pauseRecording();
    qint64 recordedMs = running.elapsed();

    ASSERT_TRUE(server.setDefaultSource(QStringLiteral("halvora_test_sine2")));
    // Long enough for the 880 Hz source to render several of its 2 s blocks.
    spinFor(10000);
    ASSERT_TRUE(server.setDefaultSource(QStringLiteral("halvora_test_sine")));
    spinFor(300);

    recorder.resumeRecording();
    running.restart();
    spinFor(2500);
    const auto path = stop(recorder).path;
    recordedMs += running.elapsed();
    ASSERT_TRUE(path);

    const QList<int> tones = tonesOf(*path);
    ASSERT_FALSE(tones.isEmpty());
    for (qsizetype i = 0; i + 1 < tones.size(); ++i)
        ASSERT_NEAR(tones[i], 440, 40) << "window " << i << " of " << tones.size();
    // The file holds the time the recording ran, not the pause. The test
    // server renders its audio in 2 s blocks ahead of time, so each of the two
    // stretches may end up to one block late.
    const double seconds = double(QFileInfo(*path).size() - 44) / (44100 * 2);
    EXPECT_NEAR(FFmpegDuration::wavSeconds(*path).value_or(-1), seconds, 0.01);
    EXPECT_LE(seconds, recordedMs / 1000.0 + 2 * 2.0 + 0.1);
    EXPECT_GE(seconds, recordedMs / 1000.0 - 0.5);
}

namespace {
// A source of the private server fed by a microphone that delivers every
// 20 ms, made the default input.
struct BlockMicrophone {
    explicit BlockMicrophone(PrivateSoundServer& server)
    {
        int code = -1;
        pactl({QStringLiteral("load-module"), QStringLiteral("module-pipe-source"), QStringLiteral("source_name=block_mic"),
                  QStringLiteral("file=") + home(QStringLiteral("block_mic.fifo")), QStringLiteral("format=s16le"),
                  QStringLiteral("rate=44100"), QStringLiteral("channels=2")},
            &code);
        if (code == 0 && server.setDefaultSource(QStringLiteral("block_mic")))
            writer = std::make_unique<PacedPipeWriter>(home(QStringLiteral("block_mic.fifo")), 20, 440);
    }
    bool ok() const { return writer && writer->ok(); }
    std::unique_ptr<PacedPipeWriter> writer;
};

// How often the threads of this process with the given name have gone to
// sleep and been woken so far.
qint64 voluntarySwitches(const QString& threadName)
{
    qint64 sum = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || QString::fromUtf8(comm.readAll()).trimmed() != threadName)
            continue;
        QFile status(tasks.filePath(tid + QStringLiteral("/status")));
        status.open(QIODevice::ReadOnly);
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                sum += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return sum;
}
}

// Sound cards hand over a block every 20 ms or so, whatever the stream asks
// for. The recording's thread still sleeps between reads about 100 ms apart,
// counted per second of audio captured, and loses none of the blocks.
TEST(AudioRecorderServiceTest, AnInputDeliveringEvery20MsWakesTheRecordingAboutTenTimesASecond)
{
    PrivateSoundServer server;
    if (!server.isRunning())
        GTEST_SKIP() << "no pulseaudio to start a private sound server";
    BlockMicrophone microphone(server);
    ASSERT_TRUE(microphone.ok());
    const QString path = home(QStringLiteral("blocks.wav"));
    CaptureThread capture(path, 2);
    ASSERT_NO_FATAL_FAILURE(startAndHear(capture));

    const qint64 framesBefore = capture.framesCaptured();
    const qint64 wakesBefore = voluntarySwitches(QStringLiteral("Recording"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return capture.framesCaptured() >= framesBefore + 2 * 44100; }, 15000));
    const double seconds = double(capture.framesCaptured() - framesBefore) / 44100;
    const double wakesPerSecond = double(voluntarySwitches(QStringLiteral("Recording")) - wakesBefore) / seconds;
    EXPECT_GT(wakesPerSecond, 0);
    EXPECT_LT(wakesPerSecond, 20) << "every block woke the recording's thread";

    capture.stop();
    EXPECT_EQ(capture.framesWritten(), capture.framesCaptured());
    EXPECT_EQ(QFileInfo(path).size() - 44, capture.framesCaptured() * 4);
    // The tone runs on without a jump: a block lost on the way would break it
    // (at 440 Hz and this level a sample differs from the one before by
    // at most 630).
    QFile wav(path);
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray pcm = wav.readAll().mid(44);
    const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
    const qsizetype frames = pcm.size() / 4;
    ASSERT_GT(frames, 2 * 44100);
    for (qsizetype i = 1; i < frames; ++i)
        ASSERT_LE(std::abs(samples[2 * i] - samples[2 * i - 2]), 700) << "at frame " << i << " of " << frames;
}

// A microphone unplugged mid-recording ends the capture with what it took;
// the same one plugged in again is not picked up behind the user's back, and
// no other input takes its place.
TEST(AudioRecorderServiceTest, AnInputRemovedMidRecordingEndsTheCaptureWithItsFileComplete)
{
    PrivateSoundServer server;
    if (!server.isRunning())
        GTEST_SKIP() << "no pulseaudio to start a private sound server";
    const QStringList plug {QStringLiteral("load-module"), QStringLiteral("module-sine-source"),
        QStringLiteral("source_name=usb_mic"), QStringLiteral("frequency=440"), QStringLiteral("rate=44100")};
    const QString module = pactl(plug);
    ASSERT_TRUE(server.setDefaultSource(QStringLiteral("usb_mic")));
    const QString path = home(QStringLiteral("unplugged.wav"));
    AudioCapture capture;
    QStringList lost;
    QObject::connect(&capture, &AudioCapture::streamLost, [&](const QString& reason) { lost << reason; });
    QString error;
    ASSERT_TRUE(capture.start(path, 1, &error)) << error.toStdString();
    EXPECT_EQ(capture.deviceId(), QStringLiteral("usb_mic"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return capture.framesCaptured() > 0; }));

    pactl({QStringLiteral("unload-module"), module});
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !lost.isEmpty(); }));
    EXPECT_FALSE(capture.isRecording());
    const qint64 frames = capture.framesWritten();
    EXPECT_GT(frames, 0);
    EXPECT_EQ(headerDataSize(path), quint32(frames * 2));
    EXPECT_EQ(QFileInfo(path).size(), 44 + frames * 2);

    pactl(plug);
    spinFor(500);
    EXPECT_EQ(lost.size(), 1);
    EXPECT_EQ(QFileInfo(path).size(), 44 + frames * 2);
}

TEST(AudioRecorderServiceTest, DeletedFileAndUnwritableFolderAreReported)
{
    SKIP_WITHOUT_PULSE();
    {
        AudioRecorderService recorder;
        ASSERT_FALSE(startAndWait(recorder));
        QFile::remove(recorder.currentRecordingURL());
        const auto outcome = stop(recorder);
        EXPECT_FALSE(outcome.path);
        EXPECT_EQ(outcome.error.kind(), RecorderError::Case::fileNotFound);
        EXPECT_EQ(outcome.error.description(), QStringLiteral("Aufnahmedatei nicht gefunden"));
        // The capture was released: a second stop finds nothing to stop.
        EXPECT_EQ(stop(recorder).error.kind(), RecorderError::Case::noActiveRecording);
    }
    AudioRecorderService recorder;
    // The data folder replaced by a plain file: the WAV cannot be created.
    QDir(recorder.tempDirectory()).removeRecursively();
    TestEnvironment::writeFile(QDir(TestEnvironment::home()).relativeFilePath(recorder.tempDirectory()), "x");
    const auto error = startAndWait(recorder);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), RecorderError::Case::startFailed);
    EXPECT_FALSE(error->description().isEmpty());
    EXPECT_FALSE(recorder.isRecordingActive());
}

TEST(AudioRecorderServiceTest, StartSoundFollowsTheSetting)
{
    auto& sounds = SoundEffectsService::shared();
    const int before = sounds.playCount();
    sounds.playRecordingStarted();
    EXPECT_EQ(sounds.playCount(), before);
    UserDefaults::standard().setBool(QStringLiteral("sound.effectsEnabled"), true);
    sounds.playRecordingStarted();
    EXPECT_EQ(sounds.playCount(), before + 1);
    QFile tink(QStringLiteral(":/core/sounds/Tink.wav"));
    EXPECT_TRUE(tink.open(QIODevice::ReadOnly));
    EXPECT_GT(tink.size(), 1000);
}
