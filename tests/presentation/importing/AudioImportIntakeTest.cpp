#include "presentation/importing/AudioImportIntake.h"
#include "presentation/importing/LibraryImportIntake.h"

#include "app/AppState.h"
#include "app/ErrorNotice.h"
#include "platform/PartialFiles.h"
#include "platform/Paths.h"
#include "platform/WorkPool.h"
#include "presentation/MainWindowViewModel.h"
#include "services/audio/AudioFileKinds.h"
#include "support/AudioTestUtil.h"
#include "support/FifoTrap.h"
#include "support/FullDisk.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"
#include "support/Unprivileged.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QSet>
#include <QUrl>

#include <gtest/gtest.h>

using namespace AudioTestUtil;

namespace {
struct Rig {
    ManualClock clock;
    ManualClock::Scope scope {clock};
    AppState state {std::make_unique<IdleRecorder>()};
    MainWindowViewModel window {state};
    AudioImportIntake intake {state, window};
    QStringList offered;

    Rig()
    {
        QObject::connect(&intake, &AudioImportIntake::importSheetChanged, &intake, [this] {
            if (intake.isImportSheetPresented() && (offered.isEmpty() || offered.last() != *intake.importFileURL()))
                offered << *intake.importFileURL();
        });
    }
    // Lets queued offers, ffmpeg and copies finish.
    void settle(int ms = 300)
    {
        TestEnvironment::waitUntil([] { return false; }, ms);
    }
    // A wait that runs out says what the import still waited for.
    ::testing::AssertionResult waitOffered(int count)
    {
        if (TestEnvironment::waitUntil([&] { return offered.size() >= count; }, 20000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << offered.size() << " of " << count << " offered within 20 s: "
                                             << AudioTestUtil::stillWaiting().toStdString();
    }
    // A failed import is reported by the error banner, not by a passing toast.
    ::testing::AssertionResult waitFailure()
    {
        if (TestEnvironment::waitUntil([&] { return state.errorNotice().has_value(); }, 20000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no failure said within 20 s: " << AudioTestUtil::stillWaiting().toStdString();
    }
    void closeForm() { intake.setShowImportSheet(false); }
};

QMimeData* filesDrop(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << (p.contains(QLatin1String("://")) ? QUrl(p) : QUrl::fromLocalFile(p));
    data->setUrls(urls);
    return data;
}

QMimeData* dataDrop(const QByteArray& bytes, const QString& type, const std::optional<QString>& name)
{
    auto* data = new QMimeData;
    data->setData(type, bytes);
    if (name)
        data->setData(QString::fromLatin1(AudioImportIntake::suggestedFileNameFormat), name->toUtf8());
    return data;
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList dropFolderEntries()
{
    return QDir(AudioImportIntake::dropFolder()).entryList(QDir::Files, QDir::Name);
}

// A copy of ours made to stand for a file: in a folder of its own in the
// temporary folder, under the name given.
void expectOwnCopy(const QString& path, const QString& name)
{
    EXPECT_EQ(QFileInfo(path).fileName(), name) << path.toStdString();
    EXPECT_EQ(QFileInfo(QFileInfo(path).absolutePath()).absolutePath(), Paths::tempDir()) << path.toStdString();
    EXPECT_TRUE(PartialFiles::shared().names(path)) << path.toStdString();
}

QStringList ownCopyFolders()
{
    return QDir(Paths::tempDir()).entryList({QStringLiteral(".work-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}
}

TEST(AudioImportIntakeTest, ExtensionRules)
{
    struct Case { const char* path; bool droppable; bool converted; };
    const Case cases[] = {
        {"/a/talk.mp3", true, false},
        {"/a/talk.M4A", true, false},
        {"/a/talk.flac", true, false},
        {"/a/talk.qta", true, true},
        {"/a/talk.QTA", true, true},
        {"/a/talk.opus", true, true},
        {"/a/Bildschirm.mkv", true, true},
        {"/a/Telefon.MP4", true, true},
        {"/a/talk.wma", true, true},
        {"/a/talk.webm", true, true},
        {"/a/notes.txt", false, true},
        {"/a/noextension", false, true},
        {"/a/archive.mp3.zip", false, true},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(AudioImportIntake::isDroppableAudio(path), c.droppable) << c.path;
        EXPECT_EQ(AudioImportIntake::needsConversion(path), c.converted) << c.path;
    }
    // The drop takes what the pickers take.
    EXPECT_EQ(AudioFileKinds::droppable(), AudioFileKinds::extensions());
}

TEST(AudioImportIntakeTest, DropNamesStayOnePlainFileInTheDropFolder)
{
    struct Case { const char* suggested; const char* type; const char* name; };
    const Case cases[] = {
        {"Anruf.wav", "audio/wav", "Anruf.wav"},
        {"  Anruf.wav  ", "audio/wav", "Anruf.wav"},
        {"", "audio/wav", "Audio.wav"},
        {".", "audio/mpeg", "Audio.mp3"},
        {"..", "audio/mpeg", "Audio.mp3"},
        {"...", "audio/mpeg", "Audio.mp3"},
        {"../../.config/autostart.wav", "audio/wav", "autostart.wav"},
        {"C:\\Users\\x\\Memo.m4a", "audio/mp4", "Memo.m4a"},
        {"folder/", "audio/wav", "Audio.wav"},
        {".hidden.wav", "audio/wav", "hidden.wav"},
        {"a\nb\t.wav", "audio/wav", "ab.wav"},
        {"", "audio/x-nothing-known", "Audio"},
        // A name that does not say audio gets its type's extension, so the check by name takes it.
        {"Anruf", "audio/wav", "Anruf.wav"},
        {"Anruf.txt", "audio/mpeg", "Anruf.txt.mp3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AudioImportIntake::sanitizedDropName(QString::fromUtf8(c.suggested), QString::fromUtf8(c.type)),
            QString::fromUtf8(c.name))
            << c.suggested;
    const QString longName = QString(300, QLatin1Char('x')) + QStringLiteral(".wav");
    const QString cut = AudioImportIntake::sanitizedDropName(longName, QStringLiteral("audio/wav"));
    EXPECT_LE(cut.toUtf8().size(), 240);
    EXPECT_TRUE(cut.endsWith(QStringLiteral(".wav")));
    EXPECT_TRUE(AudioImportIntake::dropFolder().startsWith(Paths::tempDir()));
}

TEST(AudioImportIntakeTest, DroppedFiles)
{
    const QString mp3 = makeAudio(home(QStringLiteral("drop/Kickoff.mp3")), QStringLiteral("sine=duration=1"));
    const QString qta = makeAudio(home(QStringLiteral("drop/Workshop.QTA")), QStringLiteral("sine=duration=1"), {"-f", "wav"});
    const QString text = TestEnvironment::writeFile(QStringLiteral("drop/notes.txt"), "Notizen");
    const QString opus = TestEnvironment::writeFile(QStringLiteral("drop/clip.opus"), "x");
    {
        // A standard file goes to the form as it is, without a copy.
        Rig r;
        std::unique_ptr<QMimeData> d(filesDrop({mp3, qta, text}));
        r.intake.handleDrop(*d);
        ASSERT_TRUE(r.waitOffered(1));
        r.settle();
        EXPECT_EQ(r.offered, QStringList {mp3});
        EXPECT_TRUE(dropFolderEntries().isEmpty());
    }
    {
        // The one dropped extension that is converted first.
        Rig r;
        std::unique_ptr<QMimeData> d(filesDrop({qta}));
        r.intake.handleDrop(*d);
        ASSERT_TRUE(r.waitOffered(1));
        // Its sound, PCM, copied as it is into a WAVE file.
        expectOwnCopy(r.offered.front(), QStringLiteral("Workshop.wav"));
        EXPECT_EQ(r.intake.importSourceURL(), qta);
        EXPECT_NEAR(durationOf(r.offered.front()), 1.0, 0.1);
        EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Converted Workshop.QTA → Workshop.wav")));
    }
    // A first file that is no audio (even with audio behind it), or one
    // under an audio name that holds none, is refused in words, never
    // ignored; an address that is no file is nothing taken.
    const struct {
        QStringList drop;
        QString said;
    } refused[] = {
        {{text, mp3}, QStringLiteral("„notes.txt“ kann nicht importiert werden. Die Datei ist keine Audio-Datei.")},
        {{opus}, QStringLiteral("Import fehlgeschlagen")},
        {{QStringLiteral("https://example.com/talk.mp3")}, QString()},
    };
    for (const auto& c : refused) {
        Rig r;
        std::unique_ptr<QMimeData> d(filesDrop(c.drop));
        r.intake.handleDrop(*d);
        if (!c.said.isEmpty())
            ASSERT_TRUE(r.waitFailure()) << c.drop.join(QLatin1Char(' ')).toStdString();
        r.settle();
        EXPECT_TRUE(r.offered.isEmpty()) << c.drop.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(r.state.errorNotice().has_value(), !c.said.isEmpty());
        if (r.state.errorNotice())
            EXPECT_TRUE(r.state.errorNotice()->text.startsWith(c.said)) << r.state.errorNotice()->text.toStdString();
        EXPECT_FALSE(r.state.flashToastMessage().has_value());
    }
}

// The drop, the picker and the library's import take the same kinds and
// make the same copy: a screen recording (".mkv"), an Opus note, an MKA, a
// WMA and a WebM dropped on the window come to the form as the picker brings
// them, and a WMA the library takes comes as a copy the player has a decoder
// for, never as the WMA it would show as "0:00 / 0:00".
TEST(AudioImportIntakeTest, EveryDoorTakesTheSameKindsAndMakesACopyThatPlays)
{
    const QString both = QStringLiteral("testsrc=size=64x48:rate=5:duration=2[out0];sine=duration=2[out1]");
    const QString files[] = {
        makeAudio(home(QStringLiteral("Türen/Bildschirm.mkv")), both, {"-map", "0:0", "-map", "0:1", "-c:v", "mpeg4", "-c:a", "aac"}),
        makeAudio(home(QStringLiteral("Türen/Notiz.opus")), QStringLiteral("sine=duration=2"), {"-c:a", "libopus"}),
        makeAudio(home(QStringLiteral("Türen/Interview.mka")), QStringLiteral("sine=duration=2"), {"-c:a", "libvorbis"}),
        makeAudio(home(QStringLiteral("Türen/Alt.wma")), QStringLiteral("sine=duration=2"), {"-c:a", "wmav2"}),
        makeAudio(home(QStringLiteral("Türen/Clip.webm")), QStringLiteral("sine=duration=2"), {"-c:a", "libopus"}),
    };
    const QStringList playerCodecs {QStringLiteral("aac"), QStringLiteral("mp3"), QStringLiteral("opus"), QStringLiteral("vorbis"),
        QStringLiteral("flac"), QStringLiteral("pcm_s16le")};
    Rig r;
    LibraryImportIntake library(r.state);
    int offers = 0;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        std::unique_ptr<QMimeData> d(filesDrop({file}));
        r.intake.handleDrop(*d);
        ASSERT_TRUE(r.waitOffered(++offers)) << "dropped and ignored";
        const QString dropped = r.offered.back();
        EXPECT_EQ(streamTypes(dropped), QStringLiteral("audio"));
        EXPECT_TRUE(playerCodecs.contains(probe(dropped, QStringLiteral("stream=codec_name"), QStringLiteral("a:0")).trimmed()));
        r.closeForm();

        library.choose(file);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return library.isImportSheetPresented(); }, 60000));
        const QString taken = *library.selectedFileURL();
        EXPECT_EQ(streamTypes(taken), QStringLiteral("audio"));
        EXPECT_TRUE(playerCodecs.contains(probe(taken, QStringLiteral("stream=codec_name"), QStringLiteral("a:0")).trimmed()))
            << probe(taken, QStringLiteral("stream=codec_name"), QStringLiteral("a:0")).toStdString();
        library.setShowImportSheet(false);
    }
}

TEST(AudioImportIntakeTest, AFailingConversionOfADropShowsNoForm)
{
    Rig r;
    const QString broken = TestEnvironment::writeFile(QStringLiteral("drop/Kaputt.qta"), "keine Audiodaten");
    std::unique_ptr<QMimeData> d(filesDrop({broken}));
    r.intake.handleDrop(*d);
    ASSERT_TRUE(r.waitFailure());
    EXPECT_EQ(r.state.errorNotice()->text, QStringLiteral("Import fehlgeschlagen"));
    EXPECT_FALSE(r.state.flashToastMessage().has_value());
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Drop-Konvertierung fehlgeschlagen: ")));
    EXPECT_TRUE(r.offered.isEmpty());
    EXPECT_EQ(ownCopyFolders(), QStringList());
}

TEST(AudioImportIntakeTest, DroppedDataIsCopiedUnderAFreeName)
{
    Rig r;
    const QByteArray first = contents(makeAudio(home(QStringLiteral("data/first.wav")), QStringLiteral("sine=duration=1")));
    std::unique_ptr<QMimeData> d(dataDrop(first, QStringLiteral("audio/wav"), QStringLiteral("Anruf.wav")));
    r.intake.handleDrop(*d);
    ASSERT_TRUE(r.waitOffered(1));
    EXPECT_EQ(r.offered.front(), AudioImportIntake::dropFolder() + QStringLiteral("/Anruf.wav"));
    EXPECT_EQ(contents(r.offered.front()), first);

    // The same name again: the first copy is a meeting's audio by now (the
    // form that imported it kept it).
    PartialFiles::shared().keep(r.offered.front());
    r.closeForm();
    const QByteArray second = contents(makeAudio(home(QStringLiteral("data/second.wav")), QStringLiteral("sine=duration=0.5")));
    d.reset(dataDrop(second, QStringLiteral("audio/wav"), QStringLiteral("Anruf.wav")));
    r.intake.handleDrop(*d);
    ASSERT_TRUE(r.waitOffered(2));
    EXPECT_EQ(r.offered.back(), AudioImportIntake::dropFolder() + QStringLiteral("/Anruf (2).wav"));
    EXPECT_EQ(contents(r.offered.back()), second);
    EXPECT_EQ(contents(r.offered.front()), first);

    // A name that would be the folder itself: a file of its own, nothing removed.
    PartialFiles::shared().keep(r.offered.back());
    r.closeForm();
    const QByteArray third = contents(makeAudio(home(QStringLiteral("data/third.mp3")), QStringLiteral("sine=duration=0.5")));
    d.reset(dataDrop(third, QStringLiteral("audio/mpeg"), QStringLiteral("..")));
    r.intake.handleDrop(*d);
    ASSERT_TRUE(r.waitOffered(3));
    EXPECT_EQ(r.offered.back(), AudioImportIntake::dropFolder() + QStringLiteral("/Audio.mp3"));
    EXPECT_EQ(dropFolderEntries(),
        (QStringList {QStringLiteral("Anruf (2).wav"), QStringLiteral("Anruf.wav"), QStringLiteral("Audio.mp3")}));
    EXPECT_TRUE(QFileInfo(AudioImportIntake::dropFolder()).isDir());
}

TEST(AudioImportIntakeTest, AFailedCopyIsReportedNotOffered)
{
    Rig r;
    // The drop folder's place is taken by a file, so the folder cannot exist.
    QDir(AudioImportIntake::dropFolder()).removeRecursively();
    QFile blocker(AudioImportIntake::dropFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    std::unique_ptr<QMimeData> d(dataDrop("RIFF", QStringLiteral("audio/wav"), QStringLiteral("Anruf.wav")));
    r.intake.handleDrop(*d);
    ASSERT_TRUE(r.waitFailure());
    EXPECT_EQ(r.state.errorNotice()->text, QStringLiteral("Import fehlgeschlagen"));
    EXPECT_FALSE(r.state.flashToastMessage().has_value());
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Drop-Kopie fehlgeschlagen (Anruf.wav): ")));
    r.settle();
    EXPECT_TRUE(r.offered.isEmpty());
    QFile::remove(AudioImportIntake::dropFolder());
}

TEST(AudioImportIntakeTest, PickedFiles)
{
    Rig r;
    const QString wav = makeAudio(home(QStringLiteral("pick/Interview.wav")), QStringLiteral("sine=duration=1"));
    r.intake.importPickedFile(wav);
    ASSERT_TRUE(r.waitOffered(1));
    EXPECT_EQ(r.intake.importFileURL(), wav);
    r.closeForm();
    EXPECT_EQ(r.intake.importFileURL(), std::nullopt);

    const QString qta = makeAudio(home(QStringLiteral("pick/Interview.qta")), QStringLiteral("sine=duration=1"), {"-f", "wav"});
    r.intake.importPickedFile(qta);
    ASSERT_TRUE(r.waitOffered(2));
    // Its sound copied as it is, in a container that holds it.
    expectOwnCopy(r.offered.back(), QStringLiteral("Interview.wav"));

    r.closeForm();
    r.intake.importPickedFile(TestEnvironment::writeFile(QStringLiteral("pick/Kaputt.qta"), "nichts"));
    ASSERT_TRUE(r.waitFailure());
    EXPECT_EQ(r.state.errorNotice()->text, QStringLiteral("Import fehlgeschlagen"));
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Picker-Konvertierung fehlgeschlagen: ")));
    EXPECT_EQ(r.offered.size(), 2);

    // A name typed into the picker that is no audio kind: refused by its name, nothing converted.
    r.state.setErrorNotice(std::nullopt);
    const QString odd = makeAudio(home(QStringLiteral("pick/Interview.docx")), QStringLiteral("sine=duration=1"), {"-f", "mp3"});
    r.intake.importPickedFile(odd);
    ASSERT_TRUE(r.state.errorNotice().has_value());
    EXPECT_EQ(r.state.errorNotice()->text, QStringLiteral("„Interview.docx“ kann nicht importiert werden. Die Datei ist keine Audio-Datei."));
    r.settle();
    EXPECT_FALSE(TestEnvironment::readLog().contains(QStringLiteral("Converted Interview.docx")));
    EXPECT_EQ(r.offered.size(), 2);

    // A request without a file shows nothing.
    r.intake.setShowImportSheet(true);
    EXPECT_FALSE(r.intake.isImportSheetPresented());
}

// A refused import's notice stays until the user starts the next import,
// by any road, and goes then: left up, it stood over the next import's form
// as if that one had failed. A notice of anything else is no import's to
// take away.
TEST(AudioImportIntakeTest, ARefusalGoesWhenTheNextImportStarts)
{
    Rig r;
    LibraryImportIntake library(r.state);
    const QString wav = makeAudio(home(QStringLiteral("refused/Gut.wav")), QStringLiteral("sine=duration=1"));
    const QString odd = TestEnvironment::writeFile(QStringLiteral("refused/Notizen.docx"), "Notizen");
    struct Road {
        const char* name;
        std::function<void()> start;
        std::function<bool()> offered;
        std::function<void()> close;
    };
    const auto intakeOffered = [&] { return r.intake.isImportSheetPresented(); };
    const auto closeIntake = [&] { r.closeForm(); };
    const Road roads[] = {
        {"picked", [&] { r.intake.importPickedFile(wav); }, intakeOffered, closeIntake},
        {"dropped", [&] {
             std::unique_ptr<QMimeData> d(filesDrop({wav}));
             r.intake.handleDrop(*d);
         }, intakeOffered, closeIntake},
        {"a voice memo", [&] { r.state.setSelectedVoiceMemoURLs({wav}); }, intakeOffered, closeIntake},
        {"the library", [&] { library.choose(wav); }, [&] { return library.isImportSheetPresented(); },
            [&] { library.setShowImportSheet(false); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        r.intake.importPickedFile(odd);
        ASSERT_TRUE(r.state.errorNotice().has_value());
        road.start();
        EXPECT_FALSE(r.state.errorNotice().has_value());
        ASSERT_TRUE(TestEnvironment::waitUntil(road.offered, 20000)) << AudioTestUtil::stillWaiting().toStdString();
        road.close();
    }

    ErrorNotice other;
    other.text = QStringLiteral("Die Anmeldung ist abgelaufen.");
    r.state.setErrorNotice(other);
    r.intake.importPickedFile(wav);
    ASSERT_TRUE(TestEnvironment::waitUntil(intakeOffered, 20000)) << AudioTestUtil::stillWaiting().toStdString();
    ASSERT_TRUE(r.state.errorNotice().has_value());
    EXPECT_EQ(r.state.errorNotice()->text, other.text);
}

// The roads that convert first look at the file before ffmpeg does: a FIFO
// would hold ffmpeg (and the quit) for good, and "Import fehlgeschlagen"
// alone says nothing of a file that cannot be read.
TEST(AudioImportIntakeTest, TheRoadsThatConvertFirstRefuseAtTheDoorInWords)
{
    Rig r;
    FifoTrap trap;
    const QString pipe = home(QStringLiteral("door/Pipe.opus"));
    ASSERT_TRUE(trap.make(pipe));
    const QString dropped = home(QStringLiteral("door/Pipe.qta"));
    ASSERT_TRUE(trap.make(dropped));
    // Its bytes do not matter: nothing may read them.
    const QString locked = TestEnvironment::writeFile(QStringLiteral("door/Gesperrt.opus"), "OggS");
    ASSERT_TRUE(QFile::setPermissions(locked, {}));

    r.intake.importPickedFile(pipe);
    ASSERT_TRUE(r.state.errorNotice().has_value());
    EXPECT_EQ(r.state.errorNotice()->text,
        QStringLiteral("„Pipe.opus“ kann nicht importiert werden. Das ist keine gewöhnliche Datei, sondern ein Ordner, eine Pipe, ein Socket oder ein Gerät."));
    r.state.setErrorNotice(std::nullopt);
    std::unique_ptr<QMimeData> d(filesDrop({dropped}));
    r.intake.handleDrop(*d);
    ASSERT_TRUE(r.state.errorNotice().has_value());
    EXPECT_TRUE(r.state.errorNotice()->text.startsWith(QStringLiteral("„Pipe.qta“ kann nicht importiert werden. Das ist keine gewöhnliche Datei")));
    r.state.setErrorNotice(std::nullopt);
    {
        const Unprivileged asUser;
        r.intake.importPickedFile(locked);
    }
    ASSERT_TRUE(r.state.errorNotice().has_value());
    EXPECT_EQ(r.state.errorNotice()->text, QStringLiteral("„Gesperrt.opus“ kann nicht importiert werden. Die Datei kann nicht gelesen werden."));
    r.settle();
    EXPECT_FALSE(TestEnvironment::readLog().contains(QStringLiteral("Konvertierung fehlgeschlagen")));
    EXPECT_TRUE(r.offered.isEmpty());
    EXPECT_FALSE(trap.fired()) << "ffmpeg was started on a FIFO";
}

TEST(AudioImportIntakeTest, VoiceMemosOneAfterAnotherSkippingAFailure)
{
    Rig r;
    const QString first = makeAudio(home(QStringLiteral("memos/Memo 1.m4a")), QStringLiteral("sine=duration=1"));
    const QString broken = TestEnvironment::writeFile(QStringLiteral("memos/Memo 2.qta"), "keine Audiodaten");
    const QString text = TestEnvironment::writeFile(QStringLiteral("memos/Memo 2b.m4a"), "kein Ton");
    const QString third = makeAudio(home(QStringLiteral("memos/Memo 3.qta")), QStringLiteral("sine=duration=1"), {"-f", "wav"});
    r.state.setSelectedVoiceMemoURLs({first, broken, text, third});
    EXPECT_TRUE(r.state.selectedVoiceMemoURLs().isEmpty());
    ASSERT_TRUE(r.waitOffered(1));
    EXPECT_EQ(r.offered, QStringList {first});

    // The next one waits for the form to close, and then a moment longer.
    r.closeForm();
    r.clock.advance(AudioImportIntake::nextVoiceMemoDelayMs - 1);
    r.settle(200);
    EXPECT_EQ(r.offered.size(), 1);
    r.clock.advance(1);
    // The second fails, the next is no audio, and the last follows at once, without the pause.
    ASSERT_TRUE(r.waitOffered(2));
    EXPECT_EQ(r.state.lastError(), QStringLiteral("Konvertierung fehlgeschlagen: Memo 2.qta"));
    ASSERT_TRUE(r.state.errorNotice());
    EXPECT_EQ(r.state.errorNotice()->text,
        QStringLiteral("„Memo 2b.m4a“ kann nicht importiert werden. Die Datei enthält keine Tonspur."));
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Voice-Memo-Konvertierung fehlgeschlagen (Memo 2.qta): ")));
    expectOwnCopy(r.offered.back(), QStringLiteral("Memo 3.wav"));

    r.closeForm();
    r.clock.advance(1000);
    r.settle();
    EXPECT_EQ(r.offered.size(), 2);
    EXPECT_FALSE(r.intake.isImportSheetPresented());
}

TEST(AudioImportIntakeTest, ANewVoiceMemoChoiceReplacesWhatWaits)
{
    Rig r;
    const QString a = makeAudio(home(QStringLiteral("memos/A.m4a")), QStringLiteral("sine=duration=1"));
    const QString b = makeAudio(home(QStringLiteral("memos/B.m4a")), QStringLiteral("sine=duration=1"));
    const QString c = makeAudio(home(QStringLiteral("memos/C.m4a")), QStringLiteral("sine=duration=1"));
    r.state.setSelectedVoiceMemoURLs({a, b});
    r.state.setSelectedVoiceMemoURLs({c});
    ASSERT_TRUE(r.waitOffered(1));
    // The first choice's file, still being checked, never comes back after the new one.
    r.settle();
    EXPECT_EQ(r.offered.back(), c);
    const qsizetype shown = r.offered.size();
    r.closeForm();
    r.clock.advance(1000);
    r.settle();
    EXPECT_EQ(r.offered.size(), shown);

    // A form opened by a drop moves a waiting queue on as well.
    r.state.setSelectedVoiceMemoURLs({a, b});
    ASSERT_TRUE(r.waitOffered(shown + 1));
    std::unique_ptr<QMimeData> d(filesDrop({c}));
    r.intake.handleDrop(*d);
    ASSERT_TRUE(r.waitOffered(shown + 2));
    r.closeForm();
    r.clock.advance(AudioImportIntake::nextVoiceMemoDelayMs);
    ASSERT_TRUE(r.waitOffered(shown + 3));
    EXPECT_EQ(r.offered.back(), b);
}

// The first 2 KB of a 25 s MP3 promise 25 s and play a quarter of a second; a
// FLAC written as a stream states no length and plays five. Every road into
// the form judges them by what decodes.
TEST(AudioImportIntakeTest, EveryRoadJudgesTheSoundByWhatDecodes)
{
    Rig r;
    const QByteArray whole = contents(makeAudio(home(QStringLiteral("src/Vortrag.mp3")), QStringLiteral("sine=duration=25"), {"-b:a", "64k"}));
    const auto cutAt = [&](const QString& rel) { return TestEnvironment::writeFile(rel, whole.left(2048)); };
    const QString refused = QStringLiteral("„Anfang.mp3“ kann nicht importiert werden. Die Datei enthält (fast) keinen abspielbaren Ton.");
    const auto expectRefused = [&](int offeredBefore) {
        ASSERT_TRUE(r.waitFailure());
        EXPECT_EQ(r.state.errorNotice()->text, refused);
        r.settle();
        EXPECT_EQ(r.offered.size(), offeredBefore);
        r.state.setErrorNotice(std::nullopt);
    };

    r.intake.importPickedFile(cutAt(QStringLiteral("pick/Anfang.mp3")));
    expectRefused(0);
    const QString pickedFlac = makeStreamedFlac(home(QStringLiteral("pick/Strom.flac")), 5);
    r.intake.importPickedFile(pickedFlac);
    ASSERT_TRUE(r.waitOffered(1));
    EXPECT_EQ(r.offered.back(), pickedFlac);
    r.closeForm();

    std::unique_ptr<QMimeData> d(filesDrop({cutAt(QStringLiteral("drop/Anfang.mp3"))}));
    r.intake.handleDrop(*d);
    expectRefused(1);
    const QString droppedFlac = makeStreamedFlac(home(QStringLiteral("drop/Strom.flac")), 5);
    d.reset(filesDrop({droppedFlac}));
    r.intake.handleDrop(*d);
    ASSERT_TRUE(r.waitOffered(2));
    EXPECT_EQ(r.offered.back(), droppedFlac);
    r.closeForm();

    // The Voice Memos: the cut one is skipped by name, the next follows.
    const QString memoFlac = makeStreamedFlac(home(QStringLiteral("memos/Strom.flac")), 5);
    r.state.setSelectedVoiceMemoURLs({cutAt(QStringLiteral("memos/Anfang.mp3")), memoFlac});
    ASSERT_TRUE(r.waitOffered(3));
    EXPECT_EQ(r.offered.back(), memoFlac);
    ASSERT_TRUE(r.state.errorNotice());
    EXPECT_EQ(r.state.errorNotice()->text, refused);
}

// A conversion that a full disk cut short is no file to import: the form does
// not open, and the banner names the full disk.
TEST(AudioImportIntakeTest, AConversionCutByAFullDiskIsNamedAndNotOffered)
{
    if (!FullDisk::runsHere())
        return;
    Rig r;
    const QString qta = makeAudio(home(QStringLiteral("pick/Interview.qta")), QStringLiteral("sine=duration=14"), {"-f", "wav"});
    const QByteArray before = contents(qta);
    FullDisk disk(Paths::tempDir());
    disk.setFreeBytes(40960);
    r.intake.importPickedFile(qta);
    ASSERT_TRUE(r.waitFailure());
    EXPECT_EQ(r.state.errorNotice()->text, QStringLiteral("Import fehlgeschlagen: Auf dem Datenträger ist kein Platz mehr frei."));
    r.settle();
    EXPECT_TRUE(r.offered.isEmpty());
    EXPECT_EQ(ownCopyFolders(), QStringList());
    EXPECT_EQ(contents(qta), before);
}

// A copy the intake made (dropped data, a conversion) goes when no form
// imports it: the form cancelled, the copy refused, a newer file in its
// place. An imported copy and a file the user picked stay.
TEST(AudioImportIntakeTest, ACopyNoFormImportsGoesAndAnImportedOneStays)
{
    Rig r;
    const QByteArray sound = contents(makeAudio(home(QStringLiteral("data/sound.wav")), QStringLiteral("sine=duration=1")));
    std::unique_ptr<QMimeData> d(dataDrop(sound, QStringLiteral("audio/wav"), QStringLiteral("Diktat.wav")));
    r.intake.handleDrop(*d);
    ASSERT_TRUE(r.waitOffered(1));
    EXPECT_EQ(dropFolderEntries(), QStringList {QStringLiteral("Diktat.wav")});
    r.closeForm();
    EXPECT_TRUE(dropFolderEntries().isEmpty()) << "the cancelled form's copy goes";

    // A drop that arrives empty is refused and leaves no empty file.
    d.reset(dataDrop(QByteArray(), QStringLiteral("audio/wav"), QStringLiteral("Leer.wav")));
    r.intake.handleDrop(*d);
    ASSERT_TRUE(r.waitFailure());
    EXPECT_TRUE(TestEnvironment::waitUntil([] { return dropFolderEntries().isEmpty(); }, 5000)) << dropFolderEntries().join(QStringLiteral(", ")).toStdString();

    // A converted copy goes with its form; one the form imported stays.
    const QString qta = makeAudio(home(QStringLiteral("pick/Gespräch.qta")), QStringLiteral("sine=duration=1"), {"-f", "wav"});
    const auto presented = [&] {
        return TestEnvironment::waitUntil([&] { return r.intake.isImportSheetPresented(); }, 60000);
    };
    r.intake.importPickedFile(qta);
    ASSERT_TRUE(presented());
    const QString converted = *r.intake.importFileURL();
    r.closeForm();
    EXPECT_FALSE(QFile::exists(converted));
    r.intake.importPickedFile(qta);
    ASSERT_TRUE(presented());
    const QString imported = *r.intake.importFileURL();
    PartialFiles::shared().keep(imported);
    r.closeForm();
    EXPECT_TRUE(QFile::exists(imported));

    // The user's own file is never the intake's to remove.
    const QString wav = makeAudio(home(QStringLiteral("pick/Eigen.wav")), QStringLiteral("sine=duration=1"));
    r.intake.importPickedFile(wav);
    ASSERT_TRUE(presented());
    r.closeForm();
    EXPECT_TRUE(QFile::exists(wav));
    EXPECT_TRUE(QFile::exists(qta));
}

// A file of several chains reaches no form as it is, whichever road brings
// it: each offers a single-stream copy, and a copy no form imports goes.
TEST(AudioImportIntakeTest, EveryRoadOffersAFileOfSeveralChainsAsOneSoundStream)
{
    Rig r;
    LibraryImportIntake library(r.state);
    const QString chained = makeChainedOgg(home(QStringLiteral("src/Kette.ogg")));
    const QByteArray original = contents(chained);
    const auto expectCopy = [&](const QString& offered) {
        EXPECT_NE(offered, chained);
        EXPECT_EQ(QFileInfo(offered).fileName(), QStringLiteral("Kette.m4a"));
        EXPECT_EQ(streamTypes(offered), QStringLiteral("audio"));
        EXPECT_TRUE(PartialFiles::shared().names(offered));
    };
    std::unique_ptr<QMimeData> drop(filesDrop({chained}));
    r.intake.handleDrop(*drop);
    ASSERT_TRUE(r.waitOffered(1));
    expectCopy(r.offered.back());
    r.closeForm();
    EXPECT_FALSE(QFileInfo::exists(r.offered.back()));

    r.intake.importPickedFile(chained);
    ASSERT_TRUE(r.waitOffered(2));
    expectCopy(r.offered.back());
    r.closeForm();

    r.state.setSelectedVoiceMemoURLs({chained});
    ASSERT_TRUE(r.waitOffered(3));
    expectCopy(r.offered.back());
    r.closeForm();

    // Dropped data: the drop's own copy makes way for the single-stream one.
    drop.reset(dataDrop(original, QStringLiteral("audio/ogg"), QStringLiteral("Kette.ogg")));
    r.intake.handleDrop(*drop);
    ASSERT_TRUE(r.waitOffered(4));
    expectCopy(r.offered.back());
    EXPECT_EQ(dropFolderEntries(), QStringList {});
    r.closeForm();

    library.choose(chained);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return library.isImportSheetPresented(); }, 60000));
    const QString fromLibrary = *library.selectedFileURL();
    expectCopy(fromLibrary);
    library.setShowImportSheet(false);
    EXPECT_FALSE(QFileInfo::exists(fromLibrary));

    EXPECT_EQ(contents(chained), original);
    EXPECT_FALSE(r.state.errorNotice());
}

// A later choice in the library's picker wins, and the check of the earlier
// one ends with it: a long file of many chains is not converted for minutes
// beside the user's work for a form that never shows it.
TEST(AudioImportIntakeTest, ALaterLibraryChoiceEndsTheCopyOfTheEarlierOne)
{
    Rig r;
    LibraryImportIntake library(r.state);
    const QByteArray part = contents(makeChainedOgg(home(QStringLiteral("long/Teil.ogg")), 2, 3));
    const QString longFile = home(QStringLiteral("long/Vierzig Minuten.ogg"));
    {
        QFile out(longFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        for (int i = 0; i < 480; ++i)
            out.write(part);
    }
    const QString shortFile = makeAudio(home(QStringLiteral("long/Kurz.mp3")), QStringLiteral("sine=duration=1"));
    const auto checksRunning = [] {
        return WorkPool::shared().running().filter(QStringLiteral("AudioImportCheck")).size();
    };
    library.choose(longFile);
    library.choose(shortFile);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return library.isImportSheetPresented(); }, 60000));
    EXPECT_EQ(*library.selectedFileURL(), shortFile);
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return checksRunning() == 0; }, 3000))
        << WorkPool::shared().running().join(QLatin1Char(' ')).toStdString();
}

// A single-stream copy cut short by a full disk is named as such, as a
// conversion cut by one is: the user frees space, not mends the file. No
// form opens, and nothing of the copy is left.
TEST(AudioImportIntakeTest, ASingleStreamCopyCutByAFullDiskNamesTheFullDisk)
{
    if (!FullDisk::runsHere())
        return;
    Rig r;
    const QString chained = makeChainedOgg(home(QStringLiteral("pick/Kette.ogg")), 10, 10);
    FullDisk disk(Paths::tempDir());
    disk.setFreeBytes(40960);
    r.intake.importPickedFile(chained);
    ASSERT_TRUE(r.waitFailure());
    EXPECT_NE(r.state.errorNotice()->text.indexOf(QStringLiteral("Auf dem Datenträger ist kein Platz mehr frei")), -1)
        << r.state.errorNotice()->text.toStdString();
    r.settle();
    EXPECT_TRUE(r.offered.isEmpty());
    EXPECT_EQ(QDir(Paths::tempDir()).entryList({QStringLiteral(".work-*")}, QDir::Dirs | QDir::Hidden), QStringList());
}

// A file of another Ogg name (".oga", ".opus") is converted before its check:
// that conversion reads the file as it is and must not stop at its second
// chain of another codec, so the form offers all of its sound.
TEST(AudioImportIntakeTest, AChainedFileConvertedBeforeItsCheckKeepsEveryChain)
{
    Rig r;
    const QByteArray vorbis = contents(makeAudio(home(QStringLiteral("oga/Eins.ogg")), QStringLiteral("sine=f=440:duration=2"),
        {QStringLiteral("-c:a"), QStringLiteral("libvorbis")}));
    const QByteArray opus = contents(makeAudio(home(QStringLiteral("oga/Zwei.opus")), QStringLiteral("sine=f=880:duration=3"),
        {QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-f"), QStringLiteral("ogg")}));
    const QString chained = TestEnvironment::writeFile(QStringLiteral("oga/Kette.oga"), vorbis + opus);
    ASSERT_TRUE(AudioImportIntake::needsConversion(chained));
    r.intake.importPickedFile(chained);
    // The check's copy is its conversion, and the window says so.
    EXPECT_TRUE(r.intake.isConverting());
    ASSERT_TRUE(r.waitOffered(1));
    EXPECT_FALSE(r.intake.isConverting());
    EXPECT_NEAR(durationOf(r.offered.back()), 5.0, 0.2) << r.offered.back().toStdString();
}

// A film's sound is what a meeting needs: a phone's or a screen's video,
// picked or chosen in the library, comes as a copy of its sound alone (the
// form names the user's file); one without sound is refused in words.
TEST(AudioImportIntakeTest, AFilmComesAsACopyOfItsSound)
{
    for (const char* ext : {"mp4", "mov", "webm"}) {
        EXPECT_TRUE(AudioFileKinds::isAudioName(QStringLiteral("/a/Clip.") + QLatin1String(ext))) << ext;
        EXPECT_TRUE(AudioFileKinds::nameFilter().contains(QStringLiteral("*.") + QLatin1String(ext))) << ext;
    }
    Rig r;
    LibraryImportIntake library(r.state);
    const QString both = QStringLiteral("testsrc=size=64x48:rate=5:duration=2[out0];sine=duration=2[out1]");
    const QString mp4 = makeAudio(home(QStringLiteral("Filme/Telefon.mp4")), both, {"-map", "0:0", "-map", "0:1", "-c:v", "libx264", "-c:a", "aac"});
    const QString mov = makeAudio(home(QStringLiteral("Filme/Bildschirm.mov")), both, {"-map", "0:0", "-map", "0:1", "-c:v", "mpeg4", "-c:a", "aac"});
    const QString silent = makeAudio(home(QStringLiteral("Filme/Stumm.mkv")), QStringLiteral("testsrc=size=64x48:rate=5:duration=2"), {"-c:v", "mpeg4"});
    int offers = 0;
    for (const QString& film : {mp4, mov}) {
        SCOPED_TRACE(film.toStdString());
        r.intake.importPickedFile(film);
        ASSERT_TRUE(r.waitOffered(++offers));
        expectOwnCopy(r.offered.back(), QFileInfo(film).completeBaseName() + QStringLiteral(".m4a"));
        EXPECT_EQ(streamTypes(r.offered.back()), QStringLiteral("audio"));
        EXPECT_EQ(r.intake.importSourceURL(), film);
        r.closeForm();

        library.choose(film);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return library.isImportSheetPresented(); }, 60000));
        EXPECT_EQ(streamTypes(*library.selectedFileURL()), QStringLiteral("audio"));
        EXPECT_EQ(library.chosenFileURL(), film);
        library.setShowImportSheet(false);
    }
    r.intake.importPickedFile(silent);
    ASSERT_TRUE(r.waitFailure());
    EXPECT_EQ(r.state.errorNotice()->text, QStringLiteral("„Stumm.mkv“ kann nicht importiert werden. Die Datei enthält keine Tonspur."));
    r.settle();
    EXPECT_EQ(r.offered.size(), offers);
    EXPECT_EQ(ownCopyFolders(), QStringList());
}

// A file the converter copies before its check (an MKA, a WMA, a voice memo)
// or a film keeps every voice: a screen recording's second track (the
// user's microphone) is mixed into the one sound stream beside the first.
// A sound of a codec every road takes is copied packet for packet, not
// decoded and encoded anew; any other is encoded as AAC.
TEST(AudioImportIntakeTest, AConvertedFileKeepsEveryVoiceAndCopiesASoundTakenAsItIs)
{
    Rig r;
    // Low tones on a stereo track of one second, high ones on a mono track of three.
    const QStringList twoTracks {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("sine=f=3000:duration=3:sample_rate=48000"), QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"),
        QStringLiteral("1")};
    const QString low = QStringLiteral("aevalsrc=0.25*sin(2*PI*200*t)|0.25*sin(2*PI*200*t):d=1:s=48000");
    const QString sound = QStringLiteral("sine=f=440:duration=2:sample_rate=48000");
    struct Case {
        QString path;
        QString copyName;
        bool mixed;
        bool asItIs;
    };
    const Case cases[] = {
        {makeAudio(home(QStringLiteral("voices/Bildschirm.mka")), low, twoTracks + QStringList {QStringLiteral("-c:a"), QStringLiteral("flac")}),
            QStringLiteral("Bildschirm.m4a"), true, false},
        {makeAudio(home(QStringLiteral("voices/Telefon.mp4")), low, twoTracks + QStringList {QStringLiteral("-c:a"), QStringLiteral("aac")}),
            QStringLiteral("Telefon.m4a"), true, false},
        {makeAudio(home(QStringLiteral("voices/Interview.mka")), sound, {QStringLiteral("-c:a"), QStringLiteral("aac")}),
            QStringLiteral("Interview.m4a"), false, true},
        {makeAudio(home(QStringLiteral("voices/Notiz.mka")), sound, {QStringLiteral("-c:a"), QStringLiteral("libopus")}),
            QStringLiteral("Notiz.ogg"), false, true},
        {makeAudio(home(QStringLiteral("voices/Sprachmemo.qta")), sound, {QStringLiteral("-f"), QStringLiteral("mov"), QStringLiteral("-c:a"), QStringLiteral("aac")}),
            QStringLiteral("Sprachmemo.m4a"), false, true},
        {makeAudio(home(QStringLiteral("voices/Windows.wma")), sound, {QStringLiteral("-c:a"), QStringLiteral("wmav2")}),
            QStringLiteral("Windows.m4a"), false, false},
    };
    // The words that say what is converted and checked name the user's
    // file, never the converter's copy of it, and show no figure before a
    // copy tells how far it has come: a check that copies nothing (or has
    // not begun to) would stand at "0 %".
    QSet<QString> named;
    QList<double> figures;
    QObject::connect(&r.intake, &AudioImportIntake::checkingChanged, &r.intake, [&] {
        if (!r.intake.checkingName().isEmpty())
            named.insert(r.intake.checkingName());
        if (r.intake.checkProgress())
            figures << *r.intake.checkProgress();
    });
    int offers = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        named.clear();
        r.intake.importPickedFile(c.path);
        ASSERT_TRUE(r.waitOffered(++offers)) << (r.state.errorNotice() ? r.state.errorNotice()->text.toStdString() : std::string());
        EXPECT_EQ(named, QSet<QString> {QFileInfo(c.path).fileName()});
        EXPECT_FALSE(figures.contains(0.0)) << "a figure before any progress";
        const QString copy = r.offered.back();
        expectOwnCopy(copy, c.copyName);
        EXPECT_EQ(r.intake.importSourceURL(), c.path);
        EXPECT_EQ(streamTypes(copy), QStringLiteral("audio"));
        if (c.mixed) {
            // The second track's tone, where both play and after the first ended,
            // at its own level (a sine of amplitude 1/8), and the first track's.
            EXPECT_NEAR(meanVolume(copy, 0.2, 0.6, QStringLiteral("highpass=f=1500")), -21.1, 1.0);
            EXPECT_NEAR(meanVolume(copy, 1.5, 1.0, QStringLiteral("highpass=f=1500")), -21.1, 1.0);
            EXPECT_GT(meanVolume(copy, 0.2, 0.6, QStringLiteral("lowpass=f=500")), -23.0);
            EXPECT_NEAR(durationOf(copy), 3.0, 0.1);
        } else if (c.asItIs) {
            EXPECT_EQ(soundPackets(copy), soundPackets(c.path));
        } else {
            EXPECT_EQ(probe(copy, QStringLiteral("stream=codec_name"), QStringLiteral("a:0")), QStringLiteral("aac"));
            EXPECT_NEAR(durationOf(copy), 2.0, 0.1);
        }
        r.closeForm();
    }
    EXPECT_EQ(ownCopyFolders(), QStringList());
}
