#include "localization/LocalizationService.h"
#include "platform/PartialFiles.h"
#include "platform/Paths.h"
#include "presentation/trimmer/AudioTrimmerViewModel.h"
#include "presentation/trimmer/TrimPreviewPlayer.h"
#include "support/AudioTestUtil.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QMediaPlayer>
#include <QUrl>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using VM = AudioTrimmerViewModel;

TEST(AudioTrimmerViewModelTest, SampleCountFollowsTheDuration)
{
    const struct {
        double duration;
        int count;
    } cases[] = { { 0, 1200 }, { 599.9, 1200 }, { 600, 1800 }, { 3599.9, 1800 }, { 3600, 2400 }, { 14399, 2400 },
        { 14400, 3000 }, { std::numeric_limits<double>::quiet_NaN(), 3000 } };
    for (const auto& c : cases)
        EXPECT_EQ(VM::sampleCount(c.duration), c.count) << c.duration;
}

TEST(AudioTrimmerViewModelTest, BoundToolsKeepASecondBetweenTheBounds)
{
    // Nudges of the end bound: the duration wins over the one-second gap.
    EXPECT_EQ(VM::nudgedEnd(10, -5, 8, 60), 9);
    EXPECT_EQ(VM::nudgedEnd(58, 5, 0, 60), 60);
    EXPECT_EQ(VM::nudgedEnd(60, 1, 59.5, 60), 60);
    // Nudges of the start bound: 0 wins.
    EXPECT_EQ(VM::nudgedStart(3, -5, 60), 0);
    EXPECT_EQ(VM::nudgedStart(8, 5, 10), 9);
    EXPECT_EQ(VM::nudgedStart(0, 1, 0.5), 0);
    // Keep from the playhead: never past a second before the end, even below 0.
    EXPECT_EQ(VM::keptFromPlayhead(30, 20), 19);
    EXPECT_EQ(VM::keptFromPlayhead(-3, 20), 0);
    EXPECT_EQ(VM::keptFromPlayhead(5, 0.5), -0.5);
    EXPECT_FALSE(VM::isValidRange(-0.5, 0.5, 60));
    // Keep until the playhead in the last second runs past the duration: the range is invalid.
    EXPECT_EQ(VM::keptUntilPlayhead(59.8, 60, 59.5), 60.5);
    EXPECT_FALSE(VM::isValidRange(59.5, 60.5, 60));
    EXPECT_EQ(VM::keptUntilPlayhead(90, 60, 10), 60);
    EXPECT_TRUE(VM::isValidRange(10, 60, 60));
    EXPECT_FALSE(VM::isValidRange(10, 10, 60));
    EXPECT_FALSE(VM::isValidRange(0, 0, 0));
}

TEST(AudioTrimmerViewModelTest, ZoomAndLoadingTexts)
{
    EXPECT_EQ(VM::zoomedOut(1), 1);
    EXPECT_EQ(VM::zoomedOut(3), 1.5);
    EXPECT_EQ(VM::zoomedIn(16), 20);
    EXPECT_EQ(VM::zoomedIn(20), 20);
    EXPECT_EQ(VM::zoomText(1.9), QStringLiteral("1x"));
    EXPECT_EQ(VM::zoomText(3), QStringLiteral("3x"));

    EXPECT_EQ(VM::waveformLoadingText(0), QStringLiteral("Waveform wird generiert"));
    EXPECT_EQ(VM::waveformLoadingText(0.429), QStringLiteral("Waveform wird generiert … 42 %"));
    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    EXPECT_EQ(VM::waveformLoadingText(0), QStringLiteral("Generating waveform"));
    LocalizationService::shared().setLanguage(QStringLiteral("de"));

    const QVector<float> placeholder = VM::placeholderSamples(1200);
    ASSERT_EQ(placeholder.size(), 1200);
    for (float v : placeholder)
        ASSERT_TRUE(v >= 0.1f && v <= 0.5f) << v;
}

namespace {
struct Trimmed {
    QString url;
    double seconds = -1;
    int calls = 0;
};

// A model on a real file, loaded as the screen loads it.
std::unique_ptr<VM> loaded(const QString& path, bool replace, Trimmed& out)
{
    auto model = std::make_unique<VM>(path, replace, [&out](const QString& url, double s) {
        out.url = url;
        out.seconds = s;
        ++out.calls;
    });
    model->appear();
    // Starting the media framework waits for nothing on this thread: the
    // screen is shown before the player is made.
    EXPECT_EQ(model->previewPlayer().player(), nullptr);
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !model->isLoadingWaveform(); }, 60000));
    return model;
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString sine60(const QString& name)
{
    return AudioTestUtil::makeAudio(AudioTestUtil::home(name), QStringLiteral("sine=frequency=440:duration=60"),
        { QStringLiteral("-c:a"), QStringLiteral("libmp3lame") });
}
}

TEST(AudioTrimmerViewModelTest, TrimToANewFileKeepsTheSourceAndReportsTheRange)
{
    const QString source = sine60(QStringLiteral("Aufnahme/Kundentermin.mp3"));
    Trimmed out;
    auto model = loaded(source, false, out);
    EXPECT_NEAR(model->duration(), 60, 0.2);
    EXPECT_EQ(model->endTime(), model->duration());
    EXPECT_EQ(model->waveformSamples().size(), 1200);
    EXPECT_TRUE(model->showsWaveformCard());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return model->previewPlayer().player() != nullptr; }))
        << "made once the file is known to be audio";
    // The player reads the descriptor the door opened, which names the file.
    EXPECT_EQ(QFile::symLinkTarget(model->previewPlayer().player()->source().toLocalFile()), QFileInfo(source).canonicalFilePath());

    model->setStartTime(10);
    model->setEndTime(20);
    int dismissed = 0;
    model->setDismissAction([&] { ++dismissed; });
    model->performTrim();
    EXPECT_TRUE(model->isTrimming());
    EXPECT_FALSE(model->canTrim());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return out.calls > 0; }, 60000));

    EXPECT_EQ(out.calls, 1);
    EXPECT_EQ(out.seconds, 10.0);
    EXPECT_FALSE(model->isTrimming());
    EXPECT_EQ(model->trimProgress(), 1.0);
    EXPECT_EQ(dismissed, 1);
    const QFileInfo result(out.url);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Kundentermin_trimmed_[0-9A-Fa-f]{8}\\.mp3$")).match(result.fileName()).hasMatch())
        << out.url.toStdString();
    // The new file outlives the session: it lies in the private, persistent temporary folder.
    EXPECT_EQ(result.absolutePath(), QFileInfo(Paths::tempDir()).absoluteFilePath());
    EXPECT_NEAR(AudioTestUtil::durationOf(out.url), 10, 0.2);
    EXPECT_NEAR(AudioTestUtil::durationOf(source), 60, 0.2);
}

TEST(AudioTrimmerViewModelTest, TrimInPlaceHandsOnAWholeCutBesideTheSourceAndChangesNothing)
{
    const QString source = sine60(QStringLiteral("Ersetzen/Workshop.mp3"));
    const QByteArray before = bytesOf(source);
    Trimmed out;
    auto model = loaded(source, true, out);
    model->setStartTime(10);
    model->setEndTime(20);
    model->performTrim();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return out.calls > 0; }, 60000));
    // The meeting's owner puts it in place with the record; until then the
    // recording is as it was.
    EXPECT_EQ(QFileInfo(out.url).absolutePath(), QFileInfo(source).absolutePath());
    EXPECT_TRUE(PartialFiles::isPartialName(QFileInfo(out.url).fileName()));
    EXPECT_TRUE(PartialFiles::shared().names(out.url));
    EXPECT_EQ(out.seconds, 10.0);
    EXPECT_NEAR(AudioTestUtil::durationOf(out.url), 10, 0.2);
    EXPECT_EQ(bytesOf(source), before);
}

// "Abbrechen" while "Wird getrimmt..." shows, and a screen closed meanwhile:
// the trim stops, its cut goes, the caller never hears of it and the file
// stays byte for byte, in place and for a new file alike.
TEST(AudioTrimmerViewModelTest, ACancelOrAClosedScreenStopsTheTrimAndLeavesTheFile)
{
    const QString source = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Lang/Vortrag.wav")),
        QStringLiteral("sine=frequency=440:duration=600:sample_rate=8000"));
    const QByteArray before = bytesOf(source);
    const QStringList tempBefore = QDir(Paths::tempDir()).entryList(QDir::Files | QDir::Hidden);
    for (const bool replace : {true, false}) {
        for (const bool close : {false, true}) {
            SCOPED_TRACE(std::string(replace ? "in place" : "new file") + (close ? ", screen closed" : ", Abbrechen"));
            Trimmed out;
            auto model = loaded(source, replace, out);
            model->setStartTime(0);
            model->setEndTime(1);
            model->performTrim();
            ASSERT_TRUE(model->isTrimming());
            if (close) {
                model.reset();
            } else {
                model->cancel();
                ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !model->isTrimming(); }, 60000));
                EXPECT_EQ(model->errorMessage(), std::nullopt) << "a cancel is no failure";
            }
            // Whatever ffmpeg still did has ended and its cut is gone.
            ASSERT_TRUE(TestEnvironment::waitUntil([&] {
                return QDir(QFileInfo(source).absolutePath()).entryList(QDir::Files | QDir::Hidden) == QStringList {QStringLiteral("Vortrag.wav")}
                    && QDir(Paths::tempDir()).entryList(QDir::Files | QDir::Hidden) == tempBefore;
            }, 60000));
            EXPECT_EQ(out.calls, 0);
            EXPECT_EQ(bytesOf(source), before);
        }
    }
}

TEST(AudioTrimmerViewModelTest, AFailedTrimShowsItsMessageAndStaysOpen)
{
    const QString source = sine60(QStringLiteral("weg.mp3"));
    Trimmed out;
    auto model = loaded(source, false, out);
    int dismissed = 0;
    model->setDismissAction([&] { ++dismissed; });
    // The file disappears after loading: ffmpeg cannot read it.
    QFile::remove(source);
    model->performTrim();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !model->isTrimming(); }, 60000));
    ASSERT_TRUE(model->errorMessage().has_value());
    EXPECT_TRUE(model->errorMessage()->startsWith(QStringLiteral("Trimmen fehlgeschlagen: MP3-Konvertierung fehlgeschlagen: ")))
        << model->errorMessage()->toStdString();
    EXPECT_EQ(out.calls, 0);
    EXPECT_EQ(dismissed, 0);
    // The card gives way to the message; the range is untouched, so trimming again is possible.
    EXPECT_FALSE(model->showsWaveformCard());
    EXPECT_TRUE(model->canTrim());
}

TEST(AudioTrimmerViewModelTest, AnUnreadableFileCannotBeTrimmed)
{
    const QString path = TestEnvironment::writeFile(QStringLiteral("kaputt.mp3"), "kein Audio");
    Trimmed out;
    auto model = loaded(path, false, out);
    EXPECT_EQ(model->errorMessage(), QStringLiteral("Konnte Audio-Dauer nicht lesen"));
    EXPECT_EQ(model->previewPlayer().player(), nullptr);
    EXPECT_FALSE(model->showsWaveformCard());
    EXPECT_FALSE(model->isValidRange());
    EXPECT_FALSE(model->canTrim());
    model->performTrim();
    EXPECT_FALSE(model->isTrimming());
}

TEST(AudioTrimmerViewModelTest, CancelStopsThePreviewAndPrefersTheCallersCancel)
{
    int cancelled = 0;
    int dismissed = 0;
    VM withCancel(QStringLiteral("/nicht/da.mp3"), false, {}, [&] { ++cancelled; });
    withCancel.setDismissAction([&] { ++dismissed; });
    withCancel.cancel();
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(dismissed, 0);

    VM without(QStringLiteral("/nicht/da.mp3"), false, {});
    without.setDismissAction([&] { ++dismissed; });
    without.cancel();
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(without.isPlaying());
}

// Play pressed while the screen still opens its file and the media framework
// starts: the preview plays as soon as the player is there.
TEST(AudioTrimmerViewModelTest, PlayPressedBeforeThePlayerIsThereStartsOnceItIs)
{
    SKIP_WITHOUT_PULSE();
    VM model(sine60(QStringLiteral("Frueh/Kundentermin.mp3")), false, {});
    model.appear();
    ASSERT_EQ(model.previewPlayer().player(), nullptr);
    model.togglePlayback();
    EXPECT_FALSE(model.isPlaying());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return model.isPlaying(); }, 60000));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return model.previewPlayer().player()->position() > 0; }, 60000));
    model.disappear();
    EXPECT_FALSE(model.isPlaying());
}
