#include "support/AudioTestUtil.h"

#include "localization/LocalizationService.h"
#include "services/audio/AudioImportCheck.h"
#include "support/TestEnvironment.h"

#include <QFile>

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
        {makeAudio(home(QStringLiteral("check/Nur Bild.mp4")), QStringLiteral("testsrc=duration=1:size=64x64:rate=5")),
            Problem::noAudio},
        {home(QStringLiteral("check/Fehlt.mp3")), Problem::notFound},
        {folder + QStringLiteral("/Ordner.mp3"), Problem::notFound},
    };
    EXPECT_EQ(QFileInfo(cases[3].path).size(), 17);
    for (const Case& c : cases) {
        const auto rejection = AudioImportCheck::check(c.path);
        EXPECT_EQ(rejection ? std::optional(rejection->problem) : std::nullopt, c.problem) << c.path.toStdString();
    }
}

TEST(AudioImportCheckTest, AnAudioStreamWithoutLengthIsRejected)
{
    struct Case {
        const char* json;
        std::optional<Problem> problem;
    };
    const Case cases[] = {
        {R"({"streams":[{"codec_type":"audio","duration":"3.5"}],"format":{"duration":"3.5"}})", std::nullopt},
        {R"({"streams":[{"codec_type":"audio"}],"format":{"duration":"12.0"}})", std::nullopt},
        {R"({"streams":[{"codec_type":"audio","duration":"2.0"}],"format":{}})", std::nullopt},
        {R"({"streams":[{"codec_type":"audio","duration":"N/A"}],"format":{"duration":"N/A"}})", Problem::noLength},
        {R"({"streams":[{"codec_type":"audio","duration":"0.000000"}],"format":{"duration":"0.0"}})", Problem::noLength},
        {R"({"streams":[{"codec_type":"audio"}],"format":{"duration":"-1"}})", Problem::noLength},
        {R"({"streams":[{"codec_type":"audio"}],"format":{"duration":"inf"}})", Problem::noLength},
        {R"({"streams":[{"codec_type":"video","duration":"3.0"}],"format":{"duration":"3.0"}})", Problem::noAudio},
        {R"({"streams":[],"format":{"duration":"3.0"}})", Problem::noAudio},
        {"kein JSON", Problem::noAudio},
    };
    for (const Case& c : cases) {
        const auto rejection = AudioImportCheck::fromProbeOutput(c.json);
        EXPECT_EQ(rejection ? std::optional(rejection->problem) : std::nullopt, c.problem) << c.json;
    }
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
