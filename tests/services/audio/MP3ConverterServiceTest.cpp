#include "support/AudioTestUtil.h"

#include "platform/FreeFileName.h"
#include "platform/PartialFiles.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "services/audio/ConversionCheck.h"
#include "services/audio/FFmpegDuration.h"
#include "services/audio/FFmpegLocator.h"
#include "services/audio/MP3ConverterService.h"
#include "support/FullDisk.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <iostream>

#include <cstdio>

#include <sys/stat.h>

using namespace AudioTestUtil;

namespace {
struct Outcome {
    bool done = false;
    std::optional<QString> path;
    std::optional<ConverterError> error;
    QList<double> progress;
};

void waitDone(const Outcome& o) { ASSERT_TRUE(TestEnvironment::waitUntil([&] { return o.done; }, 60000)); }

MP3ConverterService::PathCompletion into(Outcome& o)
{
    return [&o](std::optional<QString> p, std::optional<ConverterError> e) {
        o.path = p;
        o.error = e;
        o.done = true;
    };
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What each conversion of the service ends with when run on `source`.
struct Roads {
    MP3ConverterService converter;
    std::optional<ConverterError> convert(const QString& wav, const QString& mp3)
    {
        Outcome o;
        converter.convert(wav, mp3, {}, [&](auto e) { o.error = e; o.done = true; });
        waitDone(o);
        return o.error;
    }
    Outcome compress(const QString& source)
    {
        Outcome o;
        converter.compressForUpload(source, {}, into(o));
        waitDone(o);
        return o;
    }
    Outcome standard(const QString& source)
    {
        Outcome o;
        converter.convertToStandardFormat(source, into(o));
        waitDone(o);
        return o;
    }
    // The cut beside the original, then put in its place as the meeting's
    // owner does (one rename).
    Outcome trimInPlace(const QString& source, double from, double to)
    {
        Outcome o;
        converter.trimAudio(source, from, to, true, {}, into(o));
        waitDone(o);
        if (o.path) {
            EXPECT_EQ(QFileInfo(*o.path).absolutePath(), QFileInfo(source).absolutePath());
            EXPECT_TRUE(PartialFiles::isPartialName(QFileInfo(*o.path).fileName())) << o.path->toStdString();
            EXPECT_EQ(::rename(QFile::encodeName(*o.path).constData(), QFile::encodeName(source).constData()), 0);
            PartialFiles::shared().keep(*o.path);
            o.path = source;
        }
        return o;
    }
};

// Nothing but the original, and no copy or backup of the trim beside it.
void expectOnlyTheOriginal(const QString& original, const QByteArray& bytes)
{
    EXPECT_EQ(contents(original), bytes) << original.toStdString();
    const QFileInfo in(original);
    EXPECT_EQ(QDir(in.absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList {in.fileName()});
}
}

TEST(MP3ConverterServiceTest, PureRules)
{
    struct TimeCase {
        std::optional<double> seconds;
        const char* text;
    } times[] = {
        { 1.5, "out_time_us=1500000\n" },
        { 65.5, "size=    512kB time=00:01:05.50 bitrate= 64.0kbits/s speed=40x" },
        { 0.0, "out_time_us=0\nout_time=00:00:00.000000\n" },
        { std::nullopt, "out_time_us=2000000" },
        { std::nullopt, "size=N/A time=N/A bitrate=N/A" },
        { std::nullopt, "nothing here" },
    };
    for (const auto& c : times) {
        const auto got = FFmpegRunner::parseFFmpegTime(QString::fromUtf8(c.text));
        ASSERT_EQ(got.has_value(), c.seconds.has_value()) << c.text;
        if (c.seconds) {
            EXPECT_NEAR(*got, *c.seconds, 1e-9) << c.text;
        }
    }

    const QString banner = QStringLiteral("ffmpeg version 5.1 Copyright (c) 2000\n  built with gcc 12\n  configuration: --prefix=/usr\n"
                                          "  libavutil      57. 28.100\n\n");
    EXPECT_EQ(FFmpegRunner::filterFFmpegError(banner, 1), QStringLiteral("ffmpeg beendet mit Exit-Code 1"));
    EXPECT_EQ(FFmpegRunner::filterFFmpegError(banner + QStringLiteral("  in.wav: No such file\nlibrary line\nConversion failed!\n"), 1),
        QStringLiteral("in.wav: No such file\nConversion failed!"));
    EXPECT_EQ(ConverterError(ConverterError::Case::ffmpegFailed, QStringLiteral("ffmpeg beendet mit Exit-Code 1")).description(),
        QStringLiteral("MP3-Konvertierung fehlgeschlagen: ffmpeg beendet mit Exit-Code 1"));

    struct FormatCase {
        double seconds;
        const char* text;
    } formats[] = { { 83.5, "00:01:23.500" }, { 3725.25, "01:02:05.250" }, { 0, "00:00:00.000" }, { 360000, "100:00:00.000" } };
    for (const auto& c : formats)
        EXPECT_EQ(MP3ConverterService::formatTimeForFFmpeg(c.seconds), QLatin1String(c.text));

    const QString big = home(QStringLiteral("big.bin"));
    for (const auto& [size, offer] : { std::pair<qint64, bool> { 83886080, false }, { 83886081, true } }) {
        QFile f(big);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.resize(size);
        f.close();
        EXPECT_EQ(MP3ConverterService::shouldOfferCompression(big), offer) << size;
        EXPECT_EQ(MP3ConverterService::fileSize(big), size);
    }
    EXPECT_FALSE(MP3ConverterService::shouldOfferCompression(home(QStringLiteral("missing.wav"))));
    EXPECT_EQ(MP3ConverterService::fileSize(home(QStringLiteral("missing.wav"))), 0);

    UserDefaults::standard().remove(QStringLiteral("audio.channels"));
    UserDefaults::standard().remove(QStringLiteral("audio.bitrate"));
    EXPECT_EQ(MP3ConverterService::conversionArguments(QStringLiteral("/a b.wav"), QStringLiteral("/o.mp3"), false),
        QStringList({ "-nostdin", "-i", "/a b.wav", "-ac", "2", "-ar", "44100", "-b:a", "64k", "-y", "/o.mp3" }));
    UserDefaults::standard().setInt(QStringLiteral("audio.channels"), 1);
    UserDefaults::standard().setString(QStringLiteral("audio.bitrate"), QStringLiteral("128k"));
    EXPECT_EQ(MP3ConverterService::conversionArguments(QStringLiteral("/a.wav"), QStringLiteral("/o.mp3"), true),
        QStringList({ "-nostdin", "-i", "/a.wav", "-ac", "1", "-ar", "44100", "-b:a", "128k", "-progress", "pipe:2", "-y", "/o.mp3" }));
    EXPECT_TRUE(MP3ConverterService::trimArguments(QStringLiteral("/x.MP3"), 1, 2, QStringLiteral("/t.mp3")).join(' ').contains("-c copy"));
    EXPECT_TRUE(MP3ConverterService::trimArguments(QStringLiteral("/x.wav"), 1, 2, QStringLiteral("/t.mp3")).join(' ').contains("-c:a libmp3lame -q:a 2"));

    using Complaint = ConversionCheck::Complaint;
    const std::pair<const char*, Complaint> lines[] = {
        { "size=      40kB time=00:00:14.00 bitrate=  23.4kbits/s speed= 104x    Error writing trailer of /r/a.mp3: No space left on device",
            Complaint::diskFull },
        { "Error closing file /r/a.mp3: Disk quota exceeded", Complaint::diskFull },
        { "Error writing trailer of /r/a.mp3: Input/output error", Complaint::writeFailed },
        { "[mp3 @ 0x55] Estimating duration from bitrate, this may be inaccurate", Complaint::none },
        { "size=     512kB time=00:01:05.50 bitrate= 64.0kbits/s speed=40x", Complaint::none },
    };
    for (const auto& [line, complaint] : lines)
        EXPECT_EQ(ConversionCheck::complaintIn(QString::fromUtf8(line)), complaint) << line;
    EXPECT_TRUE(ConversionCheck::sameLength(14.0, 14.04));
    EXPECT_TRUE(ConversionCheck::sameLength(3600.0, 3606.0));
    EXPECT_FALSE(ConversionCheck::sameLength(5.07, 14.05));
    EXPECT_FALSE(ConversionCheck::sameLength(3580.0, 3600.0));
}

TEST(MP3ConverterServiceTest, FFmpegIsAlsoLookedForOnThePathAfterTheFixedPlaces)
{
    const QByteArray savedPath = qgetenv("PATH");
    struct Case {
        const char* path;
        QStringList tail; // candidates after the fixed places
    } cases[] = {
        { "/opt/a/bin:relative/bin::.:/usr/bin:/opt/b//bin/:/opt/a/bin",
            { QStringLiteral("/opt/a/bin/ffmpeg"), QStringLiteral("/opt/b/bin/ffmpeg") } },
        { "", {} },
    };
    for (const auto& c : cases) {
        qputenv("PATH", c.path);
        const QStringList all = FFmpegLocator::candidates();
        const qsizetype fixedEnd = all.indexOf(QStringLiteral("/usr/local/bin/ffmpeg")) + 1;
        ASSERT_GT(fixedEnd, 0);
        EXPECT_EQ(all.mid(fixedEnd), c.tail) << c.path;
    }

    qputenv("PATH", savedPath);
}

TEST(MP3ConverterServiceTest, AutoSaveNamesAreFreeAndNothingStandsThereBeforeTheMp3)
{
    MP3ConverterService converter;
    const QString dir = Paths::documentsDir() + QStringLiteral("/Halvora");
    QDir(dir).removeRecursively();
    EXPECT_EQ(converter.getAutoSaveURL(QStringLiteral("Meeting")), dir + QStringLiteral("/Meeting.mp3"));
    EXPECT_TRUE(QFileInfo(dir).isDir());
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList()) << "no empty file under a recording's name";
    TestEnvironment::writeFile(QStringLiteral("Documents/Halvora/Planung.mp3"), "x");
    TestEnvironment::writeFile(QStringLiteral("Documents/Halvora/Planung (1).mp3"), "x");
    EXPECT_EQ(converter.getAutoSaveURL(QStringLiteral("Planung")), dir + QStringLiteral("/Planung (2).mp3"));
    EXPECT_EQ(converter.getAutoSaveURL(QStringLiteral("x.mp3")), dir + QStringLiteral("/x.mp3.mp3"));

    // A configured folder that exists is used verbatim; a missing one falls back with a warning.
    const QString custom = home(QStringLiteral("Aufnahmen"));
    QDir().mkpath(custom);
    UserDefaults::standard().setString(QStringLiteral("recording.defaultFolderPath"), custom);
    EXPECT_EQ(converter.getAutoSaveURL(QStringLiteral("A")), custom + QStringLiteral("/A.mp3"));
    UserDefaults::standard().setString(QStringLiteral("recording.defaultFolderPath"), custom + QStringLiteral("/gone"));
    EXPECT_EQ(converter.getAutoSaveURL(QStringLiteral("B")), dir + QStringLiteral("/B.mp3"));
    EXPECT_TRUE(TestEnvironment::readLog().contains(
        QStringLiteral("Aufnahme-Ordner nicht gefunden (") + custom + QStringLiteral("/gone) — Fallback auf ~/Documents/Halvora")));
}

// Two saves of one title before either converts: each whole MP3 takes a
// name of its own by a rename that replaces nothing.
TEST(MP3ConverterServiceTest, ConvertsWithRealFFmpegIntoAFreeName)
{
    MP3ConverterService converter;
    const QString wav = makeAudio(home(QStringLiteral("in/sine.wav")), QStringLiteral("sine=frequency=440:duration=3"));
    const QString proposed = converter.getAutoSaveURL(QStringLiteral("Termin"));
    ASSERT_EQ(converter.getAutoSaveURL(QStringLiteral("Termin")), proposed);

    Outcome a, b;
    converter.convert(wav, proposed, [&](double f) { a.progress << f; }, [&](auto e) { a.error = e; a.done = true; },
        [&](const QString& took) { a.path = took; });
    converter.convert(wav, proposed, {}, [&](auto e) { b.error = e; b.done = true; }, [&](const QString& took) { b.path = took; });
    waitDone(a);
    waitDone(b);
    ASSERT_FALSE(a.error) << a.error->description().toStdString();
    ASSERT_FALSE(b.error);
    ASSERT_TRUE(a.path && b.path);
    EXPECT_EQ(QSet<QString>({*a.path, *b.path}), QSet<QString>({proposed, QFileInfo(proposed).absolutePath() + QStringLiteral("/Termin (1).mp3")}));
    const QString first = *a.path;
    const QString second = *b.path;
    EXPECT_NEAR(durationOf(first), 3.0, 0.1);
    EXPECT_NEAR(durationOf(second), 3.0, 0.1);
    ASSERT_FALSE(a.progress.isEmpty());
    EXPECT_EQ(a.progress.last(), 1.0);
    for (double f : a.progress)
        EXPECT_LE(f, 1.0);
}

// A recordings folder that takes no file is said in words before ffmpeg
// starts (ffmpeg itself says no more than its exit code); the recording stays.
TEST(MP3ConverterServiceTest, ARecordingsFolderThatTakesNoWritesIsSaidInWords)
{
    const QString folder = home(QStringLiteral("Aufnahmen"));
    QDir().mkpath(folder);
    UserDefaults::standard().setString(QStringLiteral("recording.defaultFolderPath"), folder);
    const QString wav = makeAudio(home(QStringLiteral("in/Termin.wav")), QStringLiteral("sine=duration=1"));
    const ReadOnlyFolder readOnly(folder);
    ASSERT_TRUE(readOnly.works());
    Roads roads;
    const auto error = roads.convert(wav, roads.converter.getAutoSaveURL(QStringLiteral("Termin")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ConverterError::Case::folderNotWritable);
    EXPECT_EQ(error->description(), QStringLiteral("Der Ordner ") + folder
            + QStringLiteral(" kann nicht beschrieben werden. Die Aufnahme bleibt erhalten; wähle in den Einstellungen einen anderen Aufnahme-Ordner."));
    EXPECT_TRUE(QFileInfo(wav).size() > 0);
}

TEST(MP3ConverterServiceTest, FailingHangingAndMissingFFmpeg)
{
    MP3ConverterService converter;
    const QString wav = makeAudio(home(QStringLiteral("in/s.wav")), QStringLiteral("sine=duration=1"));
    const QString out = home(QStringLiteral("out/s.mp3"));
    QDir().mkpath(QFileInfo(out).absolutePath());
    {
        FakeFFmpeg fake(writeScript(home(QStringLiteral("bin/failing")),
            "echo 'ffmpeg version 9 Copyright (c) x' >&2\necho '  libavutil 1' >&2\necho 'Invalid data found when processing input' >&2\nexit 3\n"));
        Outcome o;
        converter.convert(wav, out, {}, [&](auto e) { o.error = e; o.done = true; });
        waitDone(o);
        ASSERT_TRUE(o.error);
        EXPECT_EQ(o.error->kind(), ConverterError::Case::ffmpegFailed);
        EXPECT_EQ(o.error->description(), QStringLiteral("MP3-Konvertierung fehlgeschlagen: Invalid data found when processing input"));
        EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("ffmpeg conversion failed (exit 3): ffmpeg version 9")));
    }
    {
        // Exit 0 without writing anything.
        FakeFFmpeg fake(writeScript(home(QStringLiteral("bin/silent")), "exit 0\n"));
        Outcome o;
        converter.convertToStandardFormat(wav, into(o));
        waitDone(o);
        ASSERT_TRUE(o.error);
        EXPECT_EQ(o.error->kind(), ConverterError::Case::outputFileMissing);
        EXPECT_EQ(o.error->description(), QStringLiteral("MP3-Datei wurde nicht erstellt"));
    }
    {
        // Present but not startable: a launch error, not ConverterError's own cases.
        const QString notExec = TestEnvironment::writeFile(QStringLiteral("bin/notexec"), "data");
        FakeFFmpeg fake(notExec);
        EXPECT_EQ(FFmpegLocator::ffmpegPath(), notExec);
        Outcome o;
        converter.trimAudio(wav, 0, 0.5, false, {}, into(o));
        waitDone(o);
        ASSERT_TRUE(o.error);
        EXPECT_EQ(o.error->kind(), ConverterError::Case::launchFailed);
    }
    {
        // A hanging ffmpeg is terminated on cancel and its output removed;
        // it never wrote under the MP3's own name.
        FakeFFmpeg fake(writeScript(home(QStringLiteral("bin/hang")), "for a in \"$@\"; do last=\"$a\"; done\necho partial > \"$last\"\nexec sleep 30\n"));
        Outcome o;
        auto runner = converter.convert(wav, out, {}, [&](auto e) { o.error = e; o.done = true; });
        const QDir folder(QFileInfo(out).absolutePath());
        const auto beside = [&] { return folder.entryList({QStringLiteral(".s.partial-*.mp3")}, QDir::Files | QDir::Hidden); };
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !beside().isEmpty(); }));
        EXPECT_FALSE(QFile::exists(out));
        runner->cancel();
        waitDone(o);
        ASSERT_TRUE(o.error);
        EXPECT_EQ(o.error->kind(), ConverterError::Case::cancelled);
        EXPECT_FALSE(QFile::exists(out));
        EXPECT_TRUE(beside().isEmpty());
    }
}

TEST(MP3ConverterServiceTest, FailedConversionLeavesNoPartialMp3)
{
    MP3ConverterService converter;
    const QString damaged = TestEnvironment::writeFile(QStringLiteral("in/damaged.wav"), QByteArray(4096, 'Z'));
    const QString good = makeAudio(home(QStringLiteral("in/good.wav")), QStringLiteral("sine=duration=2"));
    const auto run = [&](const QString& in, const QString& out) {
        Outcome o;
        converter.convert(in, out, {}, [&](auto e) { o.error = e; o.done = true; });
        waitDone(o);
        return o.error;
    };

    // Real ffmpeg refuses the input: nothing stands under the name, and an
    // empty file someone else put there meanwhile stays.
    const QString proposed = converter.getAutoSaveURL(QStringLiteral("Kaputt"));
    ASSERT_TRUE(run(damaged, proposed));
    EXPECT_FALSE(QFile::exists(proposed));
    const QString empty = TestEnvironment::writeFile(QStringLiteral("out/leer.mp3"), QByteArray());
    ASSERT_TRUE(run(damaged, empty));
    EXPECT_TRUE(QFile::exists(empty));

    // A non-empty file ffmpeg never reached stays byte for byte.
    const QString existing = TestEnvironment::writeFile(QStringLiteral("out/alt.mp3"), QByteArray("ID3 alte Aufnahme"));
    ASSERT_TRUE(run(damaged, existing));
    QFile kept(existing);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("ID3 alte Aufnahme"));

    // ffmpeg dies half-way after writing: the half-written MP3 is removed.
    const QString half = converter.getAutoSaveURL(QStringLiteral("Halb"));
    {
        FakeFFmpeg fake(writeScript(home(QStringLiteral("bin/half")),
            "for a in \"$@\"; do last=\"$a\"; done\nhead -c 5000 /dev/urandom > \"$last\"\necho 'No space left on device' >&2\nexit 1\n"));
        ASSERT_TRUE(run(good, half));
    }
    EXPECT_FALSE(QFile::exists(half));
}

TEST(MP3ConverterServiceTest, CompressConvertAndTrim)
{
    MP3ConverterService converter;
    const QString wav = makeAudio(home(QStringLiteral("in/Meeting.wav")), QStringLiteral("sine=frequency=300:duration=4"));
    {
        Outcome o;
        converter.compressForUpload(wav, [&](double f) { o.progress << f; }, into(o));
        waitDone(o);
        ASSERT_TRUE(o.path) << o.error->description().toStdString();
        // Its name in a folder of its own in the temporary folder: no other
        // file can stand there.
        EXPECT_EQ(QFileInfo(*o.path).fileName(), QStringLiteral("Meeting_compressed.mp3"));
        EXPECT_EQ(QFileInfo(QFileInfo(*o.path).absolutePath()).absolutePath(), Paths::tempDir());
        EXPECT_EQ(probe(*o.path, QStringLiteral("stream=sample_rate,channels"), QStringLiteral("a:0")), QStringLiteral("22050\n1"));
        EXPECT_EQ(o.progress.last(), 1.0);
    }
    {
        Outcome o;
        converter.convertToStandardFormat(wav, into(o));
        waitDone(o);
        ASSERT_TRUE(o.path);
        // PCM copied as it is, into a WAVE file of its own.
        EXPECT_EQ(QFileInfo(*o.path).fileName(), QStringLiteral("Meeting.wav"));
        EXPECT_EQ(QFileInfo(QFileInfo(*o.path).absolutePath()).absolutePath(), Paths::tempDir());
        EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Converted Meeting.wav → Meeting.wav")));

        // The first result may be a meeting's audio by now: a second file of
        // the same name gets a folder of its own and leaves the first untouched.
        const QByteArray first = [&] { QFile f(*o.path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        const QString other = makeAudio(home(QStringLiteral("elsewhere/Meeting.wav")), QStringLiteral("sine=frequency=900:duration=1"));
        Outcome second;
        converter.convertToStandardFormat(other, into(second));
        waitDone(second);
        ASSERT_TRUE(second.path);
        EXPECT_EQ(QFileInfo(*second.path).fileName(), QStringLiteral("Meeting.wav"));
        EXPECT_NE(QFileInfo(*second.path).absolutePath(), QFileInfo(*o.path).absolutePath());
        EXPECT_NEAR(durationOf(*second.path), 1.0, 0.1);
        QFile f(*o.path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), first);
    }
    {
        Outcome o;
        converter.trimAudio(wav, 1.0, 3.0, false, [&](double f) { o.progress << f; }, into(o));
        waitDone(o);
        ASSERT_TRUE(o.path);
        EXPECT_TRUE(QFileInfo(*o.path).fileName().contains(QRegularExpression(QStringLiteral("^Meeting_trimmed_[0-9A-F]{8}\\.mp3$"))));
        EXPECT_NEAR(durationOf(*o.path), 2.0, 0.1);
        EXPECT_EQ(o.progress.last(), 1.0);
    }
    {
        // In place, a WAV stays a WAV: same location, its own container, no backup left.
        Roads roads;
        const Outcome o = roads.trimInPlace(wav, 0.5, 2.5);
        ASSERT_TRUE(o.path) << o.error->description().toStdString();
        EXPECT_EQ(*o.path, wav);
        EXPECT_EQ(probe(wav, QStringLiteral("format=format_name")), QStringLiteral("wav"));
        EXPECT_NEAR(durationOf(wav), 2.0, 0.1);
        EXPECT_FALSE(QFile::exists(home(QStringLiteral("in/.Meeting.wav.bak"))));
        EXPECT_FALSE(QFile::exists(Paths::tempDir() + QStringLiteral("/Meeting_trimmed.wav")));
    }
    {
        // An MP3 is copied, not re-encoded, and replaced in place.
        const QString mp3 = makeAudio(home(QStringLiteral("in/Talk.MP3")), QStringLiteral("sine=duration=3"), { "-f", "mp3" });
        Roads roads;
        const Outcome o = roads.trimInPlace(mp3, 1.0, 2.0);
        ASSERT_TRUE(o.path) << (o.error ? o.error->description().toStdString() : "");
        EXPECT_EQ(*o.path, mp3);
        EXPECT_NEAR(durationOf(mp3), 1.0, 0.1);
    }
    {
        // End not after start: no progress reader, but success still reports 1.0.
        FakeFFmpeg fake(writeScript(home(QStringLiteral("bin/ok")),
            "for a in \"$@\"; do last=\"$a\"; done\n[ \"$last\" = - ] || echo x > \"$last\"\n"));
        Outcome o;
        converter.trimAudio(wav, 2.0, 2.0, false, [&](double f) { o.progress << f; }, into(o));
        waitDone(o);
        ASSERT_TRUE(o.path);
        EXPECT_EQ(o.progress, QList<double>({ 1.0 }));
    }
}

// A full disk makes ffmpeg end with status 0 on a cut file whose header still
// promises the whole length. No conversion may count that as done: the WAV of
// a recording, the original of an in-place trim stay as they were, and no cut
// copy is handed on for upload or import.
TEST(MP3ConverterServiceTest, AFullDiskNeverCostsTheSource)
{
    if (!FullDisk::runsHere())
        return;
    Roads roads;
    const QString wav = makeAudio(home(QStringLiteral("data/temp_recording.wav")), QStringLiteral("sine=duration=14"), {"-ac", "1"});
    const QByteArray wavBytes = contents(wav);
    const QString full = QStringLiteral("Auf dem Datenträger ist kein Platz mehr frei.");
    {
        // The recordings folder on a disk with 40 KB left.
        FullDisk disk;
        disk.setFreeBytes(40960);
        const QString mp3 = disk.folder() + QStringLiteral("/Termin.mp3");
        const auto error = roads.convert(wav, mp3);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), ConverterError::Case::diskFull);
        EXPECT_EQ(error->description(), full);
        EXPECT_FALSE(QFile::exists(mp3));
        EXPECT_EQ(contents(wav), wavBytes);
        EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("ffmpeg output rejected (Termin.mp3): ")));
    }
    {
        // The temporary folder full: compression, import copy and a cut kept as a new file.
        FullDisk disk(Paths::tempDir());
        disk.setFreeBytes(40960);
        Outcome cut;
        roads.converter.trimAudio(wav, 1, 13, false, {}, into(cut));
        waitDone(cut);
        for (const Outcome& o : { roads.compress(wav), roads.standard(wav), cut }) {
            EXPECT_FALSE(o.path);
            ASSERT_TRUE(o.error);
            EXPECT_EQ(o.error->description(), full);
        }
        EXPECT_EQ(QDir(Paths::tempDir()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
    // The original on a disk of its own that is full: the cut cannot be
    // written beside it, so it is not put in its place.
    QTemporaryDir other(QStringLiteral("/dev/shm/halvora-trim-XXXXXX"));
    struct stat homeDisk {}, otherDisk {};
    if (!other.isValid() || ::stat(QFile::encodeName(TestEnvironment::home()).constData(), &homeDisk) != 0
        || ::stat(QFile::encodeName(other.path()).constData(), &otherDisk) != 0 || homeDisk.st_dev == otherDisk.st_dev) {
        // A skip would read as a failure in the parent that started this child.
        std::cerr << "no second file system: the in-place trim across disks is not tried\n";
        return;
    }
    FullDisk disk(other.path() + QStringLiteral("/Aufnahmen"));
    const QString mp3 = makeAudio(disk.folder() + QStringLiteral("/Talk.mp3"), QStringLiteral("sine=duration=14"), {"-b:a", "64k"});
    const QByteArray before = contents(mp3);
    disk.setFreeBytes(4096);
    const Outcome refused = roads.trimInPlace(mp3, 1, 13);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->description(), full);
    expectOnlyTheOriginal(mp3, before);
    disk.clear();
    const Outcome done = roads.trimInPlace(mp3, 1, 13);
    ASSERT_TRUE(done.path) << done.error->description().toStdString();
    EXPECT_EQ(*done.path, mp3);
    EXPECT_NEAR(durationOf(mp3), 12.0, 0.2);
    EXPECT_EQ(QDir(disk.folder()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("Talk.mp3")});
}

// An ffmpeg that says nothing and exits 0 on a cut file: the decoded length
// gives it away.
TEST(MP3ConverterServiceTest, AProductThatDecodesShortIsRefused)
{
    const QString real = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    ASSERT_FALSE(real.isEmpty());
    Roads roads;
    const QString wav = makeAudio(home(QStringLiteral("data/temp_recording.wav")), QStringLiteral("sine=duration=14"), {"-ac", "1"});
    const QString mp3 = makeAudio(home(QStringLiteral("Aufnahmen/Meeting.mp3")), QStringLiteral("sine=duration=14"), {"-b:a", "64k"});
    const QByteArray before = contents(mp3);
    // The real ffmpeg, its product cut to 3 000 bytes; the decoding run (output "-") untouched.
    FakeFFmpeg fake(writeScript(home(QStringLiteral("bin/cutting")),
        "for a in \"$@\"; do last=\"$a\"; done\n'" + real.toUtf8() + "' \"$@\" 2>/dev/null || exit $?\n"
        "[ \"$last\" = - ] || truncate -s 3000 \"$last\"\n"));
    const auto converted = roads.convert(wav, home(QStringLiteral("Aufnahmen/Termin.mp3")));
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->kind(), ConverterError::Case::outputIncomplete);
    EXPECT_EQ(converted->description(), QStringLiteral("Die erzeugte Audiodatei ist unvollständig (0:00 von 0:14 lesbar)."));
    EXPECT_FALSE(QFile::exists(home(QStringLiteral("Aufnahmen/Termin.mp3"))));
    const Outcome trimmed = roads.trimInPlace(mp3, 2, 12);
    ASSERT_TRUE(trimmed.error);
    EXPECT_EQ(trimmed.error->description(), QStringLiteral("Die erzeugte Audiodatei ist unvollständig (0:00 von 0:10 lesbar)."));
    EXPECT_EQ(contents(mp3), before);
    EXPECT_EQ(roads.compress(mp3).error->kind(), ConverterError::Case::outputIncomplete);
    EXPECT_EQ(roads.standard(wav).error->kind(), ConverterError::Case::outputIncomplete);
}

// A conversion that finds no free name in the temporary folder fails: the
// name it was asked for is another meeting's audio, whose bytes stay.
// A folder of the caller's whose every name is taken: the conversion fails
// and replaces nothing. An import's copy takes a folder of its own instead,
// and leaves the files of that name alone too.
TEST(MP3ConverterServiceTest, AConversionWithNoFreeNameFailsAndReplacesNothing)
{
    // AAC, copied as it is into an M4A.
    const QString source = makeAudio(home(QStringLiteral("in/Besprechung.mka")), QStringLiteral("sine=duration=1"), {QStringLiteral("-c:a"), QStringLiteral("aac")});
    const QString folder = Paths::tempDir() + QStringLiteral("/merge-voll");
    Paths::ensurePrivateDir(folder);
    const QString meetingsAudio = folder + QStringLiteral("/Besprechung.m4a");
    for (int n = 1; n < 10000; ++n) {
        QFile f(folder + QLatin1Char('/') + FreeFileName::numbered(QStringLiteral("Besprechung.m4a"), n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        if (n == 1)
            f.write("die Aufnahme eines anderen Meetings");
    }
    Outcome o;
    MP3ConverterService().convertToStandardFormat(source, folder, into(o));
    waitDone(o);
    EXPECT_TRUE(o.error);
    EXPECT_FALSE(o.path);
    EXPECT_EQ(contents(meetingsAudio), QByteArray("die Aufnahme eines anderen Meetings"));

    Roads roads;
    const Outcome imported = roads.standard(source);
    ASSERT_TRUE(imported.path);
    EXPECT_EQ(QFileInfo(*imported.path).fileName(), QStringLiteral("Besprechung.m4a"));
    EXPECT_EQ(contents(meetingsAudio), QByteArray("die Aufnahme eines anderen Meetings"));
}

// The converter's copy goes where the user's file never was: a name as long
// as the user's file system takes, or a temporary folder that takes nothing,
// must end in a copy or in words, never in ffmpeg's bare failure.
TEST(MP3ConverterServiceTest, TheImportsCopyFitsItsNameAndSaysWhyItCannotBeWritten)
{
    // 250 bytes of name, umlauts among them, and an extension the copy changes.
    const QString longName = QString(QStringLiteral("Überlänge ")).repeated(20).left(200) + QStringLiteral(".mka");
    ASSERT_LE(longName.toUtf8().size(), 255);
    ASSERT_GE(longName.toUtf8().size(), 240);
    const QString source = makeAudio(home(QStringLiteral("lang/") + longName), QStringLiteral("sine=duration=1"), {QStringLiteral("-c:a"), QStringLiteral("aac")});
    ASSERT_FALSE(source.isEmpty());
    Roads roads;
    const Outcome copied = roads.standard(source);
    ASSERT_TRUE(copied.path) << (copied.error ? copied.error->description().toStdString() : std::string());
    EXPECT_LE(QFileInfo(*copied.path).fileName().toUtf8().size(), 255);
    EXPECT_TRUE(QFileInfo(*copied.path).fileName().startsWith(QStringLiteral("Überlänge")));

    const QString other = makeAudio(home(QStringLiteral("in/Interview.mka")), QStringLiteral("sine=duration=1"), {QStringLiteral("-c:a"), QStringLiteral("aac")});
    QDir().mkpath(Paths::tempDir());
    const ReadOnlyFolder readOnly(Paths::tempDir());
    ASSERT_TRUE(readOnly.works());
    const Outcome refused = roads.standard(other);
    EXPECT_FALSE(refused.path);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->kind(), ConverterError::Case::copyNotWritten) << refused.error->detail().toStdString();
    EXPECT_EQ(refused.error->description(),
        QStringLiteral("Die Kopie, die der Import braucht, konnte nicht geschrieben werden: Der Ordner für temporäre Dateien nimmt nichts auf."));
}
