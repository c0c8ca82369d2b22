#include "support/AudioTestUtil.h"

#include "localization/LocalizationService.h"
#include "services/audio/AudioFileKinds.h"
#include "services/audio/AudioImportCheck.h"
#include "services/audio/FFmpegDuration.h"
#include "support/FifoTrap.h"
#include "support/OddFiles.h"
#include "support/TestEnvironment.h"
#include "support/Unprivileged.h"

#include <QFile>

#include <limits>

using namespace AudioTestUtil;
using Problem = AudioImportCheck::Problem;

namespace {
QString writeBytes(const QString& rel, const QByteArray& bytes)
{
    const QString path = home(rel);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}

// What users drop or pick, through the real ffprobe.
TEST(AudioImportCheckTest, OnlyFilesWithAnAudioStreamOfSomeLengthPass)
{
    struct Case {
        QString path;
        std::optional<Problem> problem;
    };
    const QString folder = home(QStringLiteral("check"));
    QDir().mkpath(folder + QStringLiteral("/Ordner.mp3"));
    const Case cases[] = {
        {makeAudio(home(QStringLiteral("check/Gespräch.mp3")), QStringLiteral("sine=duration=1")), std::nullopt},
        {makeAudio(home(QStringLiteral("check/Memo.m4a")), QStringLiteral("sine=duration=0.5")), std::nullopt},
        // A name with a leading dash and a colon is still just a file.
        {makeAudio(home(QStringLiteral("check/-v:quiet.wav")), QStringLiteral("sine=duration=1")), std::nullopt},
        {writeBytes(QStringLiteral("check/Notizen.mp3"), "Das ist kein Ton\n"), Problem::noAudio},
        {writeBytes(QStringLiteral("check/Leer.mp3"), QByteArray()), Problem::empty},
        {writeBytes(QStringLiteral("check/Rauschen.mp3"), AudioTestUtil::noiseBytes(64 * 1024)), Problem::noAudio},
        {makeAudio(home(QStringLiteral("check/Nur Bild.mka")), QStringLiteral("testsrc=duration=1:size=64x64:rate=5"),
             {QStringLiteral("-f"), QStringLiteral("matroska")}),
            Problem::noAudio},
        // Refused by name before anything reads them, sound or not.
        {makeAudio(home(QStringLiteral("check/Film.mp4")), QStringLiteral("sine=duration=1")), Problem::notAudioFile},
        {makeAudio(home(QStringLiteral("check/Gespräch.mp3.txt")), QStringLiteral("sine=duration=1"), {QStringLiteral("-f"), QStringLiteral("mp3")}),
            Problem::notAudioFile},
        {home(QStringLiteral("check/Fehlt.txt")), Problem::notAudioFile},
        {home(QStringLiteral("check/Fehlt.mp3")), Problem::notFound},
        {folder + QStringLiteral("/Ordner.mp3"), Problem::notRegular},
    };
    EXPECT_EQ(QFileInfo(cases[3].path).size(), 17);
    for (const Case& c : cases) {
        const auto rejection = AudioImportCheck::check(c.path);
        EXPECT_EQ(rejection ? std::optional(rejection->problem) : std::nullopt, c.problem) << c.path.toStdString();
    }
}

// A folder holds more than files: what stands under an audio name is looked
// at before any reader starts, and the words say what is wrong with it.
TEST(AudioImportCheckTest, WhatIsNoReadableRegularFileIsRefusedAtTheDoorInItsOwnWords)
{
    FifoTrap trap;
    const QString fifo = home(QStringLiteral("door/Pipe.wav"));
    ASSERT_TRUE(trap.make(fifo));
    const QString socket = home(QStringLiteral("door/Socket.mp3"));
    ASSERT_TRUE(OddFiles::makeSocket(socket));
    const QString device = home(QStringLiteral("door/Null.wav"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    const QString locked = makeAudio(home(QStringLiteral("door/Gesperrt.wav")), QStringLiteral("sine=duration=1"));
    ASSERT_TRUE(QFile::setPermissions(locked, {}));
    const std::pair<QString, Problem> cases[] = {
        {fifo, Problem::notRegular}, {socket, Problem::notRegular}, {device, Problem::notRegular},
        {home(QStringLiteral("door/Fehlt.opus")), Problem::notFound},
    };
    for (const auto& [path, problem] : cases) {
        const auto rejection = AudioImportCheck::check(path);
        EXPECT_EQ(rejection ? std::optional(rejection->problem) : std::nullopt, problem) << path.toStdString();
    }
    {
        const Unprivileged asUser;
        const auto rejection = AudioImportCheck::atTheDoor(locked);
        EXPECT_EQ(rejection ? std::optional(rejection->problem) : std::nullopt, Problem::unreadable);
    }
    EXPECT_EQ(AudioImportCheck::message(fifo, Problem::notRegular),
        QStringLiteral("„Pipe.wav“ kann nicht importiert werden. Das ist keine gewöhnliche Datei, sondern ein Ordner, eine Pipe, ein Socket oder ein Gerät."));
    EXPECT_EQ(AudioImportCheck::message(locked, Problem::unreadable),
        QStringLiteral("„Gesperrt.wav“ kann nicht importiert werden. Die Datei kann nicht gelesen werden."));
    EXPECT_FALSE(trap.fired());
}

// Where the container only guesses its length, or states none, what decodes
// is judged and shown: the first kilobytes of an MP3 are not billed for the
// length its header promises, and a FLAC written as a stream is no silence.
TEST(AudioImportCheckTest, WhereTheContainerOnlyGuessesTheDecodedLengthCounts)
{
    const QString mp3 = makeAudio(home(QStringLiteral("len/Vortrag.mp3")), QStringLiteral("sine=duration=25"), {"-b:a", "64k"});
    const QString raw = makeAudio(home(QStringLiteral("len/Roh.mp3")), QStringLiteral("sine=duration=25"),
        {"-b:a", "64k", "-write_xing", "0"});
    struct Case {
        QString path;
        std::optional<double> seconds;
        std::optional<Problem> problem;
    };
    const Case cases[] = {
        {mp3, 25.05, std::nullopt},
        // An aborted download: the first 2 KB, with and without the header that counts the frames.
        {writeBytes(QStringLiteral("len/Vortrag-Anfang.mp3"), contents(mp3).left(2048)), 0.26, Problem::noSound},
        {writeBytes(QStringLiteral("len/Roh-Anfang.mp3"), contents(raw).left(2048)), 0.26, Problem::noSound},
        // Five seconds behind a header that promises 25.
        {writeBytes(QStringLiteral("len/Vortrag-Teil.mp3"), contents(mp3).left(40960)), 5.07, std::nullopt},
        {makeStreamedFlac(home(QStringLiteral("len/Strom.flac")), 5), 5.0, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto rejection = AudioImportCheck::check(c.path);
        EXPECT_EQ(rejection ? std::optional(rejection->problem) : std::nullopt, c.problem) << c.path.toStdString();
        EXPECT_NEAR(FFmpegDuration::seconds(c.path).value_or(-1), *c.seconds, 0.1) << c.path.toStdString();
    }
    EXPECT_EQ(AudioImportCheck::message(cases[1].path, Problem::noSound),
        QStringLiteral("„Vortrag-Anfang.mp3“ kann nicht importiert werden. Die Datei enthält (fast) keinen abspielbaren Ton."));
}

// A header that states its length exactly still states the whole file's: an
// M4A with its index in front or a FLAC cut off after 20 of 125 seconds
// counts what its packets reach, as a cut MP3 does; a whole file keeps the
// length its header states.
TEST(AudioImportCheckTest, ACutFileCountsWhatItsPacketsReach)
{
    const struct {
        const char* name;
        QStringList args;
    } kinds[] = {
        {"Interview.m4a", {"-c:a", "aac", "-b:a", "64k", "-movflags", "+faststart"}},
        {"Interview.flac", {}},
        {"Interview.aiff", {}},
        {"Interview.mp3", {"-b:a", "64k"}},
    };
    for (const auto& kind : kinds) {
        const QString name = QString::fromLatin1(kind.name);
        const QString whole = makeAudio(home(QStringLiteral("cut/") + name), QStringLiteral("sine=duration=125"), kind.args);
        const QString cut = cutCopy(whole, home(QStringLiteral("cut/Teil-") + name), 20.0 / 125);
        const double decoded = FFmpegDuration::decodedSeconds(cut).value_or(-1);
        ASSERT_GT(decoded, 15) << kind.name;
        ASSERT_LT(decoded, 21) << kind.name;
        EXPECT_NEAR(FFmpegDuration::seconds(cut).value_or(-1), decoded, 0.5) << kind.name;
        const AudioImportCheck::Measurement m = AudioImportCheck::measure(cut);
        EXPECT_FALSE(m.rejection) << kind.name;
        EXPECT_NEAR(m.seconds, decoded, 0.5) << kind.name;
        EXPECT_NEAR(FFmpegDuration::seconds(whole).value_or(-1), 125.0, 0.06) << kind.name;
    }
}

// An M4A whose index was to come at its end, cut off before it: it begins as
// audio does but nothing can read it. That is said as such, not as a file
// without an audio track (which a text under an audio name still is).
TEST(AudioImportCheckTest, ACutFileThatNothingCanReadIsSaidToBeUnreadable)
{
    const QString whole = makeAudio(home(QStringLiteral("cut/Ende.m4a")), QStringLiteral("sine=duration=30"), {"-c:a", "aac"});
    const QString cut = cutCopy(whole, home(QStringLiteral("cut/Teil-Ende.m4a")), 0.5);
    const auto rejection = AudioImportCheck::check(cut);
    ASSERT_TRUE(rejection);
    EXPECT_EQ(rejection->problem, Problem::damaged);
    EXPECT_EQ(AudioImportCheck::message(cut, rejection->problem),
        QStringLiteral("„Teil-Ende.m4a“ kann nicht importiert werden. Die Datei kann nicht gelesen werden: Sie ist beschädigt oder unvollständig."));
    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    EXPECT_EQ(AudioImportCheck::reason(rejection->problem), QStringLiteral("The file cannot be read: it is damaged or incomplete."));
    LocalizationService::shared().setLanguage(QStringLiteral("de"));

    const struct {
        const char* what;
        QByteArray head;
        bool audio;
    } heads[] = {
        {"MP4", QByteArray("\0\0\0\x20" "ftypM4A ", 12), true},
        {"FLAC", QByteArray("fLaC\0\0\0\x22" "abcd", 12), true},
        {"ID3", QByteArray("ID3\x04\0\0\0\0\0\x23xx", 12), true},
        {"MPEG frame", QByteArray("\xff\xfb\x50\xc0", 4) + QByteArray(8, '\0'), true},
        {"AIFF", QByteArray("FORM\0\0\0\0AIFF", 12), true},
        {"WAVE", QByteArray("RIFF\0\0\0\0WAVE", 12), true},
        {"RIFF but AVI", QByteArray("RIFF\0\0\0\0AVI ", 12), false},
        {"text", "Das ist kein Ton", false},
        {"too short", "fLaC", false},
    };
    for (const auto& h : heads)
        EXPECT_EQ(AudioImportCheck::beginsAsAudio(h.head), h.audio) << h.what;
}

TEST(AudioImportCheckTest, WhatProbeAndDecoderTellAboutTheLength)
{
    // The length ffprobe states is taken only when it did not guess.
    struct ProbeCase {
        const char* json;
        const char* warnings;
        std::optional<double> exact;
    };
    const QByteArray guessed = "[mp3 @ 0x55] Estimating duration from bitrate, this may be inaccurate\n";
    const QByteArray growing = "[mp3 @ 0x55] File size and duration do not match (growing file?)\n";
    const ProbeCase probes[] = {
        {R"({"streams":[{"duration":"3.5"}],"format":{"duration":"3.5"}})", "", 3.5},
        // The audio stream's own length, not a longer video's.
        {R"({"streams":[{"duration":"2.0"}],"format":{"duration":"9.0"}})", "", 2.0},
        {R"({"streams":[{}],"format":{"duration":"12.0"}})", "", 12.0},
        {R"({"streams":[{"duration":"24.66"}],"format":{"duration":"24.66"}})", guessed.constData(), std::nullopt},
        {R"({"streams":[{"duration":"14.05"}],"format":{"duration":"14.05"}})", growing.constData(), std::nullopt},
        {R"({"streams":[{}],"format":{}})", "", std::nullopt},
        {R"({"streams":[{"duration":"N/A"}],"format":{"duration":"0.0"}})", "", std::nullopt},
        {R"({"streams":[],"format":{"duration":"inf"}})", "", std::nullopt},
        {"kein JSON", "", std::nullopt},
    };
    for (const ProbeCase& c : probes)
        EXPECT_EQ(FFmpegDuration::fromProbeOutput(c.json, c.warnings), c.exact) << c.json << c.warnings;

    const std::pair<const char*, std::optional<double>> progress[] = {
        {"out_time_us=2500000\nprogress=continue\nout_time_us=5068821\nprogress=end\n", 5.068821},
        {"out_time_us=N/A\nprogress=end\n", 0.0},
        {"progress=end\n", std::nullopt},
    };
    for (const auto& [output, seconds] : progress)
        EXPECT_EQ(FFmpegDuration::fromProgressOutput(output), seconds) << output;

    // The packet list of a stream copy: the last packet's time plus its duration.
    const char* header = "#tb 0: 1/16000\n#media_type 0: audio\n#codec_id 0: aac\n";
    const std::pair<QByteArray, std::optional<double>> packets[] = {
        {QByteArray(header) + "0,       -1024,       -1024,     1024,      6, 0x03a8016b\n0,  159744,  159744,     1024,  508, 0x7501f66a\n",
            10.048},
        // No time of its own: the decoding time places it.
        {QByteArray(header) + "0,  159744, -9223372036854775808,     1024,  508, 0x7501f66a", 10.048},
        {QByteArray(header), 0.0},
        {"#tb 0: 0/0\n0, 1, 1, 1, 1, 0x0\n", std::nullopt},
        {"0, 1, 1, 1, 1, 0x0\n", std::nullopt},
        {QByteArray(header) + "kein, Paket\n", 0.0},
    };
    for (const auto& [output, seconds] : packets) {
        const auto parsed = FFmpegDuration::fromPacketList(output);
        ASSERT_EQ(parsed.has_value(), seconds.has_value()) << output.constData();
        if (seconds)
            EXPECT_NEAR(*parsed, *seconds, 1e-9) << output.constData();
    }

    // Only a file without any audio stream is refused from the probe alone;
    // the length decides the rest.
    EXPECT_FALSE(AudioImportCheck::fromProbeOutput(R"({"streams":[{"codec_type":"video"},{"codec_type":"audio"}]})"));
    for (const char* json : {R"({"streams":[{"codec_type":"video"}]})", R"({"streams":[]})", "kein JSON"})
        EXPECT_EQ(AudioImportCheck::fromProbeOutput(json)->problem, Problem::noAudio) << json;
    const std::pair<std::optional<double>, bool> lengths[] = {
        {std::nullopt, false}, {0.0, false}, {0.49, false}, {std::numeric_limits<double>::infinity(), false}, {0.5, true}, {3600.0, true}};
    for (const auto& [seconds, fit] : lengths)
        EXPECT_EQ(!AudioImportCheck::fromLength(seconds), fit) << seconds.value_or(-1);
}

// One list of kinds for every road: the pickers' filter and the check by
// name read the same, the drop's narrower list lies inside it, and
// playlists and video containers are no audio.
TEST(AudioImportCheckTest, OneListOfAudioKindsForEveryRoad)
{
    const QStringList& patterns = AudioFileKinds::patterns();
    ASSERT_GE(patterns.size(), 2);
    EXPECT_EQ(patterns.mid(0, 2), (QStringList {QStringLiteral("*.mp3"), QStringLiteral("*.m4a")}));
    for (const QString& ext : AudioFileKinds::droppable())
        EXPECT_TRUE(AudioFileKinds::extensions().contains(ext)) << ext.toStdString();
    const std::pair<const char*, bool> names[] = {
        {"/a/Talk.MP3", true}, {"/a/talk.m4a", true}, {"/a/talk.wav", true}, {"/a/talk.qta", true}, {"/a/talk.caf", true},
        {"/a/talk.opus", true}, {"/a/talk.flac", true}, {"/a/talk.aif", true},
        {"/a/talk.mp4", false}, {"/a/talk.webm", false}, {"/a/list.m3u", false}, {"/a/list.pls", false},
        {"/a/notes.txt", false}, {"/a/archive.mp3.zip", false}, {"/a/noextension", false}, {"/a/mp3", false},
    };
    for (const auto& [name, audio] : names)
        EXPECT_EQ(AudioFileKinds::isAudioName(QString::fromUtf8(name)), audio) << name;
    EXPECT_EQ(AudioFileKinds::nameFilter(), QStringLiteral("Audio-Dateien (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    EXPECT_EQ(AudioImportCheck::message(QStringLiteral("/x/Film.mp4"), Problem::notAudioFile),
        QStringLiteral("„Film.mp4“ kann nicht importiert werden. Die Datei ist keine Audio-Datei."));
}

TEST(AudioImportCheckTest, TheMessageNamesTheFileAndTheReasonInBothLanguages)
{
    EXPECT_EQ(AudioImportCheck::message(QStringLiteral("/x/Notizen.mp3"), Problem::noAudio),
        QStringLiteral("„Notizen.mp3“ kann nicht importiert werden. Die Datei enthält keine Tonspur."));
    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    EXPECT_EQ(AudioImportCheck::message(QStringLiteral("/x/Leer.mp3"), Problem::empty),
        QStringLiteral("“Leer.mp3” cannot be imported. The file is empty."));
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
}
