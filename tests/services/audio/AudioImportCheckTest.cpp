#include "support/AudioTestUtil.h"

#include "localization/LocalizationService.h"
#include "services/audio/AudioFileKinds.h"
#include "services/audio/AudioImportCheck.h"
#include "services/audio/FFmpegDuration.h"
#include "services/audio/FFmpegLocator.h"
#include "services/audio/StreamLayout.h"
#include "platform/PartialFiles.h"
#include "support/FifoTrap.h"
#include "support/OddFiles.h"
#include "support/TestEnvironment.h"
#include "support/Unprivileged.h"

#include <QFile>

#include <limits>

#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <tuple>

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
        // A film is taken for its sound, and refused without one.
        {makeAudio(home(QStringLiteral("check/Film.mp4")), QStringLiteral("sine=duration=1")), std::nullopt},
        {makeAudio(home(QStringLiteral("check/Stumm.mkv")), QStringLiteral("testsrc=duration=1:size=64x64:rate=5"), {"-c:v", "mpeg4"}),
            Problem::noAudio},
        // Refused by name before anything reads them, sound or not.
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
        {writeBytes(QStringLiteral("len/Vortrag-Anfang.mp3"), fileBytes(mp3).left(2048)), 0.26, Problem::noSound},
        {writeBytes(QStringLiteral("len/Roh-Anfang.mp3"), fileBytes(raw).left(2048)), 0.26, Problem::noSound},
        // Five seconds behind a header that promises 25.
        {writeBytes(QStringLiteral("len/Vortrag-Teil.mp3"), fileBytes(mp3).left(40960)), 5.07, std::nullopt},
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
// name read the same, the drop takes the same, playlists
// are no audio, and the usual video files are taken for their sound.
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
        {"/a/talk.mp4", true}, {"/a/talk.webm", true}, {"/a/Talk.MOV", true}, {"/a/list.m3u", false}, {"/a/list.pls", false},
        {"/a/notes.txt", false}, {"/a/archive.mp3.zip", false}, {"/a/noextension", false}, {"/a/mp3", false},
    };
    for (const auto& [name, audio] : names)
        EXPECT_EQ(AudioFileKinds::isAudioName(QString::fromUtf8(name)), audio) << name;
    EXPECT_EQ(AudioFileKinds::nameFilter(), QStringLiteral("Audio-Dateien (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    EXPECT_EQ(AudioImportCheck::message(QStringLiteral("/x/Film.pdf"), Problem::notAudioFile),
        QStringLiteral("„Film.pdf“ kann nicht importiert werden. Die Datei ist keine Audio-Datei."));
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

// A player meets one sound stream only: a file of several streams or chains
// passes as a copy holding one sound stream, in one piece, made beside the
// program's other temporary files; the user's file stays as it was. A cover
// picture is no stream to a player and copies nothing.
TEST(AudioImportCheckTest, AFileOfSeveralStreamsOrChainsPassesAsASingleStreamCopy)
{
    const QStringList m4a {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("testsrc=duration=4:size=64x64:rate=5"), QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"),
        QStringLiteral("1"), QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-c:a"), QStringLiteral("aac")};
    const QStringList twoSounds {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=f=880:duration=1"),
        QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1")};
    const QStringList cover {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=size=64x64:duration=1"),
        QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"), QStringLiteral("-frames:v"),
        QStringLiteral("1"), QStringLiteral("-c:v"), QStringLiteral("mjpeg"), QStringLiteral("-disposition:v"), QStringLiteral("attached_pic")};
    const QStringList subtitles {QStringLiteral("-i"),
        TestEnvironment::writeFile(QStringLiteral("layers/Untertitel.srt"), "1\n00:00:00,000 --> 00:00:01,000\nGuten Tag\n"),
        QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"), QStringLiteral("-c:s"), QStringLiteral("srt")};
    struct Case {
        const char* name;
        QString path;
        bool copied;
        double seconds;
    };
    const Case cases[] = {
        {"one Ogg chain", makeAudio(home(QStringLiteral("layers/Eins.ogg")), QStringLiteral("sine=duration=3"), {QStringLiteral("-c:a"), QStringLiteral("libvorbis")}), false, 3},
        {"two Ogg chains", makeChainedOgg(home(QStringLiteral("layers/Kette.ogg")), 2, 3), true, 5},
        {"sound and picture", makeAudio(home(QStringLiteral("layers/Film mit Ton.m4a")), QStringLiteral("sine=duration=4"), m4a), true, 4},
        {"two sound streams", makeAudio(home(QStringLiteral("layers/Zwei Spuren.mka")), QStringLiteral("sine=duration=3"), twoSounds), true, 3},
        {"a cover picture", makeAudio(home(QStringLiteral("layers/Titelbild.mp3")), QStringLiteral("sine=duration=3"), cover), false, 3},
        {"sound and subtitles", makeAudio(home(QStringLiteral("layers/Untertitel.mka")), QStringLiteral("sine=duration=3"), subtitles), true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = fileBytes(c.path);
        const AudioImportCheck::Measurement m = AudioImportCheck::measure(c.path);
        ASSERT_FALSE(m.rejection) << m.rejection->detail.toStdString();
        EXPECT_NEAR(m.seconds, c.seconds, 0.1);
        EXPECT_EQ(fileBytes(c.path), before);
        if (!c.copied) {
            EXPECT_EQ(m.file, c.path);
            continue;
        }
        EXPECT_NE(m.file, c.path);
        EXPECT_TRUE(PartialFiles::inTemporaryFolder(m.file));
        EXPECT_EQ(QFileInfo(m.file).completeBaseName(), QFileInfo(c.path).completeBaseName());
        EXPECT_EQ(streamTypes(m.file), QStringLiteral("audio"));
        EXPECT_LE(StreamLayout::oggChains(m.file).size(), 1);
        // A reader that is no player (a list, the merge) takes the file as it is.
        const AudioImportCheck::Measurement asItIs = AudioImportCheck::measure(c.path, AudioImportCheck::minimumSeconds, AudioImportCheck::Layers::asTheyAre);
        EXPECT_EQ(asItIs.file, c.path);
    }
}

// The chains as a reader finds them: by the pages' first-page marks, from
// the first page anywhere in the file, over bytes that are no whole page.
// What is no Ogg has none.
TEST(AudioImportCheckTest, OggChainsAreFoundAsAReaderFindsThem)
{
    const QStringList vorbis {QStringLiteral("-c:a"), QStringLiteral("libvorbis")};
    const QByteArray first = fileBytes(makeAudio(home(QStringLiteral("chains/Eins.ogg")), QStringLiteral("sine=f=440:duration=2"), vorbis));
    const QByteArray second = fileBytes(makeAudio(home(QStringLiteral("chains/Zwei.ogg")), QStringLiteral("sine=f=880:duration=3"), vorbis));
    const QByteArray opus = fileBytes(makeAudio(home(QStringLiteral("chains/Drei.opus")), QStringLiteral("sine=duration=1"),
        {QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-f"), QStringLiteral("ogg")}));
    struct Case {
        const char* name;
        QByteArray bytes;
        QList<qint64> starts;
    };
    const qint64 tag = 20;
    const Case cases[] = {
        {"one chain", first, {0}},
        {"two chains", first + second, {0, first.size()}},
        {"cut inside the second chain", first + second.chopped(100), {0, first.size()}},
        {"the first part cut inside its last page", first.chopped(100) + second, {0, first.size() - 100}},
        {"junk between the parts", first + QByteArray(64, 'x') + second, {0, first.size() + 64}},
        {"a tag before the first page", QByteArray("ID3\x04\0\0\0\0\0\x0a", 10) + QByteArray(10, '\0') + first + second, {tag, tag + first.size()}},
        {"no Ogg", fileBytes(makeAudio(home(QStringLiteral("chains/Ton.mp3")), QStringLiteral("sine=duration=1"))), {}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        QList<qint64> starts;
        for (const StreamLayout::Chain& chain : StreamLayout::oggChains(writeBytes(QStringLiteral("chains/Datei.ogg"), c.bytes)))
            starts << chain.start;
        EXPECT_EQ(starts, c.starts) << c.name;
    }
    // Chains of one codec are told apart from chains of another by their kinds.
    const auto chains = StreamLayout::oggChains(writeBytes(QStringLiteral("chains/Gemischt.ogg"), first + second + opus));
    ASSERT_EQ(chains.size(), 3);
    EXPECT_EQ(chains[0].kinds, chains[1].kinds);
    EXPECT_NE(chains[1].kinds, chains[2].kinds);
    ASSERT_EQ(chains[2].kinds.size(), 1);
    EXPECT_TRUE(chains[2].kinds.first().startsWith("OpusHead"));
    EXPECT_TRUE(chains[2].hasSound());
}

// A recording whose first Ogg part was cut inside its last page and then
// continued by a second part: a reader skips the broken bytes to the next
// page and meets both chains (the player's decoder replaces its stream
// there), so it passes only as a single-stream copy, and a broken first
// chain, or bytes before the first page, hide no later chain.
TEST(AudioImportCheckTest, AChainAfterBrokenBytesStillPassesAsACopy)
{
    const QStringList vorbis {QStringLiteral("-c:a"), QStringLiteral("libvorbis")};
    const QByteArray first = fileBytes(makeAudio(home(QStringLiteral("broken/Eins.ogg")), QStringLiteral("sine=f=440:duration=2"), vorbis));
    const QByteArray second = fileBytes(makeAudio(home(QStringLiteral("broken/Zwei.ogg")), QStringLiteral("sine=f=880:duration=3"), vorbis));
    const std::pair<const char*, QByteArray> cases[] = {
        {"first part cut inside its last page", first.chopped(100) + second},
        {"junk between the parts", first + QByteArray(64, 'x') + second},
        {"a tag before the first page", QByteArray("ID3\x04\0\0\0\0\0\x0a", 10) + QByteArray(10, '\0') + first + second},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const QString path = writeBytes(QStringLiteral("broken/Abgebrochen.ogg"), bytes);
        const AudioImportCheck::Measurement m = AudioImportCheck::measure(path);
        ASSERT_FALSE(m.rejection) << m.rejection->detail.toStdString();
        EXPECT_NE(m.file.toStdString(), path.toStdString());
        EXPECT_GT(m.seconds, 3.5);
    }
}

// The copy stands for the whole file: a second chain of another codec,
// which ffmpeg does not carry on into the copy (it stops at the chain yet
// ends without an error), is no silently shorter meeting.
TEST(AudioImportCheckTest, ACopyNeverDropsAChainOfAnotherCodec)
{
    const QByteArray vorbis = fileBytes(makeAudio(home(QStringLiteral("codecs/Eins.ogg")), QStringLiteral("sine=f=440:duration=2"),
        {QStringLiteral("-c:a"), QStringLiteral("libvorbis")}));
    const QByteArray opus = fileBytes(makeAudio(home(QStringLiteral("codecs/Zwei.opus")), QStringLiteral("sine=f=880:duration=3"),
        {QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-f"), QStringLiteral("ogg")}));
    const QString path = writeBytes(QStringLiteral("codecs/Vorbis dann Opus.ogg"), vorbis + opus);
    ASSERT_EQ(StreamLayout::oggChains(path).size(), 2);
    const AudioImportCheck::Measurement m = AudioImportCheck::measure(path);
    ASSERT_FALSE(m.rejection) << m.rejection->detail.toStdString();
    EXPECT_NEAR(m.seconds, 5, 0.2) << "the copy " << m.file.toStdString() << " holds only part of the file";
    EXPECT_EQ(streamTypes(m.file), QStringLiteral("audio"));
}

// A reader that takes the file as it is (the merge's list, the Voice Memos
// list) is told the length of all its chains, also when the second one has
// another rate: not a timestamp run past 2^32 samples (over 27 hours).
TEST(AudioImportCheckTest, AChainedFileTakenAsItIsMeasuresAllItsChains)
{
    const QString chained = makeChainedOgg(home(QStringLiteral("asis/Kette.ogg")), 2, 3);
    const AudioImportCheck::Measurement m = AudioImportCheck::measure(chained, 0.0, AudioImportCheck::Layers::asTheyAre);
    ASSERT_FALSE(m.rejection) << m.rejection->detail.toStdString();
    EXPECT_NEAR(m.seconds, 5, 0.2);
}

// Chains of one codec with other rates or channel counts are no one stream:
// ffmpeg reads them on as one and lays the later chain's sound out on the
// first chain's clock, so the copy gains gaps of silence (or loses sound)
// and is priced by a length the recording never had.
TEST(AudioImportCheckTest, ACopyKeepsTheTimeOfChainsOfOneCodecWithOtherRates)
{
    const auto vorbis = [](const char* rate, const char* channels) {
        return QStringList {QStringLiteral("-ar"), QString::fromLatin1(rate), QStringLiteral("-ac"), QString::fromLatin1(channels),
            QStringLiteral("-c:a"), QStringLiteral("libvorbis")};
    };
    const QByteArray low = fileBytes(makeAudio(home(QStringLiteral("rates/Tief.ogg")), QStringLiteral("sine=f=440:duration=4"), vorbis("22050", "1")));
    const QByteArray high = fileBytes(makeAudio(home(QStringLiteral("rates/Hoch.ogg")), QStringLiteral("sine=f=440:duration=8"), vorbis("48000", "2")));
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {{"Tief, dann hoch", low + high}, {"Hoch, dann tief", high + low}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AudioImportCheck::Measurement m = AudioImportCheck::measure(writeBytes(QStringLiteral("rates/%1.ogg").arg(QString::fromUtf8(c.name)), c.bytes));
        ASSERT_FALSE(m.rejection) << m.rejection->detail.toStdString();
        EXPECT_NEAR(m.seconds, 12, 0.2) << "the copy " << m.file.toStdString();
    }
}

// A chain of pictures alone between chains of sound (Ogg files joined by
// `cat`, one of them a silent clip) holds nothing to copy; the sound around
// it is still a recording, not a file no copy could be made of.
TEST(AudioImportCheckTest, AChainWithoutSoundLeavesTheSoundAroundItACopy)
{
    const QByteArray sound = fileBytes(makeAudio(home(QStringLiteral("silent/Ton.ogg")), QStringLiteral("sine=duration=2"),
        {QStringLiteral("-c:a"), QStringLiteral("libvorbis")}));
    const QByteArray picture = fileBytes(makeAudio(home(QStringLiteral("silent/Bild.ogg")), QStringLiteral("testsrc=duration=1:size=64x64:rate=5"),
        {QStringLiteral("-c:v"), QStringLiteral("libtheora")}));
    const AudioImportCheck::Measurement m = AudioImportCheck::measure(writeBytes(QStringLiteral("silent/Ton Bild Ton.ogg"), sound + picture + sound));
    ASSERT_FALSE(m.rejection) << m.rejection->detail.toStdString();
    EXPECT_GE(m.seconds, 4 - 0.1);
    EXPECT_EQ(streamTypes(m.file), QStringLiteral("audio"));
}

// A part of another codec that holds no sound (a recorder restarted and
// stopped before its first packet, or a file cut just after the part
// began) leaves the sound around it a recording: the copy must not fail on
// it and refuse a file of several seconds of sound.
TEST(AudioImportCheckTest, AnEmptyChainOfAnotherCodecLeavesTheSoundAroundItACopy)
{
    const QByteArray vorbis = fileBytes(makeAudio(home(QStringLiteral("empty/Eins.ogg")), QStringLiteral("sine=f=440:duration=2"),
        {QStringLiteral("-c:a"), QStringLiteral("libvorbis")}));
    const QByteArray opus = fileBytes(makeAudio(home(QStringLiteral("empty/Zwei.opus")), QStringLiteral("sine=f=880:duration=3"),
        {QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-f"), QStringLiteral("ogg")}));
    struct Case {
        const char* name;
        QByteArray bytes;
        qsizetype chains;
        double seconds;
    };
    const Case cases[] = {
        {"an Opus part of its two header pages alone between", vorbis + oggPages(opus, 2) + vorbis, 3, 4},
        {"cut after the first page of an Opus part", vorbis + oggPages(opus, 1), 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeBytes(QStringLiteral("empty/Leerer Abschnitt.ogg"), c.bytes);
        EXPECT_EQ(StreamLayout::oggChains(path).size(), c.chains);
        const AudioImportCheck::Measurement m = AudioImportCheck::measure(path);
        EXPECT_FALSE(m.rejection) << AudioImportCheck::reason(m.rejection->problem).toStdString() << " " << m.rejection->detail.toStdString();
        if (!m.rejection)
            EXPECT_NEAR(m.seconds, c.seconds, 0.2);
    }
}

// A silent clip joined before the recording (`cat clip.ogg talk.ogg`): the
// chain of pictures alone holds nothing, the sound after it is still a
// recording, as it is when the clip stands between two parts of sound.
TEST(AudioImportCheckTest, AChainOfPicturesBeforeTheSoundLeavesTheSoundACopy)
{
    const QByteArray sound = fileBytes(makeAudio(home(QStringLiteral("clipfirst/Ton.ogg")), QStringLiteral("sine=duration=3"),
        {QStringLiteral("-c:a"), QStringLiteral("libvorbis")}));
    const QByteArray picture = fileBytes(makeAudio(home(QStringLiteral("clipfirst/Bild.ogg")),
        QStringLiteral("testsrc=duration=1:size=64x64:rate=5"), {QStringLiteral("-c:v"), QStringLiteral("libtheora")}));
    const AudioImportCheck::Measurement m = AudioImportCheck::measure(writeBytes(QStringLiteral("clipfirst/Bild Ton.ogg"), picture + sound));
    ASSERT_FALSE(m.rejection) << AudioImportCheck::reason(m.rejection->problem).toStdString() << " " << m.rejection->detail.toStdString();
    EXPECT_NEAR(m.seconds, 3, 0.2);
    EXPECT_EQ(streamTypes(m.file), QStringLiteral("audio"));
}

// Each run of chains is opened as an input of its own, all at once: a file
// of more runs than the descriptors a process may hold (1024 on a usual
// desktop; here a lower limit and fewer chains stand for it) can never be
// copied and is refused, though every chain plays. Chains that alternate
// kinds (or Ogg FLAC parts, whose first packets all differ) reach it.
TEST(AudioImportCheckTest, AFileOfMoreRunsThanOpenFilesStillPassesAsACopy)
{
    const QByteArray vorbis = fileBytes(makeAudio(home(QStringLiteral("runs/Eins.ogg")), QStringLiteral("sine=f=440:duration=0.1"),
        {QStringLiteral("-c:a"), QStringLiteral("libvorbis")}));
    const QByteArray opus = fileBytes(makeAudio(home(QStringLiteral("runs/Zwei.opus")), QStringLiteral("sine=f=880:duration=0.1"),
        {QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-f"), QStringLiteral("ogg")}));
    QByteArray bytes;
    for (int i = 0; i < 80; ++i)
        bytes += vorbis + opus;
    const QString path = writeBytes(QStringLiteral("runs/Viele Abschnitte.ogg"), bytes);
    ASSERT_EQ(StreamLayout::oggChains(path).size(), 160);
    rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit lower = before;
    lower.rlim_cur = std::min<rlim_t>(before.rlim_cur, 128);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lower), 0);
    const AudioImportCheck::Measurement m = AudioImportCheck::measure(path);
    ::setrlimit(RLIMIT_NOFILE, &before);
    ASSERT_FALSE(m.rejection) << AudioImportCheck::reason(m.rejection->problem).toStdString() << " " << m.rejection->detail.toStdString();
    EXPECT_GT(m.seconds, 15);
}

// Opus parts written by one tool with a fixed serial number (ffmpeg's
// bitexact output, recorders that number their only stream 0), joined by
// `cat`: the chains have the same kinds, so ffmpeg reads the file whole,
// takes each later part's header packets for sound, and the copy (and the
// price) gains about a second at every joint.
TEST(AudioImportCheckTest, OpusPartsOfOneSerialNumberAreCopiedAtTheirOwnLength)
{
    const auto part = [](const char* name, const char* tone) {
        return fileBytes(makeAudio(home(QStringLiteral("serial/%1.opus").arg(QLatin1String(name))), QString::fromLatin1(tone),
            {QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-fflags"), QStringLiteral("+bitexact"),
                QStringLiteral("-flags:a"), QStringLiteral("+bitexact"), QStringLiteral("-f"), QStringLiteral("ogg")}));
    };
    const QByteArray bytes = part("Eins", "sine=f=300:duration=2") + part("Zwei", "sine=f=500:duration=2") + part("Drei", "sine=f=700:duration=2");
    const QString path = writeBytes(QStringLiteral("serial/Drei Teile.ogg"), bytes);
    ASSERT_EQ(StreamLayout::oggChains(path).size(), 3);
    const AudioImportCheck::Measurement m = AudioImportCheck::measure(path);
    ASSERT_FALSE(m.rejection) << AudioImportCheck::reason(m.rejection->problem).toStdString() << " " << m.rejection->detail.toStdString();
    EXPECT_NEAR(m.seconds, 6, 0.2) << "the copy " << m.file.toStdString();
}

// A recorder stopped before its first packet, or a file cut inside its first
// page of sound, and the next recording joined after it by `cat`: the part
// without sound comes first. ffprobe (and ffmpeg reading the file whole)
// fails on that first chain, yet the file holds seconds of sound after it,
// as it does when the empty part stands anywhere else.
TEST(AudioImportCheckTest, AFirstChainWithoutAPacketLeavesTheSoundAfterItACopy)
{
    const QByteArray vorbis = fileBytes(makeAudio(home(QStringLiteral("emptyfirst/Eins.ogg")), QStringLiteral("sine=f=440:duration=2"),
        {QStringLiteral("-c:a"), QStringLiteral("libvorbis")}));
    const QByteArray opus = fileBytes(makeAudio(home(QStringLiteral("emptyfirst/Zwei.opus")), QStringLiteral("sine=f=880:duration=3"),
        {QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-f"), QStringLiteral("ogg")}));
    const QByteArray vorbisHeaders = oggPages(vorbis, 2);
    // Half of the first page of sound: a page that fails its checksum.
    const QByteArray vorbisCut = oggPages(vorbis, 3).left(vorbisHeaders.size() + (oggPages(vorbis, 3).size() - vorbisHeaders.size()) / 2);
    struct Case {
        const char* name;
        QByteArray bytes;
        double seconds;
    };
    const Case cases[] = {
        {"Vorbis headers alone, then a Vorbis recording", vorbisHeaders + vorbis, 2},
        {"Vorbis headers alone, then an Opus recording", vorbisHeaders + opus, 3},
        {"Opus headers alone, then a Vorbis recording", oggPages(opus, 2) + vorbis, 2},
        {"Vorbis cut inside its first page of sound, then a Vorbis recording", vorbisCut + vorbis, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AudioImportCheck::Measurement m = AudioImportCheck::measure(writeBytes(QStringLiteral("emptyfirst/Leerer Anfang.ogg"), c.bytes));
        EXPECT_FALSE(m.rejection) << AudioImportCheck::reason(m.rejection->problem).toStdString() << " " << m.rejection->detail.toStdString();
        if (!m.rejection)
            EXPECT_NEAR(m.seconds, c.seconds, 0.2);
    }
}

namespace {
// An Ogg page's checksum put right after its bytes were changed.
QByteArray withChecksum(QByteArray page)
{
    page.replace(22, 4, QByteArray(4, '\0'));
    quint32 crc = 0;
    for (const char byte : std::as_const(page)) {
        crc ^= quint32(quint8(byte)) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    for (int i = 0; i < 4; ++i)
        page[22 + i] = char((crc >> (8 * i)) & 0xff);
    return page;
}
}

// Ogg files that are damaged, not merely begun with a chain without a
// packet: each is still refused as damaged, whatever chains stand after the
// damage, and none passes as another file's sound or as a failed copy.
TEST(AudioImportCheckTest, DamagedOggFilesAreStillRefusedAsDamaged)
{
    const QByteArray vorbis = fileBytes(makeAudio(home(QStringLiteral("damaged/Eins.ogg")), QStringLiteral("sine=f=440:duration=2"),
        {QStringLiteral("-c:a"), QStringLiteral("libvorbis")}));
    const QByteArray opus = fileBytes(makeAudio(home(QStringLiteral("damaged/Zwei.opus")), QStringLiteral("sine=f=880:duration=3"),
        {QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-f"), QStringLiteral("ogg")}));
    const QByteArray headers = oggPages(vorbis, 2);
    const QByteArray withFirstSound = oggPages(vorbis, 3);
    const QByteArray cut = withFirstSound.left(headers.size() + (withFirstSound.size() - headers.size()) / 2);
    // The identification header of no channels, its page's checksum right:
    // a chain that carries packets ffmpeg cannot decode.
    QByteArray firstPage = oggPages(vorbis, 1);
    firstPage[27 + quint8(firstPage[26]) + 11] = 0;
    const QByteArray corrupt = withChecksum(firstPage) + vorbis.mid(firstPage.size());
    const std::pair<const char*, QByteArray> cases[] = {
        {"OggS then noise", QByteArray("OggS") + AudioTestUtil::noiseBytes(20000)},
        {"one chain cut inside its first page of sound", cut},
        {"two chains of headers alone", headers + oggPages(opus, 2)},
        {"two chains, each cut inside its first page of sound", cut + cut},
        {"a chain of a corrupt header, then an Opus recording", corrupt + opus},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const AudioImportCheck::Measurement m = AudioImportCheck::measure(writeBytes(QStringLiteral("damaged/Kaputt.ogg"), bytes));
        ASSERT_TRUE(m.rejection) << m.seconds << " s from " << m.file.toStdString();
        EXPECT_EQ(AudioImportCheck::reason(m.rejection->problem).toStdString(), AudioImportCheck::reason(Problem::damaged).toStdString())
            << m.rejection->detail.toStdString();
    }
}

// A tag before the first page hides no chain (StreamLayout reads past it),
// so a first chain without a packet behind a tag leaves the sound after it
// a copy as it does without the tag.
TEST(AudioImportCheckTest, ATagBeforeAFirstChainWithoutAPacketLeavesTheSoundACopy)
{
    const QByteArray vorbis = fileBytes(makeAudio(home(QStringLiteral("tagged/Eins.ogg")), QStringLiteral("sine=f=440:duration=2"),
        {QStringLiteral("-c:a"), QStringLiteral("libvorbis")}));
    const QByteArray tag = QByteArray("ID3\x04\0\0\0\0\0\x0a", 10) + QByteArray(10, '\0');
    const AudioImportCheck::Measurement m
        = AudioImportCheck::measure(writeBytes(QStringLiteral("tagged/Leerer Anfang.ogg"), tag + oggPages(vorbis, 2) + vorbis));
    ASSERT_FALSE(m.rejection) << AudioImportCheck::reason(m.rejection->problem).toStdString() << " " << m.rejection->detail.toStdString();
    EXPECT_NEAR(m.seconds, 2, 0.2);
}

// Tags before a first chain without a packet, of the kinds taggers write:
// ffmpeg reads past each of them and finds the Ogg file behind, so each
// leaves the sound after that chain a copy as a single plain tag does.
TEST(AudioImportCheckTest, TagsOfEveryKindBeforeAFirstChainWithoutAPacketLeaveTheSoundACopy)
{
    const QByteArray vorbis = fileBytes(makeAudio(home(QStringLiteral("tags/Eins.ogg")), QStringLiteral("sine=f=440:duration=2"),
        {QStringLiteral("-c:a"), QStringLiteral("libvorbis")}));
    const auto tag = [](char version, char flags, QByteArray size, int body) {
        return QByteArray("ID3", 3) + version + '\0' + flags + size + QByteArray(body, '\0');
    };
    const QByteArray plain = tag(4, 0, QByteArray("\0\0\0\x0a", 4), 10);
    const std::pair<const char*, QByteArray> cases[] = {
        {"a tag with a footer", tag(4, 0x10, QByteArray("\0\0\0\x0a", 4), 10) + QByteArray("3DI\x04\0\x10\0\0\0\x0a", 10)},
        {"two tags one after another", plain + plain},
        {"a tag whose size is written as a plain number (256)", tag(3, 0, QByteArray("\0\0\x01\0", 4), 256)},
        {"a version 3 tag with an unused flag set", tag(3, 0x10, QByteArray("\0\0\0\x0a", 4), 10)},
    };
    for (const auto& [name, tags] : cases) {
        SCOPED_TRACE(name);
        const AudioImportCheck::Measurement m
            = AudioImportCheck::measure(writeBytes(QStringLiteral("tags/Leerer Anfang.ogg"), tags + oggPages(vorbis, 2) + vorbis));
        EXPECT_FALSE(m.rejection) << AudioImportCheck::reason(m.rejection->problem).toStdString() << " " << m.rejection->detail.toStdString();
        if (!m.rejection)
            EXPECT_NEAR(m.seconds, 2, 0.2);
    }
}

// Whatever stands at the path, whatever size a tag states: the look at
// the first bytes answers at once and never reads past the file.
TEST(AudioImportCheckTest, BeginsAsOggAnswersForHostileTagsAndFilesThatAreNone)
{
    const QByteArray page = QByteArray("OggS", 4) + QByteArray(30, '\0');
    const auto tagOf = [](QByteArray size) { return QByteArray("ID3\x04\0\0", 6) + size; };
    const QString fifo = home(QStringLiteral("tagfifo/Rohr.ogg"));
    QDir().mkpath(QFileInfo(fifo).absolutePath());
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = home(QStringLiteral("tagfifo/Ordner.ogg"));
    QDir().mkpath(folder);
    const std::tuple<const char*, QString, bool> cases[] = {
        {"a tag of the greatest size", writeBytes(QStringLiteral("tagfifo/Gross.ogg"), tagOf(QByteArray("\x7f\x7f\x7f\x7f", 4)) + page), false},
        {"a tag reaching past the end", writeBytes(QStringLiteral("tagfifo/Lang.ogg"), tagOf(QByteArray("\0\0\x01\0", 4)) + page), false},
        {"a tag cut inside its header", writeBytes(QStringLiteral("tagfifo/Kurz.ogg"), QByteArray("ID3\x04\0", 5)), false},
        {"a tag of size 0", writeBytes(QStringLiteral("tagfifo/Null.ogg"), tagOf(QByteArray(4, '\0')) + page), true},
        {"a FIFO", fifo, false},
        {"a folder", folder, false},
    };
    for (const auto& [name, path, ogg] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(AudioImportCheck::beginsAsOgg(path), ogg);
    }
}

// A file of one Ogg chain under another name (".opus", ".oga") behind tags
// ffprobe does not read past: known as Ogg, and its copy, read from its
// first page, plays; it is no damaged file, as one behind several chains
// is not either.
TEST(AudioImportCheckTest, OneChainBehindTagsFfprobeCannotReadPastIsTakenAsACopy)
{
    const QByteArray opus = fileBytes(makeAudio(home(QStringLiteral("onechain/src.opus")), QStringLiteral("sine=duration=3"),
        {QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-f"), QStringLiteral("ogg")}));
    const QByteArray plain = QByteArray("ID3\x04\0\0\0\0\0\x0a", 10) + QByteArray(10, '\0');
    const std::pair<const char*, QByteArray> cases[] = {
        {"Zwei Tags.opus", plain + plain},
        {"Zahl.oga", QByteArray("ID3\x03\0\0\0\0\x01\0", 10) + QByteArray(256, '\0')},
    };
    for (const auto& [name, tags] : cases) {
        SCOPED_TRACE(name);
        const QString path = writeBytes(QStringLiteral("onechain/") + QString::fromUtf8(name), tags + opus);
        ASSERT_TRUE(AudioImportCheck::beginsAsOgg(path));
        const AudioImportCheck::Measurement m
            = AudioImportCheck::measure(path, AudioImportCheck::minimumSeconds, AudioImportCheck::Layers::copy);
        EXPECT_FALSE(m.rejection) << AudioImportCheck::reason(m.rejection->problem).toStdString() << " " << m.rejection->detail.toStdString();
        if (!m.rejection) {
            EXPECT_NEAR(m.seconds, 3, 0.2);
            AudioImportCheck::dropCopy(m, path);
        }
    }
}

// A file renamed while its check reads it is named as gone, not as damaged
// or unreadable: the real ffprobe (or ffmpeg making the single-stream copy)
// finds it renamed as it starts on it.
TEST(AudioImportCheckTest, AFileRenamedWhileItIsCheckedIsNamedAsGone)
{
    const QString realFfmpeg = FFmpegLocator::ffmpegPath();
    const QString realFfprobe = FFmpegLocator::ffprobePath();
    const QString mp3 = makeAudio(home(QStringLiteral("Eingang/Anruf.mp3")), QStringLiteral("sine=duration=2"));
    const QString tracks = makeAudio(home(QStringLiteral("Eingang/Zwei Spuren.mka")),
        QStringLiteral("sine=duration=2[out0];sine=frequency=600:duration=2[out1]"), {"-map", "0:0", "-map", "0:1", "-c:a", "libvorbis"});
    const struct {
        QString file;
        QString renamer;
    } rows[] = {{mp3, QStringLiteral("ffprobe")}, {tracks, QStringLiteral("ffmpeg")}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.renamer.toStdString());
        const QString tools = home(QStringLiteral("Werkzeug-") + row.renamer);
        const QByteArray renames = "for a; do [ \"$a\" = 'file:" + row.file.toUtf8() + "' ] && mv '" + row.file.toUtf8() + "' '"
            + row.file.toUtf8() + ".alt'; done\n";
        for (const auto& [name, real] : {std::pair {QStringLiteral("ffmpeg"), realFfmpeg}, std::pair {QStringLiteral("ffprobe"), realFfprobe}})
            writeScript(tools + QLatin1Char('/') + name, (name == row.renamer ? renames : QByteArray()) + "exec '" + real.toUtf8() + "' \"$@\"\n");
        FakeFFmpeg use(tools + QStringLiteral("/ffmpeg"));
        const AudioImportCheck::Measurement m = AudioImportCheck::measure(row.file);
        ASSERT_TRUE(m.rejection);
        EXPECT_EQ(m.rejection->problem, Problem::notFound) << m.rejection->detail.toStdString();
        EXPECT_TRUE(QFileInfo::exists(row.file + QStringLiteral(".alt"))) << "renamed by the check's reader";
    }
}
