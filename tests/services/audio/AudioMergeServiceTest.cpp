/*
 * Checks the audio merge from two sides: the parser for ffmpeg's progress text and the argument
 * list directly, then whole merges that run through the service and end in files on disk. The
 * merge tests go through one helper, which starts a merge, waits for its completion and leaves
 * output, error and progress in a result struct. They then compare that result with the folder
 * contents, so a refused or failed merge must report the right error and also leave existing files
 * as they were. The expected error texts depend on the shared interface language, so a test that
 * switches it has to switch it back.
 */
#include "support/AudioTestUtil.h"

#include "app/pipeline/TempFolderSweep.h"
#include "models/Transcription.h"
#include "platform/PartialFiles.h"
#include "platform/Paths.h"
#include "localization/LocalizationService.h"
#include "services/audio/AudioMergeService.h"
#include "services/store/DatabaseService.h"
#include "support/TestEnvironment.h"

#include <QDir>

using namespace AudioTestUtil;

namespace {
// What one merge reported. done is separate from output and error, so the wait ends on the
// completion callback itself, whichever of the two it carries.
struct Outcome {
    bool done = false;
    std::optional<QString> output;
    std::optional<MergeError> error;
    QList<MergeProgress> progress;
};

// Turns the callback interface into a blocking call with a limit of 60 seconds. Both lambdas hold
// o by reference, so it has to outlive the completion callback. done is set last, after the values
// the caller reads. A failed ASSERT here returns only from this helper; the calling test goes on.
void merge(const QStringList& inputs, const QString& name, const QString& dir, Outcome& o)
{
    AudioMergeService().mergeAudioFiles(inputs, name, dir, [&o](const MergeProgress& p) { o.progress << p; },
        [&o](std::optional<QString> out, std::optional<MergeError> e) {
            o.output = out;
            o.error = e;
            o.done = true;
        });
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return o.done; }, 60000));
}

// Lists leftovers in the temp folder by name pattern; an empty result means no merge left a list
// file behind.
QStringList mergeLists() { return QDir(Paths::tempDir()).entryList({ QStringLiteral("merge_list_*") }); }
}

TEST(AudioMergeServiceTest, ParserReportsTheNewestPositionAndKeepsEverything)
{
    QList<MergeProgress> seen;
    AudioMergeService::ProgressParser parser(300, [&](const MergeProgress& p) { seen << p; });
    // Without a time there is no progress at all, while an unknown speed only becomes 0.
    // 00:02:03.45 is 2 * 60 + 3.45 = 123.45 seconds.
    struct LineCase {
        const char* line;
        std::optional<double> time;
        double speed;
    } lines[] = {
        { "size=1kB time=00:02:03.45 bitrate=1 speed=41.5x", 123.45, 41.5 },
        { "size=1kB time=00:02:03.45 bitrate=1 speed=N/A", 123.45, 0 },
        { "size=N/A time=N/A bitrate=N/A", std::nullopt, 0 },
    };
    for (const auto& c : lines) {
        const auto p = parser.parseLine(QString::fromUtf8(c.line));
        ASSERT_EQ(p.has_value(), c.time.has_value()) << c.line;
        if (p) {
            EXPECT_NEAR(p->currentTime, *c.time, 1e-9);
            EXPECT_EQ(p->speed, c.speed);
            EXPECT_EQ(p->totalDuration, 300);
        }
    }
    // One chunk with two finished progress lines, ended by carriage returns, and the start of a
    // third. Only the newest finished position is reported, so 5.0 arrives and 1.0 is skipped.
    parser.handleData("ffmpeg version x\nsize=1 time=00:00:01.00 speed=2x\rsize=2 time=00:00:05.00 speed=3x\rsize=3 ti");
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].currentTime, 5.0);
    // The unfinished line waits in the buffer for the next chunk.
    EXPECT_EQ(parser.buffer(), QStringLiteral("size=3 ti"));
    // Completes the buffered "size=3 ti" to "size=3 time=00:00:07.50", which only parses if the
    // two chunks are joined without a gap.
    parser.handleData("me=00:00:07.50 speed=4x\r");
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[1].currentTime, 7.5);
    EXPECT_TRUE(parser.errorOutput().startsWith(QStringLiteral("ffmpeg version x\n")));

    // Each input gets its own -i and its own [i:a:0] label, and n must equal the number of inputs.
    // The file: prefix keeps ffmpeg from reading a colon in a path as a protocol, and the
    // apostrophe stays unescaped because each path is an argument of its own.
    EXPECT_EQ(AudioMergeService::mergeArguments({ QStringLiteral("/a/it's.wav"), QStringLiteral("/b.mp3") }, QStringLiteral("/o.mp3")),
        QStringList({ QStringLiteral("-i"), QStringLiteral("file:/a/it's.wav"), QStringLiteral("-i"), QStringLiteral("file:/b.mp3"),
            QStringLiteral("-filter_complex"), QStringLiteral("[0:a:0][1:a:0]concat=n=2:v=0:a=1[merged]"), QStringLiteral("-map"),
            QStringLiteral("[merged]"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-q:a"),
            QStringLiteral("2"), QStringLiteral("-y"), QStringLiteral("file:/o.mp3") }));
}

TEST(AudioMergeServiceTest, MergesTwoFilesIntoOneMp3)
{
    const QString a = makeAudio(home(QStringLiteral("in/first part.wav")), QStringLiteral("sine=frequency=440:duration=2"));
    // Another format after the first, and a name no list file could carry.
    const QString b = makeAudio(home(QStringLiteral("in/Sarah's\ntalk.mp3")), QStringLiteral("sine=frequency=660:duration=3"),
        { QStringLiteral("-c:a"), QStringLiteral("libmp3lame") });
    const QString downloads = Paths::downloadsDir();
    // The user's own file of that name stays: the merge takes the next free
    // name, and a second merge of that name the one after.
    const QString own = TestEnvironment::writeFile(QDir(TestEnvironment::home()).relativeFilePath(downloads + QStringLiteral("/out.mp3")), "old");
    Outcome o;
    merge({ a, b }, QStringLiteral("out"), downloads, o);
    // The streamed description is evaluated only when the assertion fails, so the empty optional
    // is not dereferenced on success.
    ASSERT_FALSE(o.error) << o.error->description().toStdString();
    EXPECT_EQ(*o.output, downloads + QStringLiteral("/out (1).mp3"));
    // 2 s of WAV plus 3 s of MP3; the tolerance leaves room for the padding MP3 encoding adds.
    EXPECT_NEAR(durationOf(*o.output), 5.0, 0.1);
    EXPECT_TRUE(mergeLists().isEmpty());
    Outcome second;
    merge({ a }, QStringLiteral("out"), downloads, second);
    ASSERT_FALSE(second.error) << second.error->description().toStdString();
    EXPECT_EQ(*second.output, downloads + QStringLiteral("/out (2).mp3"));
    EXPECT_NEAR(durationOf(*second.output), 2.0, 0.1);
    EXPECT_NEAR(durationOf(*o.output), 5.0, 0.1) << "the first merge's result stays";
    QFile f(own);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    // Hidden files are listed too, so a partial file left under a hidden name would show up. The
    // order is by name, where the space in "out (1)" sorts before the dot in "out.mp3".
    EXPECT_EQ(QDir(downloads).entryList(QDir::Files | QDir::Hidden),
        QStringList({ QStringLiteral("out (1).mp3"), QStringLiteral("out (2).mp3"), QStringLiteral("out.mp3") }));
    // Passes with no progress at all, since a merge this short need not report any. The total is
    // the sum of the inputs, not the length of the current one.
    for (const auto& p : o.progress) {
        EXPECT_NEAR(p.totalDuration, 5.0, 0.1);
        EXPECT_GE(p.currentTime, 0);
    }
    const QString log = TestEnvironment::readLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Merging 2 audio files to 'out'")));
    EXPECT_TRUE(log.contains(QStringLiteral("Merge complete: out (1).mp3")));
}

TEST(AudioMergeServiceTest, RefusedInputsAndFailingFFmpegLeaveTheTargetAlone)
{
    const QString a = makeAudio(home(QStringLiteral("in/a.wav")), QStringLiteral("sine=duration=1"));
    const QString outDir = home(QStringLiteral("out"));
    // Plain text instead of audio, so any write to the file shows up as a changed content.
    const QString target = TestEnvironment::writeFile(QStringLiteral("out/keep.mp3"), "precious");
    {
        Outcome o;
        merge({}, QStringLiteral("x"), outDir, o);
        ASSERT_TRUE(o.error);
        EXPECT_EQ(o.error->description(), QStringLiteral("Keine Audio-Dateien zum Zusammenführen angegeben."));
    }
    {
        Outcome o;
        // The name "keep" in this folder leads to keep.mp3, which is also the second input.
        merge({ a, target }, QStringLiteral("keep"), outDir, o);
        ASSERT_TRUE(o.error);
        EXPECT_EQ(o.error->kind(), MergeError::Case::mergeProcessFailed);
        EXPECT_EQ(o.error->description(), QStringLiteral("Zusammenführen fehlgeschlagen: Die Ausgabedatei ist eine der Eingabedateien: keep.mp3"));
        // The detail is made while merging, in the interface language.
        LocalizationService::shared().setLanguage(QStringLiteral("en"));
        Outcome english;
        merge({ a, target }, QStringLiteral("keep"), outDir, english);
        // The text is copied before the language goes back to German, and nothing between the two
        // switches can leave the test early, so the German texts expected further down still hold.
        const QString shown = english.error ? english.error->description() : QString();
        LocalizationService::shared().setLanguage(QStringLiteral("de"));
        EXPECT_EQ(shown, QStringLiteral("Merging failed: The output file is one of the input files: keep.mp3"));
    }
    {
        FakeFFmpeg fake(writeScript(home(QStringLiteral("bin/ff")), "echo 'ffmpeg version 9' >&2\necho 'concat: boom' >&2\nexit 1\n"));
        Outcome o;
        merge({ a }, QStringLiteral("keep"), outDir, o);
        ASSERT_TRUE(o.error);
        // The whole error output, banner included, unfiltered.
        EXPECT_EQ(o.error->description(), QStringLiteral("Zusammenführen fehlgeschlagen: ffmpeg version 9\nconcat: boom\n"));
    }
    {
        // Fails without a word on stderr, so the detail falls back to a fixed text instead of
        // staying empty.
        FakeFFmpeg fake(writeScript(home(QStringLiteral("bin/quiet")), "exit 2\n"));
        Outcome o;
        merge({ a }, QStringLiteral("keep"), outDir, o);
        ASSERT_TRUE(o.error);
        EXPECT_EQ(o.error->detail(), QStringLiteral("Unbekannter Fehler"));
    }
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("precious"));
    EXPECT_EQ(QDir(outDir).entryList(QDir::Files | QDir::Hidden), QStringList({ QStringLiteral("keep.mp3") }));
    EXPECT_TRUE(mergeLists().isEmpty());
}

// A merge into a file that is a meeting's audio (confirmed as an overwrite
// or not) is refused: the meeting's file changes only with its record.
TEST(AudioMergeServiceTest, AMergeNeverReplacesAMeetingsAudio)
{
    const QString a = makeAudio(home(QStringLiteral("in/a.mp3")), QStringLiteral("sine=duration=1"));
    const QString b = makeAudio(home(QStringLiteral("in/b.mp3")), QStringLiteral("sine=duration=1"));
    const QString audio = makeAudio(home(QStringLiteral("Aufnahmen/Termin.mp3")), QStringLiteral("sine=frequency=700:duration=2"));
    QFile f(audio);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Closed so that the same QFile can be opened again after the merge and read from the start.
    f.close();
    auto meeting = DatabaseService::shared().createTranscription(
        QStringLiteral("Termin"), QDateTime::currentDateTimeUtc(), nullptr, std::nullopt, QStringLiteral("de"), false);
    meeting->setAudioURL(QUrl::fromLocalFile(audio));
    ASSERT_TRUE(DatabaseService::shared().save());
    // Hands over the check for files used by meetings as a function, before the merge that has to
    // be refused.
    PartialFiles::shared().setKeeper(&TempFolderSweep::meetingUses);
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
    Outcome o;
    // Neither input is Termin.mp3, so this cannot be the refusal for an output that is also an
    // input.
    merge({a, b}, QStringLiteral("Termin"), home(QStringLiteral("Aufnahmen")), o);
    EXPECT_FALSE(o.output);
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->description(), QStringLiteral("Zusammenführen fehlgeschlagen: Die Ausgabedatei ist die Audiodatei eines Meetings: Termin.mp3"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE, so a mismatch does not print the whole MP3 into the test
    // output.
    EXPECT_TRUE(f.readAll() == bytes);
    EXPECT_EQ(QDir(home(QStringLiteral("Aufnahmen"))).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("Termin.mp3")});
}
