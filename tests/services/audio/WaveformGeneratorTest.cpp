#include "support/AudioTestUtil.h"

#include "services/audio/WaveformGenerator.h"
#include "support/TestEnvironment.h"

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
