#include "support/AudioTestUtil.h"

#include "services/audio/WaveformGenerator.h"
#include "support/FifoTrap.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QThread>

using namespace AudioTestUtil;

TEST(WaveformGeneratorTest, ProgressPerBatchAndFullScaleIsExactlyOne)
{
    const QString file = makeAudio(home(QStringLiteral("burst.wav")),
        QStringLiteral("aevalsrc='if(lt(t,0.1),1,0.25*sin(2*PI*440*t))':s=44100:d=6"));
    QList<double> progress;
    const auto result = WaveformGenerator::generateQuickWaveform(file, 120, [&](double f) { progress << f; }).result();
    ASSERT_TRUE(result.values) << result.error.toStdString();
    const QVector<float>& v = *result.values;
    ASSERT_EQ(v.size(), 120);
    EXPECT_EQ(v[0], 1.0f);
    // A sine at a quarter of full scale has an RMS of 0.25 / sqrt(2).
    // Window 1 (0.05 s) still overlaps the burst.
    for (int i = 2; i < 120; ++i)
        EXPECT_NEAR(v[i], 0.25 / std::sqrt(2.0), 0.01) << i;
    ASSERT_EQ(progress.size(), 3);
    EXPECT_DOUBLE_EQ(progress[0], 50.0 / 120);
    EXPECT_DOUBLE_EQ(progress[1], 100.0 / 120);
    EXPECT_EQ(progress[2], 1.0);
}

TEST(WaveformGeneratorTest, SilenceNoAudioAndBadInput)
{
    const QString silence = makeAudio(home(QStringLiteral("silence.wav")), QStringLiteral("anullsrc=r=44100:cl=stereo"), { "-t", "2" });
    auto r = WaveformGenerator::generateBlocking(silence, 30);
    ASSERT_TRUE(r.values);
    EXPECT_EQ(*r.values, QVector<float>(30, 0.1f));

    const QString video = makeAudio(home(QStringLiteral("video.mkv")), QStringLiteral("color=c=black:s=16x16:d=1"), { "-c:v", "ffv1" });
    r = WaveformGenerator::generateBlocking(video, 10);
    ASSERT_TRUE(r.values) << r.error.toStdString();
    EXPECT_EQ(*r.values, QVector<float>(10, 1.0f));

    int calls = 0;
    r = WaveformGenerator::generateBlocking(silence, 0, [&](double) { ++calls; });
    ASSERT_TRUE(r.values);
    EXPECT_TRUE(r.values->isEmpty());
    EXPECT_EQ(calls, 0);

    const QString junk = TestEnvironment::writeFile(QStringLiteral("junk.mp3"), "not audio at all");
    r = WaveformGenerator::generateBlocking(junk, 10);
    EXPECT_FALSE(r.values);
    EXPECT_FALSE(r.error.isEmpty());

    EXPECT_EQ(WaveformGenerator::normalize({ 0.5f, 0.25f, 0.0f }), QVector<float>({ 1.0f, 0.5f, 0.0f }));
    EXPECT_EQ(WaveformGenerator::normalize({}), QVector<float>());
}

namespace {
// Window starts a drawing can use: never before the file, in order, each window as long as the first.
void expectWindowsInRange(const WaveformGenerator::StreamInfo& info, int count, const std::string& label)
{
    const WaveformGenerator::PcmWindows windows(info, count);
    for (int i = 0; i < count; ++i) {
        ASSERT_GE(windows.windowStart(i), 0) << label << " window " << i;
        ASSERT_EQ(windows.windowEnd(i) - windows.windowStart(i), windows.windowEnd(0) - windows.windowStart(0)) << label;
        if (i > 0) {
            ASSERT_GE(windows.windowStart(i), windows.windowStart(i - 1)) << label << " window " << i;
        }
    }
}
}

TEST(WaveformGeneratorTest, AHeaderClaimingAHugeDurationKeepsTheWindowsInRange)
{
    // A real 96 kHz file whose movie header says: 0xFFFFFFFF units of one second.
    const QString file = makeAudio(home(QStringLiteral("huge.m4a")), QStringLiteral("sine=f=440:r=96000:d=1"), { "-c:a", "aac" });
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        const qsizetype mvhd = bytes.indexOf("mvhd");
        ASSERT_GT(mvhd, 0);
        const char patch[] = { 0, 0, 0, 1, char(0xFF), char(0xFF), char(0xFF), char(0xFF) };
        bytes.replace(mvhd + 16, 8, QByteArray(patch, 8));
        f.seek(0);
        f.write(bytes);
    }
    ASSERT_EQ(probe(file, QStringLiteral("format=duration")), QStringLiteral("4294967295.000000"));

    QString error;
    const auto info = WaveformGenerator::probe(file, &error);
    ASSERT_TRUE(info) << error.toStdString();
    EXPECT_LE(info->duration, double(QFileInfo(file).size()));
    expectWindowsInRange(*info, 400, "probed");
    const auto result = WaveformGenerator::generateBlocking(file, 400);
    ASSERT_TRUE(result.values) << result.error.toStdString();
    EXPECT_EQ(result.values->size(), 400);

    // The same claims where the size does not rule them out: the windows still stay in range.
    for (const char* duration : { "4294967295.000000", "1e12", "1e300", "-1e300", "nan" }) {
        const QByteArray json = QByteArrayLiteral(R"({"streams":[{"codec_type":"audio","sample_rate":"96000","channels":2}],)")
            + R"("format":{"duration":")" + duration + R"("}})";
        const WaveformGenerator::StreamInfo claimed = WaveformGenerator::readProbe(json, qint64(1) << 60);
        EXPECT_GE(claimed.duration, 0) << duration;
        expectWindowsInRange(claimed, 400, duration);
    }
}

namespace {
// Six minutes of noise whose loudness wanders, as an MP3: every window has a
// level of its own, and a window read one frame off would show.
// Made once per case: every case starts with an empty home.
QString wanderingMp3()
{
    const QString file = home(QStringLiteral("wandering.mp3"));
    if (QFileInfo::exists(file))
        return file;
    return makeAudio(file, QStringLiteral("anoisesrc=d=360:c=pink:r=44100:a=0.5,volume='0.1+0.9*abs(sin(t/7))':eval=frame"),
        { "-ac", "2", "-b:a", "64k" });
}
}

TEST(WaveformGeneratorTest, DecodersSideBySideGiveExactlyTheValuesOfOnePass)
{
    const QString file = wanderingMp3();
    const auto onePass = WaveformGenerator::generateWithDecoders(file, 1200, 1);
    ASSERT_TRUE(onePass.values) << onePass.error.toStdString();
    EXPECT_EQ(onePass.decoders, 1);

    // Each decoder past the first starts in the middle of the file, where an
    // MP3 decoder's first frames come out differently (it lacks the frames
    // before); those lie before any window it sums, so nothing is tolerated.
    QList<double> progress;
    const auto three = WaveformGenerator::generateWithDecoders(file, 1200, 3, [&](double f) { progress << f; });
    ASSERT_TRUE(three.values) << three.error.toStdString();
    EXPECT_EQ(three.decoders, 3);
    EXPECT_EQ(*three.values, *onePass.values);
    ASSERT_EQ(progress.size(), 24);
    for (int i = 0; i < progress.size(); ++i)
        EXPECT_DOUBLE_EQ(progress[i], (i + 1) * 50.0 / 1200) << i;
}

TEST(WaveformGeneratorTest, AFailingDecoderEndsAsOnePassWould)
{
    const QString file = wanderingMp3();
    const auto onePass = WaveformGenerator::generateWithDecoders(file, 1200, 1);
    ASSERT_TRUE(onePass.values) << onePass.error.toStdString();

    // An ffmpeg that cannot start in the middle of a file: one pass takes over.
    {
        AudioTestUtil::FakeFFmpeg fake(writeScript(home(QStringLiteral("noseek/ffmpeg")),
            "for a in \"$@\"; do [ \"$a\" = -ss ] && exit 1; done\nexec ffmpeg \"$@\"\n"));
        const auto result = WaveformGenerator::generateWithDecoders(file, 1200, 3);
        ASSERT_TRUE(result.values) << result.error.toStdString();
        EXPECT_EQ(result.decoders, 1);
        EXPECT_EQ(*result.values, *onePass.values);
    }
    // An ffmpeg that does not start at all: the error of one pass.
    {
        const QString broken = writeScript(home(QStringLiteral("broken/ffmpeg")), "exit 0\n");
        QFile::setPermissions(broken, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        AudioTestUtil::FakeFFmpeg fake(broken);
        const auto single = WaveformGenerator::generateWithDecoders(file, 1200, 1);
        const auto three = WaveformGenerator::generateWithDecoders(file, 1200, 3);
        EXPECT_FALSE(single.values);
        EXPECT_FALSE(three.values);
        EXPECT_FALSE(single.error.isEmpty());
        EXPECT_EQ(three.error, single.error);
    }
}

// Decoders side by side only where their parts join and decoding costs more
// than the pipes: an M4A or Opus file whose parts never join is not decoded
// twice, and a 16-bit WAV is read without any decoder. Every ffmpeg started
// is counted.
TEST(WaveformGeneratorTest, OnlyMpegAudioIsDecodedSideBySide)
{
    struct Case {
        const char* name;
        QStringList encode;
        const char* codec;
        int decoders;
        int starts;
    };
    // Long enough for two decoders.
    const int mp3Decoders = std::min(2, std::max(1, QThread::idealThreadCount()));
    const Case cases[] = {
        { "lang.mp3", { "-b:a", "64k" }, "mp3", mp3Decoders, mp3Decoders },
        { "lang.m4a", { "-c:a", "aac", "-b:a", "64k" }, "aac", 1, 1 },
        { "lang.ogg", { "-c:a", "libopus", "-b:a", "48k" }, "opus", 1, 1 },
        { "lang.wav", {}, "pcm_s16le", 1, 0 },
    };
    const QString log = home(QStringLiteral("ffmpeg-starts.log"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = makeAudio(home(QString::fromLatin1(c.name)), QStringLiteral("sine=frequency=440:duration=250"),
            QStringList { "-ac", "2" } + c.encode);
        QString error;
        const auto info = WaveformGenerator::probe(file, &error);
        ASSERT_TRUE(info) << error.toStdString();
        EXPECT_EQ(info->codec, QLatin1String(c.codec));
        EXPECT_EQ(WaveformGenerator::decodersFor(*info), c.decoders);

        QFile::remove(log);
        AudioTestUtil::FakeFFmpeg counting(writeScript(home(QStringLiteral("counting/ffmpeg")),
            "echo \"$*\" >> '" + log.toUtf8() + "'\nexec ffmpeg \"$@\"\n"));
        const auto result = WaveformGenerator::generateBlocking(file, 1200);
        ASSERT_TRUE(result.values) << result.error.toStdString();
        EXPECT_EQ(result.decoders, c.decoders);
        QFile starts(log);
        starts.open(QIODevice::ReadOnly);
        EXPECT_EQ(starts.readAll().count('\n'), c.starts) << "each decoder started once, none again";
    }
}

// A 16-bit WAV read straight from the file has exactly the values ffmpeg's
// decode of the same samples gives (here from a lossless FLAC copy), with a
// chunk before the samples and a window that runs past their end; a WAV whose
// data chunk claims more than the file holds is left to ffmpeg.
TEST(WaveformGeneratorTest, AWavReadFromTheFileHasTheValuesOfADecode)
{
    const QString wav = makeAudio(home(QStringLiteral("welle.wav")),
        QStringLiteral("anoisesrc=d=20.03:c=pink:r=44100:a=0.5,volume='0.1+0.9*abs(sin(t))':eval=frame"),
        { "-ac", "2", "-metadata", "title=Kundentermin" });
    const QString flac = home(QStringLiteral("welle.flac"));
    run(QStringLiteral("ffmpeg"), { "-v", "error", "-y", "-i", wav, "-c:a", "flac", flac });
    const auto direct = WaveformGenerator::generateBlocking(wav, 400);
    const auto decoded = WaveformGenerator::generateBlocking(flac, 400);
    ASSERT_TRUE(direct.values) << direct.error.toStdString();
    ASSERT_TRUE(decoded.values) << decoded.error.toStdString();
    EXPECT_EQ(*direct.values, *decoded.values);

    // Cut short: the header still claims the whole length.
    QFile whole(wav);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QString cut = TestEnvironment::writeFile(QStringLiteral("kurz.wav"), whole.read(whole.size() / 2));
    const QString cutFlac = home(QStringLiteral("kurz.flac"));
    run(QStringLiteral("ffmpeg"), { "-v", "error", "-y", "-i", cut, "-c:a", "flac", cutFlac });
    const auto fromCut = WaveformGenerator::generateBlocking(cut, 400);
    const auto fromCutFlac = WaveformGenerator::generateBlocking(cutFlac, 400);
    ASSERT_TRUE(fromCut.values) << fromCut.error.toStdString();
    ASSERT_TRUE(fromCutFlac.values) << fromCutFlac.error.toStdString();
    EXPECT_EQ(*fromCut.values, *fromCutFlac.values);
    EXPECT_NE(*fromCut.values, *direct.values);
}

// A meeting's audio replaced by something that is no file: neither ffprobe
// nor the reader of a WAV's own samples ever opens it (a FIFO held them for
// good, a device read without end); the drawing says why at once.
TEST(WaveformGeneratorTest, WhatIsNoRegularFileReachesNoReader)
{
    FifoTrap trap;
    const QString fifo = home(QStringLiteral("fifo.wav"));
    ASSERT_TRUE(trap.make(fifo));
    const QString device = home(QStringLiteral("device.wav"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/urandom"), device));
    const QString folder = home(QStringLiteral("folder.wav"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& url : {fifo, device, folder}) {
        SCOPED_TRACE(url.toStdString());
        const auto r = WaveformGenerator::generateBlocking(url, 10);
        EXPECT_FALSE(r.values);
        EXPECT_TRUE(r.error.startsWith(QStringLiteral("not a regular file"))) << r.error.toStdString();
    }
    EXPECT_FALSE(trap.fired()) << "a FIFO was opened";
}
