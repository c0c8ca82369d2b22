/*
 * Checks the import form's model from the chosen file to the stored meeting: the length, size and
 * price it shows, the compression offer, trimming, and the import with and without transcription.
 * The first test calls static text functions; the others build a model on the fixture's app state,
 * with a fake backend and a hand-driven clock. Audio lengths, trims and imports finish some time
 * after the call that starts them, so a test starts the work, waits on a condition and then
 * compares. Language, log and store are shared by the process, so tests set the language they need
 * and find their meetings by title.
 */
#include "app/AppState.h"
#include "app/pipeline/TranscriptionPipeline.h"
#include "localization/LocalizationService.h"
#include "models/Transcription.h"
#include "platform/AppLogger.h"
#include "platform/Paths.h"
#include "platform/WindowRegistry.h"
#include "platform/audio/WavWriter.h"
#include "presentation/ImportReviewModel.h"
#include "services/audio/MP3ConverterService.h"
#include "services/cloud/CloudAuthService.h"
#include "services/store/DatabaseService.h"
#include "support/AudioTestUtil.h"
#include "support/BackendAppState.h"
#include "support/CollectingNotifications.h"
#include "support/FakeBackend.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
using Model = ImportReviewModel;

// Writes a mono 440 Hz tone of the given length under Imports/ in the test home. ffmpeg picks the
// encoder from the file suffix; -y replaces a file of the same name, which matters because two
// tests write Vortrag.mp3, and -nostdin keeps it from reading the terminal. The call blocks until
// ffmpeg ends, for 30 seconds at the longest.
QString makeMp3(const QString& name, double seconds)
{
    const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral("Imports/") + name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                          QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), "-ac", "1", path});
    p.waitForFinished(30000);
    return path;
}

// A file of exactly `bytes` that takes no room on disk.
QString sparseFile(const QString& name, qint64 bytes)
{
    const QString path = QDir(TestEnvironment::home()).filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // Resizing moves the end of the file without writing data, and the range nobody wrote reads
    // back as zeros. The folder must exist already, since opening a file creates none. The checks
    // are EXPECT because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(f.resize(bytes));
    return path;
}

// Finds meetings by exact title in the shared store. An empty result means the import has not
// stored its meeting yet, so tests call this again and again inside waitUntil and take front()
// after that.
std::vector<std::shared_ptr<Transcription>> titled(const QString& title)
{
    return DatabaseService::shared().modelContext().fetch<Transcription>(
        [&](const Transcription& t) { return t.title() == title; });
}

class ImportReviewModelTest : public ::testing::Test, protected BackendAppState {
protected:
    // The scope refers to the clock, so the clock must be declared first. The app state is opened
    // in SetUp and closed in TearDown, both while these members live, so it runs on the manual
    // clock for its whole life.
    ManualClock clock;
    ManualClock::Scope scope {clock};

    void SetUp() override
    {
        openState();
    }
    void TearDown() override { closeState(); }
    void signIn()
    {
        ASSERT_TRUE(TestEnvironment::signIn());
    }
    // The model works on the fixture's state by reference and must be gone before TearDown closes
    // it; a local variable or temporary in the test body is. Without a trimmer argument the opener
    // is an empty function, so a test that calls trim() has to pass one.
    std::unique_ptr<Model> model(const QString& file, Model::TrimmerOpener trimmer = {})
    {
        return std::make_unique<Model>(*state, file, std::move(trimmer));
    }
};
}

TEST(ImportReviewModelRules, CostLineSizeAndLength)
{
    // Amounts and sizes are written in the interface language, whatever the
    // system's number format: a decimal comma in German, a point in English.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The price is one euro per hour, taken from the exact seconds, while the minutes are rounded
    // up and are at least 1. So 61 s cost 61/3600 = 0.0169, shown as 0.02, next to "2 min".
    // Lengths that are not finite are priced like 0, so a failed measurement cannot print "nan" or
    // "inf".
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* language;
        double seconds;
        const char* cost;
    } costs[] = {
        {"de", 5400, "Geschätzte Kosten: ~1,50 EUR (90 min)"},
        {"de", 61, "Geschätzte Kosten: ~0,02 EUR (2 min)"},
        {"de", 0, "Geschätzte Kosten: ~0,00 EUR (1 min)"},
        {"de", nan, "Geschätzte Kosten: ~0,00 EUR (1 min)"},
        {"de", inf, "Geschätzte Kosten: ~0,00 EUR (1 min)"},
        {"en", 5400, "Estimated cost: ~1.50 EUR (90 min)"},
        {"en", 36, "Estimated cost: ~0.01 EUR (1 min)"},
        {"en", nan, "Estimated cost: ~0.00 EUR (1 min)"},
    };
    for (const auto& c : costs) {
        LocalizationService::shared().setLanguage(QString::fromLatin1(c.language));
        EXPECT_EQ(Model::costLine(c.seconds), QString::fromUtf8(c.cost)) << c.language << " " << c.seconds;
    }

    // Sizes use decimal units: 83886081 bytes are 83.9 MB, and 1234567890 bytes are 1.23 GB with
    // two decimals. A length of 0 or infinity counts as not known yet and shows an ellipsis. Hours
    // appear once there are any: 3725 s = 3600 + 2 * 60 + 5 gives 1:02:05, while 61 s gives 1:01.
    const struct {
        const char* language;
        qint64 bytes;
        double seconds;
        const char* line;
    } details[] = {
        {"de", 83886081, 0, "83,9 MB · …"},
        {"de", 0, inf, "0,0 MB · …"},
        {"de", 1234567890, 3725, "1,23 GB · 1:02:05"},
        {"en", 83886081, 0, "83.9 MB · …"},
        {"en", 500000, 61, "0.5 MB · 1:01"},
    };
    for (const auto& d : details) {
        LocalizationService::shared().setLanguage(QString::fromLatin1(d.language));
        EXPECT_EQ(Model::fileDetailLine(d.bytes, d.seconds), QString::fromUtf8(d.line)) << d.language << " " << d.bytes;
    }
    // The language belongs to the whole process, and the tests below compare German texts, so it
    // must not stay English.
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
}

TEST_F(ImportReviewModelTest, TheCompressionOfferStartsOneByteAboveEightyMebibytes)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // 80 * 1024 * 1024 = 83886080 bytes is the last size without an offer. The limit is binary
    // although the size text is decimal, so a file shown as 83.9 MB can lie on either side of it.
    EXPECT_FALSE(model(sparseFile(QStringLiteral("exact.mp3"), 83886080))->offersCompression());
    auto above = model(sparseFile(QStringLiteral("above.mp3"), 83886081));
    EXPECT_TRUE(above->offersCompression());
    EXPECT_FALSE(above->shouldCompress()) << "offered with the switch off";
    // A path without a file counts as 0 bytes: no offer, and a size text instead of an error. The
    // decimal comma comes from the interface language, as the default QLocale was set to English
    // above.
    EXPECT_FALSE(model(QDir(TestEnvironment::home()).filePath(QStringLiteral("missing.mp3")))->offersCompression());
    EXPECT_EQ(model(QDir(TestEnvironment::home()).filePath(QStringLiteral("missing.mp3")))->sizeText(), QStringLiteral("0,0 MB"));
}

TEST_F(ImportReviewModelTest, TrimmingAlwaysStartsFromTheOriginalAndKeepsTheCopyPrivate)
{
    const QString original = makeMp3(QStringLiteral("Vortrag.mp3"), 3);
    QStringList trimmedFrom;
    // The trimmer as the user drives it: ffmpeg cuts the first second off.
    auto m = model(original, [&](const QString& audio, bool replace, Model::TrimDone done) {
        EXPECT_FALSE(replace);
        trimmedFrom << audio;
        // Cutting from second 1 to second 3 leaves the 2 seconds reported to done. The callback
        // holds its own copy of done because it can run after the opener has returned. When the
        // cut fails nothing is reported, and the wait for a trimmed file below times out.
        MP3ConverterService().trimAudio(audio, 1, 3, false, {}, [done](std::optional<QString> out, auto) {
            if (out)
                done(*out, 2);
        });
    });
    m->loadAudioDuration();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return m->audioDuration() > 0; }));
    EXPECT_NEAR(m->audioDuration(), 3, 0.1);

    m->trim();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return m->trimmedFileURL().has_value(); }, 30000));
    const QString first = *m->trimmedFileURL();
    m->trim();
    // The first copy stays the trimmed file until the second cut reports back, so waiting for a
    // mere value would succeed at once. The wait therefore looks for a path that differs from the
    // first.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return m->trimmedFileURL() != first; }, 30000));
    // Both cuts got the original path. Had the second started from the first copy, the user would
    // lose another second with each trim.
    EXPECT_EQ(trimmedFrom, QStringList({original, original}));
    EXPECT_EQ(m->importedFile(), *m->trimmedFileURL());
    // A copy that becomes a meeting's audio must outlive a reboot and stay private.
    EXPECT_EQ(QFileInfo(m->importedFile()).absolutePath(), QFileInfo(Paths::tempDir()).absoluteFilePath());
    EXPECT_EQ(QFileInfo(Paths::tempDir()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    // What the form shows still describes the original.
    EXPECT_NEAR(m->audioDuration(), 3, 0.1);
    EXPECT_TRUE(m->fileDetailLine().endsWith(QStringLiteral("0:03")));

    // Undoing the trim only changes which file will be imported; the copy on disk is left in
    // place.
    m->resetTrim();
    EXPECT_EQ(m->importedFile(), original);
    EXPECT_TRUE(QFile::exists(first)) << "the form deletes no copy";
}

TEST_F(ImportReviewModelTest, TooLittleCreditStoresTheImportAsFailedWithoutAnUpload)
{
    fake.setBalanceCents(30);
    signIn();
    // Signing in can talk to the backend too. Clearing the log afterwards makes the request counts
    // at the end cover the import alone.
    fake.clearLog();
    const QString mp3 = makeMp3(QStringLiteral("Arm.mp3"), 2);
    auto m = model(mp3);
    bool dismissed = false;
    QObject::connect(m.get(), &Model::dismissRequested, [&] { dismissed = true; });
    // The form asks to be dismissed within this call, while the meeting is stored later. That is
    // why the store is checked once right away, expecting nothing, and then polled until the
    // failed entry is there.
    m->startImport(QStringLiteral("Knapp"), QStringLiteral("de"), true);
    EXPECT_TRUE(dismissed);
    EXPECT_TRUE(titled(QStringLiteral("Knapp")).empty()) << "the sheet closes before the meeting exists";
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        const auto found = titled(QStringLiteral("Knapp"));
        return !found.empty() && found.front()->statusRaw() == QLatin1String("failed");
    }));
    const auto r = titled(QStringLiteral("Knapp")).front();
    EXPECT_EQ(r->errorMessage(), QStringLiteral("Guthaben reicht nicht aus (0,30€). Bitte lade Guthaben auf."));
    // The failed meeting still points at the chosen file, so the recording is not lost when the
    // credit is too low.
    EXPECT_EQ(r->audioURL()->toLocalFile(), mp3);
    AppLogger::shared().flush();
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral(
        "Transkription abgebrochen: Guthaben reicht nicht aus (30 Cent). Aufnahme als .failed-Eintrag gesichert.")));
    EXPECT_EQ(fake.requestCount(QStringLiteral("/api/transcribe/upload-url")), 0);
    EXPECT_EQ(fake.requestCount(QStringLiteral("/api/transcribe/start")), 0);
}

TEST_F(ImportReviewModelTest, WithoutTranscriptionTheFileIsKeptAsAFinishedMeeting)
{
    const QString mp3 = makeMp3(QStringLiteral("Notiz.mp3"), 2);
    auto m = model(mp3);
    // Only the day is chosen in the form. The time of day comes from the manual clock, which does
    // not move during the test, so it can be compared exactly below.
    m->setImportDay(QDate(2026, 3, 2));
    RecordingSetUp chosen;
    chosen.participantNames = {QStringLiteral("Anna Berg")};
    chosen.speakerCount = 1;
    m->startImport(QStringLiteral("Nur Audio"), QStringLiteral("en"), false, chosen);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !titled(QStringLiteral("Nur Audio")).empty(); }));
    const auto r = titled(QStringLiteral("Nur Audio")).front();
    EXPECT_EQ(r->statusRaw(), QStringLiteral("complete"));
    EXPECT_EQ(r->audioURL()->toLocalFile(), mp3);
    EXPECT_EQ(r->language(), QStringLiteral("en"));
    EXPECT_EQ(r->meetingDate().date(), QDate(2026, 3, 2));
    EXPECT_EQ(r->meetingDate().time(), clock.now().time()) << "the picker changes the day only";
    EXPECT_EQ(r->expectedParticipants(), QStringList({QStringLiteral("Anna Berg")}));
    // No window model exists in this test to consume the navigation request, so it can still be
    // read from the state.
    EXPECT_EQ(state->navigateToTranscription(), r);
    // The meeting is stored before its length is known, so the length needs a wait of its own.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return r->duration() > 0; }));
    EXPECT_NEAR(r->duration(), 2, 0.1);
    // Nobody signs in here, so the complete absence of requests can be checked rather than just
    // that of uploads. The empty queue shows that no transcription waits for later either.
    EXPECT_TRUE(fake.requests().isEmpty()) << "nothing is sent";
    EXPECT_TRUE(state->pipeline().transcriptions().waiting().isEmpty());
}

// Where the container only guesses its length or states none, the form shows
// and prices what decodes, and the meeting keeps that length.
TEST_F(ImportReviewModelTest, TheFormShowsTheLengthThatDecodes)
{
    QFile whole(makeMp3(QStringLiteral("Vortrag.mp3"), 25));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    // Five and a half seconds of sound behind a header that promises 25; a FLAC written as a stream.
    const QString part = TestEnvironment::writeFile(QStringLiteral("Imports/Vortrag-Teil.mp3"), whole.read(whole.size() * 2 / 9));
    const QString flac = AudioTestUtil::makeStreamedFlac(QDir(TestEnvironment::home()).filePath(QStringLiteral("Imports/Strom.flac")), 5);
    for (const QString& file : {part, flac}) {
        auto m = model(file);
        m->appear();
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return m->audioDuration() > 0; }, 30000)) << file.toStdString();
        EXPECT_NEAR(m->audioDuration(), file == part ? 5.55 : 5.0, 0.3) << file.toStdString();
        // The clock text cuts fractions off, so 5.55 s reads 0:05 and not 0:06.
        EXPECT_TRUE(m->fileDetailLine().endsWith(QStringLiteral(" · 0:05"))) << m->fileDetailLine().toStdString();
    }

    auto m = model(part);
    m->startImport(QStringLiteral("Teil"), QStringLiteral("de"), false);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        const auto found = titled(QStringLiteral("Teil"));
        return !found.empty() && found.front()->duration() > 0;
    }, 30000));
    EXPECT_NEAR(titled(QStringLiteral("Teil")).front()->duration(), 5.55, 0.3);
}

// A minute of Opus is a minute: its container states the pre-skip (the
// samples the decoder drops) in its length, which no one hears and no price
// counts ("(2 min)" for 60.0065 s before).
TEST_F(ImportReviewModelTest, OpusIsPricedWithoutItsPreSkip)
{
    for (const char* name : {"Imports/Notiz.opus", "Imports/Sprachnachricht.ogg"}) {
        SCOPED_TRACE(name);
        const QString file = AudioTestUtil::makeAudio(QDir(TestEnvironment::home()).filePath(QString::fromUtf8(name)),
            QStringLiteral("sine=frequency=440:duration=60"), {"-c:a", "libopus"});
        auto m = model(file);
        m->appear();
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return m->audioDuration() > 0; }, 30000));
        // The tolerance must stay below the 0.0065 s of pre-skip, or the uncorrected length would
        // pass. Those few milliseconds matter because minutes are rounded up: 60.0065 s would be
        // charged as 2 minutes.
        EXPECT_NEAR(m->audioDuration(), 60.0, 0.002);
        EXPECT_TRUE(m->costLine().endsWith(QStringLiteral("(1 min)"))) << m->costLine().toStdString();
    }
}

// A WAV past 4 GiB as streaming writers leave it: both size fields say
// 0xFFFFFFFF. Its length, its price and what the credit is judged against
// count every byte, not the first 4 GiB (6:45:47, 406 min).
TEST_F(ImportReviewModelTest, AWavPastFourGibibytesIsPricedWhole)
{
    fake.setBalanceCents(2000);
    signIn();
    QDir(TestEnvironment::home()).mkpath(QStringLiteral("Imports"));
    const QString wav = sparseFile(QStringLiteral("Imports/Klausur.wav"), 20'000'000'000LL);
    {
        // ReadWrite keeps the 20 GB length, whereas WriteOnly alone would truncate the file. The
        // header overwrites the first bytes, and the zeros behind it are the silent sound data.
        QFile f(wav);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray header = WavWriter::header(2, 44100, 0xFFFFFFFFu);
        // Bytes 4 to 7 of a WAV file hold the RIFF size. The data size gets its 0xFFFFFFFF through
        // the argument above, so this line completes the pair.
        header.replace(4, 4, QByteArray(4, '\xff'));
        ASSERT_EQ(f.write(header), header.size());
    }
    auto m = model(wav);
    m->appear();
    // Length and balance arrive independently. The hint needs both, so the wait covers both.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return m->audioDuration() > 0 && CloudAuthService::shared().balanceCents() == 2000; }));
    // Stereo at 44100 Hz with 2 bytes per sample is 176400 bytes a second, and the header takes 44
    // bytes. That gives 113378.68 s, which is 31:29:38, 1890 minutes when rounded up, and
    // 113378.68 / 3600 = 31.49 EUR.
    EXPECT_NEAR(m->audioDuration(), (20'000'000'000.0 - 44) / 176400, 1e-3);
    EXPECT_EQ(m->fileDetailLine(), QStringLiteral("20,00 GB · 31:29:38"));
    EXPECT_EQ(m->costLine(), QStringLiteral("Geschätzte Kosten: ~31,49 EUR (1890 min)"));
    // 20 EUR buy 1200 minutes: too little for this recording.
    ASSERT_TRUE(m->balanceHint());
    EXPECT_TRUE(m->balanceHint()->warning) << m->balanceHint()->text.toStdString();
}
