#include "support/AudioTestUtil.h"

#include "platform/PartialFiles.h"
#include "services/audio/AudioImportCheck.h"
#include "platform/Paths.h"
#include "support/ReadOnlyFolder.h"

using namespace AudioTestUtil;

namespace {
QStringList lavfiInput(const QString& source)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source};
}

// A picture of the kind a phone films, beside the sound of the first input.
QStringList withPicture(const QStringList& soundCodec)
{
    return lavfiInput(QStringLiteral("testsrc=duration=2:size=64x64:rate=5"))
        + QStringList {QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"), QStringLiteral("-c:v"),
              QStringLiteral("mpeg4")}
        + soundCodec;
}

QString probed(const QString& path, const QString& entry)
{
    return run(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                              QStringLiteral("a:0"), QStringLiteral("-show_entries"), entry, QStringLiteral("-of"),
                                              QStringLiteral("csv=p=0"), path});
}
}

// A file of a picture or subtitles beside its sound passes as a copy of the
// sound alone, and a sound every road takes as it is (AAC, MP3, Opus,
// Vorbis, FLAC, PCM) is copied as it is, packet for packet, in a container
// that holds it: a phone video's hour takes seconds, not minutes, and its
// length is the sound's own, not an encoder's padding on top. Any other
// sound is encoded anew.
TEST(SingleStreamCopyTest, OneSoundStreamBesideOthersIsCopiedWithoutDecodingWhereItsCodecIsTaken)
{
    const QStringList subtitles {QStringLiteral("-i"),
        TestEnvironment::writeFile(QStringLiteral("copy/Untertitel.srt"), "1\n00:00:00,000 --> 00:00:01,000\nGuten Tag\n"),
        QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"), QStringLiteral("-c:s"), QStringLiteral("srt")};
    const QString sound = QStringLiteral("sine=f=440:duration=2:sample_rate=44100");
    struct Case {
        QString path;
        QString codec;
        QString extension;
        bool asItIs;
    };
    const Case cases[] = {
        {makeAudio(home(QStringLiteral("copy/Telefonvideo.m4a")), sound, withPicture({QStringLiteral("-c:a"), QStringLiteral("aac")})),
            QStringLiteral("aac"), QStringLiteral("m4a"), true},
        {makeAudio(home(QStringLiteral("copy/Bildschirm MP3.m4a")), sound, withPicture({QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-f"), QStringLiteral("mp4")})),
            QStringLiteral("mp3"), QStringLiteral("mp3"), true},
        {makeAudio(home(QStringLiteral("copy/Sprachnotiz Film.mka")), sound, withPicture({QStringLiteral("-c:a"), QStringLiteral("libopus")})),
            QStringLiteral("opus"), QStringLiteral("ogg"), true},
        {makeAudio(home(QStringLiteral("copy/Untertitel.mka")), sound, subtitles + QStringList {QStringLiteral("-c:a"), QStringLiteral("libvorbis")}),
            QStringLiteral("vorbis"), QStringLiteral("ogg"), true},
        {makeAudio(home(QStringLiteral("copy/Verlustfrei.mka")), sound, withPicture({QStringLiteral("-c:a"), QStringLiteral("flac")})),
            QStringLiteral("flac"), QStringLiteral("flac"), true},
        {makeAudio(home(QStringLiteral("copy/Roh.mka")), sound, withPicture({QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")})),
            QStringLiteral("pcm_s16le"), QStringLiteral("wav"), true},
        // Turned around, not decoded: WAVE holds little-endian samples only.
        {makeAudio(home(QStringLiteral("copy/Roh verkehrt.mka")), sound, withPicture({QStringLiteral("-c:a"), QStringLiteral("pcm_s16be")})),
            QStringLiteral("pcm_s16le"), QStringLiteral("wav"), false},
        {makeAudio(home(QStringLiteral("copy/Windows.mka")), sound, withPicture({QStringLiteral("-c:a"), QStringLiteral("wmav2")})),
            QStringLiteral("aac"), QStringLiteral("m4a"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QByteArray before = fileBytes(c.path);
        const AudioImportCheck::Measurement m = AudioImportCheck::measure(c.path);
        ASSERT_FALSE(m.rejection) << m.rejection->detail.toStdString();
        EXPECT_EQ(fileBytes(c.path), before);
        EXPECT_TRUE(PartialFiles::inTemporaryFolder(m.file));
        EXPECT_EQ(QFileInfo(m.file).fileName(), QFileInfo(c.path).completeBaseName() + QLatin1Char('.') + c.extension);
        EXPECT_EQ(streamTypes(m.file), QStringLiteral("audio"));
        EXPECT_EQ(probed(m.file, QStringLiteral("stream=codec_name")), c.codec);
        if (c.asItIs) {
            EXPECT_EQ(soundPackets(m.file), soundPackets(c.path));
            // The sound's own length, as its container states it: an AAC
            // decoded and encoded anew ran 15 ms longer.
            EXPECT_NEAR(m.seconds, 2.0, 0.01);
        } else {
            EXPECT_NEAR(m.seconds, 2.0, 0.05);
        }
        AudioImportCheck::dropCopy(m, c.path);
    }
}

// A screen recording holds the system's sound on one track and the user's
// microphone on another: both reach the copy, mixed, each at its own level
// (a mono microphone beside stereo sound as well), for as long as the
// longer one lasts, though their rates and channels differ. A stated
// length is priced, not what the encoder's padding adds to it.
TEST(SingleStreamCopyTest, SeveralSoundTracksAreMixedIntoOneAtTheirOwnLevels)
{
    // Low tones on a stereo track of one second, high ones on a mono track of three.
    const QString flac = makeAudio(home(QStringLiteral("mix/Bildschirmaufnahme.mka")),
        QStringLiteral("aevalsrc=0.25*sin(2*PI*200*t)|0.25*sin(2*PI*200*t):d=1:s=48000"),
        lavfiInput(QStringLiteral("sine=f=3000:duration=3:sample_rate=16000"))
            + QStringList {QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"), QStringLiteral("-c:a"),
                QStringLiteral("flac")});
    const QString aac = makeAudio(home(QStringLiteral("mix/Zwei Spuren.m4a")), QStringLiteral("sine=f=200:duration=1:sample_rate=44100"),
        lavfiInput(QStringLiteral("sine=f=3000:duration=3:sample_rate=44100"))
            + QStringList {QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"), QStringLiteral("-c:a"),
                QStringLiteral("aac")});
    // The high track alone: a sine of amplitude 1/8.
    constexpr double micLevel = -21.1;
    for (const QString& path : {flac, aac}) {
        SCOPED_TRACE(path.toStdString());
        const AudioImportCheck::Measurement m = AudioImportCheck::measure(path);
        ASSERT_FALSE(m.rejection) << m.rejection->detail.toStdString();
        EXPECT_EQ(streamTypes(m.file), QStringLiteral("audio"));
        EXPECT_EQ(QFileInfo(m.file).suffix(), QStringLiteral("m4a"));
        // The second track's tone, where both play and after the first ended.
        EXPECT_NEAR(meanVolume(m.file, 0.2, 0.6, QStringLiteral("highpass=f=1500")), micLevel, 1.0);
        EXPECT_NEAR(meanVolume(m.file, 1.5, 1.0, QStringLiteral("highpass=f=1500")), micLevel, 1.0);
        // The first track's tone, where it plays.
        EXPECT_GT(meanVolume(m.file, 0.2, 0.6, QStringLiteral("lowpass=f=500")), -23.0);
        EXPECT_NEAR(m.seconds, 3.0, path == aac ? 0.001 : 0.05);
        AudioImportCheck::dropCopy(m, path);
    }
}

// A second recorder's track that joins late (a phone's microphone put
// beside a screen recording 8 s in) keeps its place in the mix: its voice
// is heard where it was spoken, not from the start, and the copy lasts
// until the later track ends. Matroska states 0 as the start of a track
// whose first packet comes later than ffprobe reads ahead; MP4 states it.
TEST(SingleStreamCopyTest, ATrackThatStartsLateKeepsItsPlaceInTheMix)
{
    const QString low = makeAudio(home(QStringLiteral("late/tief.m4a")), QStringLiteral("sine=f=440:duration=12"), {QStringLiteral("-c:a"), QStringLiteral("aac")});
    const QString high = makeAudio(home(QStringLiteral("late/hoch.m4a")), QStringLiteral("sine=f=880:duration=6"), {QStringLiteral("-c:a"), QStringLiteral("aac")});
    const QStringList picture {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=duration=12:size=64x64:rate=5")};
    struct Case {
        QString name;
        // A picture's input beside the two tracks, and how the output is written.
        QStringList input;
        QStringList output;
    };
    const Case cases[] = {
        {QStringLiteral("Später dazu.mp4"), {}, {QStringLiteral("-c"), QStringLiteral("copy")}},
        {QStringLiteral("Bildschirm.mkv"), picture,
            {QStringLiteral("-map"), QStringLiteral("2:v"), QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-c:a"), QStringLiteral("copy")}},
        {QStringLiteral("Zwei Stimmen.mka"), {}, {QStringLiteral("-c:a"), QStringLiteral("copy")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString late = home(QStringLiteral("late/") + c.name);
        int code = -1;
        QString said;
        run(QStringLiteral("ffmpeg"),
            QStringList {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), low,
                QStringLiteral("-itsoffset"), QStringLiteral("8"), QStringLiteral("-i"), high}
                + c.input + QStringList {QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-map"), QStringLiteral("1:a")} + c.output
                + QStringList {late},
            &code, &said);
        ASSERT_EQ(code, 0) << said.toStdString();
        const AudioImportCheck::Measurement m = AudioImportCheck::measure(late);
        ASSERT_FALSE(m.rejection) << m.rejection->detail.toStdString();
        const QString high880 = QStringLiteral("bandpass=f=880:width_type=q:w=10");
        // Before the late track begins only the low tone plays; then the high one.
        EXPECT_LT(meanVolume(m.file, 0.5, 7.0, high880), -35.0);
        EXPECT_NEAR(meanVolume(m.file, 8.5, 5.0, high880), -21.1, 1.5);
        EXPECT_GT(meanVolume(m.file, 0.5, 7.0, QStringLiteral("bandpass=f=440:width_type=q:w=10")), -23.0);
        EXPECT_NEAR(m.seconds, 14.0, 0.05);
        AudioImportCheck::dropCopy(m, late);
    }
}

// Where the temporary folder takes no copy (read-only), the refusal says
// so, not that the file could not be brought to one stream.
TEST(SingleStreamCopyTest, ACopyTheTemporaryFolderDoesNotTakeIsRefusedForThatReason)
{
    const QString twoTracks = makeAudio(home(QStringLiteral("ro/Zwei Spuren.mka")), QStringLiteral("sine=f=200:duration=1"),
        lavfiInput(QStringLiteral("sine=f=3000:duration=1"))
            + QStringList {QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"), QStringLiteral("-c:a"),
                QStringLiteral("flac")});
    QDir().mkpath(Paths::tempDir());
    const ReadOnlyFolder readOnly(Paths::tempDir());
    ASSERT_TRUE(readOnly.works());
    const AudioImportCheck::Measurement m = AudioImportCheck::measure(twoTracks);
    ASSERT_TRUE(m.rejection);
    EXPECT_EQ(m.rejection->problem, AudioImportCheck::Problem::copyNotWritten) << m.rejection->detail.toStdString();
    EXPECT_EQ(AudioImportCheck::message(twoTracks, m.rejection->problem),
        QStringLiteral("„Zwei Spuren.mka“ kann nicht importiert werden. Die Kopie, die der Import braucht, konnte nicht geschrieben werden: "
                       "Der Ordner für temporäre Dateien nimmt nichts auf."));
}
