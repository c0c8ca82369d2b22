// The audio merge tool's state with the real ffmpeg: files added and
// converted, ordered, named, merged into Downloads, and the hand-over.
#include "localization/LocalizationService.h"
#include "platform/AppLogger.h"
#include "platform/Paths.h"
#include "platform/WorkPool.h"
#include "presentation/merge/AudioMergeViewModel.h"
#include "services/audio/AudioImportCheck.h"
#include "services/audio/FFmpegLocator.h"
#include "support/AudioTestUtil.h"
#include "support/FifoTrap.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <memory>

#include <gtest/gtest.h>

using namespace AudioTestUtil;

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }

QStringList names(const AudioMergeViewModel& vm)
{
    QStringList out;
    for (const auto& item : vm.audioFiles().items())
        out << QFileInfo(item.url).fileName();
    return out;
}

bool durationsKnown(const AudioMergeViewModel& vm)
{
    for (const auto& item : vm.audioFiles().items())
        if (item.duration <= 0)
            return false;
    return true;
}
}

TEST(AudioMergeViewModelTest, RulesTable)
{
    const QDate d(2026, 3, 14);
    struct NameCase {
        const char* first;
        const char* expected;
    } names[] = {
        { "/x/Kickoff Meeting.m4a", "Meeting-2026-03-14-komplett" },
        { "/x/WORKSHOP_Teil1.wav", "Workshop-2026-03-14-komplett" },
        { "/x/meeting-im-workshop.mp3", "Workshop-2026-03-14-komplett" },
        { "/x/aufnahme.mp3", "Audio-2026-03-14-merged" },
        // Only the extension goes, so a dotted name still counts.
        { "/x/team.meeting.wav", "Meeting-2026-03-14-komplett" },
        { "", "Audio-2026-03-14-merged" },
    };
    for (const auto& c : names)
        EXPECT_EQ(AudioMergeViewModel::suggestedOutputName(u(c.first), d), u(c.expected)) << c.first;

    struct EtaCase {
        double seconds;
        const char* de;
        const char* en;
    } etas[] = {
        { 59.9, "~59 Sek. verbleibend", "~59 sec remaining" },
        { 60, "~1 Min. verbleibend", "~1 min remaining" },
        { 3599, "~59 Min. verbleibend", "~59 min remaining" },
        { 3725, "1 Std. 2 Min.", "1 hr 2 min" },
        { 7325, "2 Std. 2 Min.", "2 hrs 2 min" },
    };
    for (const auto& c : etas) {
        EXPECT_EQ(AudioMergeViewModel::formatETALocalized(c.seconds), u(c.de));
        LocalizationService::shared().setLanguage(QStringLiteral("en"));
        EXPECT_EQ(AudioMergeViewModel::formatETALocalized(c.seconds), u(c.en));
        LocalizationService::shared().setLanguage(QStringLiteral("de"));
    }
    EXPECT_EQ(AudioMergeViewModel::estimatedTimeRemaining(30, 90, 2), 30.0);
    EXPECT_EQ(AudioMergeViewModel::estimatedTimeRemaining(30, 90, 0), std::nullopt);
    EXPECT_EQ(AudioMergeViewModel::estimatedTimeRemaining(0, 0, 3), std::nullopt);
    // Beyond the end there is nothing left to wait for.
    EXPECT_EQ(AudioMergeViewModel::estimatedTimeRemaining(95, 90, 3), std::nullopt);
    EXPECT_EQ(AudioMergeViewModel::percentText(0.125), u("13 %"));
    EXPECT_EQ(AudioMergeViewModel::percentText(0.124), u("12 %"));
    EXPECT_EQ(AudioMergeViewModel::percentText(1), u("100 %"));

    EXPECT_EQ(AudioFileListModel::baseName(u("/x/a.b.mp3")), u("a.b"));
    EXPECT_EQ(AudioFileListModel::extension(u("/x/a.b.mp3")), u("MP3"));
    EXPECT_EQ(AudioFileListModel::baseName(u("/x/README")), u("README"));
    EXPECT_EQ(AudioFileListModel::extension(u("/x/README")), QString());
    EXPECT_EQ(AudioFileListModel::durationText(0), u("..."));
    EXPECT_EQ(AudioFileListModel::durationText(59.9), u("0:59"));
    EXPECT_EQ(AudioFileListModel::durationText(3725), u("1:02:05"));
    EXPECT_TRUE(AudioMergeViewModel::isStandardExtension(u("/x/b.WAV")));
    EXPECT_FALSE(AudioMergeViewModel::isStandardExtension(u("/x/c.opus")));
    EXPECT_FALSE(AudioMergeViewModel::isStandardExtension(u("/x/folder")));
}

TEST(AudioMergeViewModelTest, ListRowsMoveAndRemove)
{
    AudioMergeViewModel vm;
    QAbstractItemModelTester tester(&vm.audioFiles(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QString dir = TestEnvironment::home() + u("/nothing/");
    vm.addFiles({ dir + u("a.mp3"), dir + u("b.wav"), dir + u("c.flac"), dir + u("a.mp3") });
    EXPECT_EQ(names(vm), QStringList({ u("a.mp3"), u("b.wav"), u("c.flac") }));
    const auto& m = vm.audioFiles();
    auto at = [&](int row, int role) { return m.data(m.index(row), role); };
    EXPECT_FALSE(at(0, AudioFileListModel::CanMoveUpRole).toBool());
    EXPECT_TRUE(at(0, AudioFileListModel::CanMoveDownRole).toBool());
    EXPECT_FALSE(at(2, AudioFileListModel::CanMoveDownRole).toBool());
    EXPECT_EQ(at(1, AudioFileListModel::PositionRole).toString(), u("2."));
    // Unreadable files keep no length.
    EXPECT_EQ(at(0, AudioFileListModel::DurationTextRole).toString(), u("..."));

    const QString name = vm.outputFileName();
    EXPECT_EQ(name, u("Audio-") + QDate::currentDate().toString(u("yyyy-MM-dd")) + u("-merged"));
    vm.moveFile(2, 1);
    vm.moveFile(0, 1);
    EXPECT_EQ(names(vm), QStringList({ u("c.flac"), u("a.mp3"), u("b.wav") }));
    EXPECT_EQ(vm.outputFileName(), name);
    vm.setOutputFileName(u("Mein Name"));
    vm.addFiles({ dir + u("meeting.mp3") });
    EXPECT_EQ(vm.outputFileName(), u("Mein Name"));
    while (!vm.audioFiles().items().isEmpty())
        vm.removeFile(0);
    EXPECT_EQ(vm.outputFileName(), QString());
    vm.addFiles({ dir + u("Workshop.wav") });
    EXPECT_TRUE(vm.outputFileName().startsWith(u("Workshop-")));
    EXPECT_FALSE(vm.showsMergeButton());
}

TEST(AudioMergeViewModelTest, ConvertsOrdersAndMergesIntoDownloads)
{
    ManualClock clock(QDateTime(QDate(2026, 5, 4), QTime(10, 0)));
    ManualClock::Scope scope(clock);
    const QString a = makeAudio(home(u("in/a.mp3")), u("sine=frequency=440:duration=3"));
    const QString b = makeAudio(home(u("in/b.WAV")), u("sine=frequency=550:duration=2"));
    // An unusual kind in no Ogg container goes through the converter.
    const QString c = makeAudio(home(u("in/c.wma")), u("sine=frequency=660:duration=4"), { u("-c:a"), u("wmav2") });
    AudioMergeViewModel vm;
    vm.addFiles({ a, b, c });
    // Standard files at once, the converted copy when its conversion ends.
    EXPECT_EQ(names(vm), QStringList({ u("a.mp3"), u("b.WAV") }));
    EXPECT_EQ(vm.outputFileName(), u("Audio-2026-05-04-merged"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return vm.audioFiles().items().size() == 3 && durationsKnown(vm); }, 60000));
    EXPECT_EQ(names(vm), QStringList({ u("a.mp3"), u("b.WAV"), u("c.m4a") }));
    EXPECT_NEAR(vm.totalDuration(), 9.0, 0.2);
    AppLogger::shared().flush();
    EXPECT_TRUE(TestEnvironment::readLog().contains(u("Converted c.wma → c.m4a")));
    // The same file dropped again is already there.
    vm.addFiles({ c });
    ASSERT_TRUE(TestEnvironment::waitUntil(
        [&] {
            AppLogger::shared().flush();
            return TestEnvironment::readLog().count(u("Converted c.wma → c.m4a")) == 2;
        },
        60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(vm.audioFiles().items().size(), 3);
    EXPECT_FALSE(vm.mergeError());

    ASSERT_TRUE(vm.canMerge());
    vm.performMerge();
    EXPECT_TRUE(vm.isMerging());
    EXPECT_FALSE(vm.canMerge());
    EXPECT_NEAR(vm.mergeTotalDuration(), 9.0, 0.2);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !vm.isMerging(); }, 60000));
    ASSERT_FALSE(vm.mergeError()) << vm.mergeError()->toStdString();
    const QString out = Paths::downloadsDir() + u("/Audio-2026-05-04-merged.mp3");
    EXPECT_EQ(vm.mergeSuccess(), out);
    EXPECT_EQ(vm.mergedFileURL(), out);
    EXPECT_NEAR(durationOf(out), 9.0, 0.3);
    // The import form opens half a second after the success shows.
    EXPECT_FALSE(vm.showImportSheet());
    clock.advance(499);
    EXPECT_FALSE(vm.showImportSheet());
    clock.advance(1);
    EXPECT_TRUE(vm.showImportSheet());
    vm.setShowImportSheet(false);
    EXPECT_EQ(vm.mergedFileURL(), out);

    // With the switch off only the success row shows; the list stays for
    // another run, whose result of the same suggested name takes the next
    // free name beside the first one's.
    vm.setAutoStartTranscription(false);
    vm.performMerge();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !vm.isMerging(); }, 60000));
    clock.advance(1000);
    EXPECT_FALSE(vm.showImportSheet());
    EXPECT_EQ(vm.mergeSuccess(), Paths::downloadsDir() + u("/Audio-2026-05-04-merged (1).mp3"));
    EXPECT_NEAR(durationOf(out), 9.0, 0.3) << "the first result stays";
    EXPECT_EQ(vm.audioFiles().items().size(), 3);
}

TEST(AudioMergeViewModelTest, SameNamedInputsKeepTheirOwnCopiesAndFailuresNameTheFile)
{
    // AAC copied as it is, WMA encoded anew: both into an M4A.
    const QString aac = makeAudio(home(u("in/talk.mka")), u("sine=duration=1"), { u("-c:a"), u("aac") });
    const QString wma = makeAudio(home(u("in/talk.wma")), u("sine=duration=2"), { u("-c:a"), u("wmav2") });
    const QString text = TestEnvironment::writeFile(u("in/notes.txt"), "no audio here");
    AudioMergeViewModel vm;
    vm.addFiles({ aac, wma, text });
    ASSERT_TRUE(TestEnvironment::waitUntil(
        [&] { return vm.audioFiles().items().size() == 2 && durationsKnown(vm) && vm.mergeError(); }, 60000));
    // Two copies named talk.m4a, in folders of their own, each with its own length.
    const auto& items = vm.audioFiles().items();
    EXPECT_EQ(names(vm), QStringList({ u("talk.m4a"), u("talk.m4a") }));
    EXPECT_NE(items[0].url, items[1].url);
    QList<double> lengths { items[0].duration, items[1].duration };
    std::sort(lengths.begin(), lengths.end());
    EXPECT_NEAR(lengths[0], 1.0, 0.2);
    EXPECT_NEAR(lengths[1], 2.0, 0.2);
    EXPECT_EQ(*vm.mergeError(), u("Konvertierung fehlgeschlagen: notes.txt"));
    // All conversions ended with nothing to name the output after.
    EXPECT_EQ(vm.outputFileName(), QString());
    EXPECT_FALSE(vm.canMerge());
}

// A FIFO under an audio name, picked or dropped, is named in the error row;
// neither ffprobe (the length) nor ffmpeg (the conversion) is started on it.
TEST(AudioMergeViewModelTest, WhatIsNoRegularFileIsNamedAndNeverRead)
{
    FifoTrap trap;
    const QString wav = home(u("in/Pipe.wav"));
    const QString opus = home(u("in/Pipe.opus"));
    ASSERT_TRUE(trap.make(wav));
    ASSERT_TRUE(trap.make(opus));
    const QString real = makeAudio(home(u("in/Echt.wav")), u("sine=duration=1"));
    AudioMergeViewModel vm;
    vm.addFiles({ wav, real, opus });
    EXPECT_EQ(names(vm), QStringList({ u("Echt.wav") }));
    ASSERT_TRUE(vm.mergeError());
    const QString notRegular = u(" kann nicht hinzugefügt werden. Das ist keine gewöhnliche Datei, sondern ein Ordner, eine Pipe, ein Socket oder ein Gerät.");
    EXPECT_EQ(*vm.mergeError(), u("„Pipe.wav“") + notRegular + u("\n„Pipe.opus“") + notRegular);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return durationsKnown(vm); }, 20000));
    TestEnvironment::waitUntil([] { return false; }, 500);
    EXPECT_EQ(names(vm), QStringList({ u("Echt.wav") }));
    EXPECT_FALSE(trap.fired()) << "a reader was started on a FIFO";
}

TEST(AudioMergeViewModelTest, WithoutFFmpegTheErrorRowExplainsAndTheListSurvives)
{
    AudioMergeViewModel vm(AudioMergeService([] { return FFmpegLocator::notFound; }));
    vm.addFiles({ makeAudio(home(u("in/a.mp3")), u("sine=duration=1")), makeAudio(home(u("in/b.wav")), u("sine=duration=1")) });
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return durationsKnown(vm); }, 30000));
    vm.setAutoStartTranscription(true);
    vm.performMerge();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !vm.isMerging(); }));
    ASSERT_TRUE(vm.mergeError());
    EXPECT_EQ(*vm.mergeError(), u("ffmpeg wurde nicht gefunden. Bitte installiere ffmpeg mit „sudo apt install ffmpeg“."));
    EXPECT_FALSE(vm.mergeSuccess());
    EXPECT_EQ(vm.audioFiles().items().size(), 2);
    EXPECT_FALSE(vm.outputFileName().isEmpty());
    AppLogger::shared().flush();
    EXPECT_TRUE(TestEnvironment::readLog().contains(u("Audio merge failed: ffmpeg wurde nicht gefunden.")));
    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    vm.performMerge();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !vm.isMerging(); }));
    EXPECT_EQ(*vm.mergeError(), u("ffmpeg not found. Please install it with “sudo apt install ffmpeg”."));
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
    vm.clearMergeError();
    EXPECT_FALSE(vm.mergeError());
}

// The merge hands its result to the import through the same check as every
// other road: a result of which hardly anything plays is named, not offered.
TEST(AudioMergeViewModelTest, AMergedFileThatHardlyPlaysIsNotHandedToTheImport)
{
    ManualClock clock(QDateTime(QDate(2026, 5, 4), QTime(10, 0)));
    ManualClock::Scope scope(clock);
    QFile whole(makeAudio(home(u("src/Vortrag.mp3")), u("sine=duration=25"), { u("-b:a"), u("64k") }));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    // The first 2 KB of a 25 s MP3, and a tenth of a second.
    const QString cut = TestEnvironment::writeFile(u("in/Anfang.mp3"), whole.read(2048));
    const QString click = makeAudio(home(u("in/Klick.wav")), u("sine=duration=0.1"));
    AudioMergeViewModel vm;
    vm.addFiles({ cut, click });
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return durationsKnown(vm); }, 30000));
    EXPECT_LT(vm.totalDuration(), 0.5) << "the cut file counts with what decodes, not with its header's 25 s";
    vm.setOutputFileName(u("Kurz"));
    vm.performMerge();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !vm.isMerging(); }, 60000));
    EXPECT_EQ(vm.mergeSuccess(), Paths::downloadsDir() + u("/Kurz.mp3"));
    ASSERT_TRUE(vm.mergeError());
    EXPECT_EQ(*vm.mergeError(), u("„Kurz.mp3“ kann nicht importiert werden. Die Datei enthält (fast) keinen abspielbaren Ton."));
    clock.advance(1000);
    EXPECT_FALSE(vm.showImportSheet());
}

// What cannot be joined is named, with its reason, once its check has
// answered, and leaves the list: the merge waits for every check and never
// takes such a file in as "0:00".
TEST(AudioMergeViewModelTest, FilesThatCannotBeJoinedAreNamedAndLeaveTheList)
{
    const QString real = makeAudio(home(u("in/Teil 1.mp3")), u("sine=duration=2"));
    // A WAVE mark and 4 GB of zeros, sparse.
    const QString zeros = TestEnvironment::writeFile(u("in/Nullen.wav"), QByteArray("RIFF\0\0\0\0WAVE", 12));
    ASSERT_TRUE(QFile(zeros).resize(qint64(4) << 30));
    const QString empty = TestEnvironment::writeFile(u("in/Leer.mp3"), "");
    const QString text = TestEnvironment::writeFile(u("in/Notizen.mp3"), "Das ist kein Ton\n");
    // The tags in front of an MP3, and nothing of its sound.
    QFile whole(makeAudio(home(u("src/Vortrag.mp3")), u("sine=duration=25"), { u("-b:a"), u("64k") }));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QString cut = TestEnvironment::writeFile(u("in/Abgebrochen.mp3"), whole.read(200));

    AudioMergeViewModel vm;
    vm.addFiles({ real, zeros, empty, text, cut });
    EXPECT_FALSE(vm.canMerge()) << "not before every file is checked";
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return vm.audioFiles().items().size() == 1 && durationsKnown(vm); }, 60000));
    EXPECT_EQ(names(vm), QStringList({ u("Teil 1.mp3") }));
    ASSERT_TRUE(vm.mergeError());
    const QString unreadable = u("Die Datei kann nicht gelesen werden: Sie ist beschädigt oder unvollständig.");
    QStringList said = vm.mergeError()->split(QLatin1Char('\n'));
    said.sort();
    EXPECT_EQ(said, QStringList({
                        u("„Abgebrochen.mp3“ kann nicht hinzugefügt werden. ") + unreadable,
                        u("„Leer.mp3“ kann nicht hinzugefügt werden. Die Datei ist leer."),
                        u("„Notizen.mp3“ kann nicht hinzugefügt werden. Die Datei enthält keine Tonspur."),
                        u("„Nullen.wav“ kann nicht hinzugefügt werden. ") + unreadable,
                    }));
    EXPECT_NEAR(vm.totalDuration(), 2.0, 0.1);
    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    EXPECT_EQ(AudioImportCheck::reason(AudioImportCheck::Problem::damaged), u("The file cannot be read: it is damaged or incomplete."));
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
}

// A part that is an Ogg file of two chains of other codecs (Ogg files joined
// by `cat`) is merged whole, as long as the list shows it: ffmpeg, reading
// the file itself, stops at the second chain without failing.
TEST(AudioMergeViewModelTest, APartOfSeveralOggChainsIsMergedWhole)
{
    const QByteArray vorbis = fileBytes(makeAudio(home(u("chains/Eins.ogg")), u("sine=f=440:duration=2"), { u("-c:a"), u("libvorbis") }));
    const QByteArray opus = fileBytes(makeAudio(home(u("chains/Zwei.opus")), u("sine=f=880:duration=3"), { u("-c:a"), u("libopus"), u("-f"), u("ogg") }));
    const QString chained = TestEnvironment::writeFile(u("chains/Vorbis dann Opus.ogg"), vorbis + opus);
    const QString tail = makeAudio(home(u("chains/Schluss.wav")), u("sine=f=660:duration=1"));
    AudioMergeViewModel vm;
    vm.addFiles({ chained, tail });
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return durationsKnown(vm); }, 60000));
    EXPECT_EQ(names(vm), QStringList({ u("Vorbis dann Opus.ogg"), u("Schluss.wav") }));
    EXPECT_NEAR(vm.totalDuration(), 6.0, 0.2);
    vm.setAutoStartTranscription(false);
    vm.performMerge();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !vm.isMerging(); }, 60000));
    ASSERT_FALSE(vm.mergeError()) << vm.mergeError()->toStdString();
    ASSERT_TRUE(vm.mergeSuccess());
    EXPECT_NEAR(durationOf(*vm.mergeSuccess()), 6.0, 0.3);
}

// A part taken out of the list, or a list closed, leaves its single-stream
// copy to nobody: it goes then, not at the quit (a long recording's copy
// is hundreds of megabytes, and every add and remove makes another).
TEST(AudioMergeViewModelTest, APartsCopyGoesWithThePart)
{
    const QString chained = makeChainedOgg(home(u("leftover/Kette.ogg")), 2, 3);
    const auto copies = [] { return QDir(Paths::tempDir()).entryList({ u(".work-*") }, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot); };
    const QStringList before = copies();
    {
        AudioMergeViewModel vm;
        vm.addFiles({ chained });
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return durationsKnown(vm); }, 60000));
        const QString copy = vm.audioFiles().items().first().joined();
        ASSERT_NE(copy, chained);
        vm.removeFile(0);
        QCoreApplication::processEvents();
        EXPECT_FALSE(QFileInfo::exists(copy)) << "removed part: " << copy.toStdString();
        EXPECT_EQ(copies().join(u(" ")).toStdString(), before.join(u(" ")).toStdString()) << "removed part";
        vm.addFiles({ chained });
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return durationsKnown(vm); }, 60000));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(copies().join(u(" ")).toStdString(), before.join(u(" ")).toStdString()) << "closed list";
}

// A row taken out right after the merge began (its button stays live while
// the merge runs): the merge works on the list it began with, and must not
// fail because the removed part's single-stream copy went from under it.
TEST(AudioMergeViewModelTest, ARowRemovedAsTheMergeBeginsLeavesTheMergeWhole)
{
    const QString chained = makeChainedOgg(home(u("removed/Kette.ogg")), 2, 3);
    const QString tail = makeAudio(home(u("removed/Schluss.wav")), u("sine=f=660:duration=1"));
    AudioMergeViewModel vm;
    vm.addFiles({ chained, tail });
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return durationsKnown(vm); }, 60000));
    vm.setAutoStartTranscription(false);
    vm.performMerge();
    ASSERT_TRUE(vm.isMerging());
    vm.removeFile(0);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !vm.isMerging(); }, 60000));
    ASSERT_FALSE(vm.mergeError()) << vm.mergeError()->toStdString();
    ASSERT_TRUE(vm.mergeSuccess());
    EXPECT_NEAR(durationOf(*vm.mergeSuccess()), 6.0, 0.3);
}

// Ogg files under another Ogg name (".oga", ".opus") are converted before
// their check, by a conversion that reads the file whole: it stops at a
// chain of another codec, reads later header packets of one serial number
// as sound, and finds no sound behind a chain of pictures. Each row must
// hold the file's own sound, as the import's road does.
TEST(AudioMergeViewModelTest, OggFilesUnderAnotherNameAreJoinedWithEveryChain)
{
    const QByteArray vorbis = fileBytes(makeAudio(home(u("othername/Eins.ogg")), u("sine=f=440:duration=2"), { u("-c:a"), u("libvorbis") }));
    const QByteArray opus = fileBytes(makeAudio(home(u("othername/Zwei.opus")), u("sine=f=880:duration=3"), { u("-c:a"), u("libopus"), u("-f"), u("ogg") }));
    const QByteArray picture = fileBytes(makeAudio(home(u("othername/Bild.ogg")), u("testsrc=duration=1:size=64x64:rate=5"), { u("-c:v"), u("libtheora") }));
    const auto bitexact = [](const char* name) {
        return fileBytes(makeAudio(home(u("othername/%1.opus").arg(QLatin1String(name))), u("sine=duration=2"),
            { u("-c:a"), u("libopus"), u("-fflags"), u("+bitexact"), u("-flags:a"), u("+bitexact"), u("-f"), u("ogg") }));
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        double seconds;
    };
    const Case cases[] = {
        { "Vorbis dann Opus.oga", vorbis + opus, 5 },
        { "Bild dann Ton.oga", picture + vorbis, 2 },
        { "Drei Teile.opus", bitexact("a") + bitexact("b") + bitexact("c"), 6 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioMergeViewModel vm;
        vm.addFiles({ TestEnvironment::writeFile(u("othername/") + QString::fromUtf8(c.name), c.bytes) });
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !vm.isConverting() && durationsKnown(vm); }, 60000));
        QCoreApplication::processEvents();
        EXPECT_FALSE(vm.mergeError()) << vm.mergeError()->toStdString();
        ASSERT_EQ(vm.audioFiles().items().size(), 1);
        EXPECT_NEAR(vm.totalDuration(), c.seconds, 0.2);
    }
}

namespace {
QStringList workFolders()
{
    return QDir(Paths::tempDir()).entryList({ u(".work-*") }, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Every check and copy has ended, and what they let go of is gone: waits
// for the work, then a short while for what it let go of.
bool everythingEnded(const QStringList& before)
{
    return TestEnvironment::waitUntil([] { return WorkPool::shared().running().isEmpty(); }, 60000)
        && TestEnvironment::waitUntil([&] { return workFolders() == before; }, 2000);
}

// Two chains of other codecs, as `cat` joins them.
QByteArray vorbisThenOpus(const QString& folder)
{
    return fileBytes(makeAudio(home(folder + u("/Eins.ogg")), u("sine=f=440:duration=2"), { u("-c:a"), u("libvorbis") }))
        + fileBytes(makeAudio(home(folder + u("/Zwei.opus")), u("sine=f=880:duration=3"), { u("-c:a"), u("libopus"), u("-f"), u("ogg") }));
}
}

// The window closed while its parts are still being checked: the copies
// those checks make belong to nobody once they answer, and must go then,
// not stay hundreds of megabytes in the temporary folder until the quit.
TEST(AudioMergeViewModelTest, AWindowClosedWhileItsPartsAreCheckedLeavesNoCopy)
{
    const QString chained = makeChainedOgg(home(u("closedearly/Kette.ogg")), 2, 3);
    const QString oga = TestEnvironment::writeFile(u("closedearly/Anderer Name.oga"), vorbisThenOpus(u("closedearly")));
    const QString opus = makeAudio(home(u("closedearly/Einzeln.opus")), u("sine=duration=2"), { u("-c:a"), u("libopus"), u("-f"), u("ogg") });
    for (const QString& part : { chained, oga, opus }) {
        SCOPED_TRACE(part.toStdString());
        ASSERT_TRUE(TestEnvironment::waitUntil([] { return WorkPool::shared().running().isEmpty(); }, 60000));
        const QStringList before = workFolders();
        {
            AudioMergeViewModel vm;
            vm.addFiles({ part });
            ASSERT_EQ(vm.audioFiles().items().size(), 1);
        }
        EXPECT_TRUE(everythingEnded(before)) << "left: " << workFolders().join(u(" ")).toStdString();
    }
}

// The window closed as the merge begins, or while the merged file is being
// checked: the merge ends whole in Downloads, and every copy it read goes.
TEST(AudioMergeViewModelTest, AWindowClosedDuringTheMergeLeavesItWholeAndNoCopy)
{
    const QString chained = makeChainedOgg(home(u("closedlate/Kette.ogg")), 2, 3);
    const QString oga = TestEnvironment::writeFile(u("closedlate/Anderer Name.oga"), vorbisThenOpus(u("closedlate")));
    const QString tail = makeAudio(home(u("closedlate/Schluss.wav")), u("sine=f=660:duration=1"));
    const std::pair<const char*, bool> cases[] = { { "Zu-Beginn", false }, { "Bei-der-Pruefung", true } };
    for (const auto& [name, atTheCheck] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(TestEnvironment::waitUntil([] { return WorkPool::shared().running().isEmpty(); }, 60000));
        const QStringList before = workFolders();
        const QString out = Paths::downloadsDir() + u("/") + QString::fromLatin1(name) + u(".mp3");
        {
            AudioMergeViewModel vm;
            vm.addFiles({ chained, oga, tail });
            ASSERT_TRUE(TestEnvironment::waitUntil([&] { return durationsKnown(vm); }, 60000));
            ASSERT_NEAR(vm.totalDuration(), 11.0, 0.3);
            vm.setOutputFileName(QString::fromLatin1(name));
            vm.performMerge();
            if (atTheCheck)
                ASSERT_TRUE(TestEnvironment::waitUntil([&] { return QFileInfo::exists(out) || !vm.isMerging(); }, 60000));
        }
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return QFileInfo::exists(out); }, 60000));
        EXPECT_TRUE(everythingEnded(before)) << "left: " << workFolders().join(u(" ")).toStdString();
        EXPECT_NEAR(durationOf(out), 11.0, 0.3);
    }
}

// Rows taken out and added again while a merge runs, the merge cancelled,
// and a second merge started at once: it joins the list as it stands then,
// and once the window closes no copy is left.
TEST(AudioMergeViewModelTest, RowsReAddedDuringACancelledMergeJoinTheNextOne)
{
    const QString chained = makeChainedOgg(home(u("again/Kette.ogg")), 2, 3);
    const QString oga = TestEnvironment::writeFile(u("again/Anderer Name.oga"), vorbisThenOpus(u("again")));
    ASSERT_TRUE(TestEnvironment::waitUntil([] { return WorkPool::shared().running().isEmpty(); }, 60000));
    const QStringList before = workFolders();
    {
        AudioMergeViewModel vm;
        vm.setAutoStartTranscription(false);
        vm.addFiles({ chained, oga });
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return durationsKnown(vm); }, 60000));
        vm.setOutputFileName(u("Abgebrochen"));
        vm.performMerge();
        vm.removeFile(1);
        vm.removeFile(0);
        vm.addFiles({ oga, chained, oga });
        vm.cancelMerge();
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !vm.isMerging() && durationsKnown(vm); }, 60000));
        EXPECT_FALSE(vm.mergeError());
        EXPECT_EQ(names(vm), QStringList({ u("Anderer Name.oga"), u("Kette.ogg") }));
        vm.setOutputFileName(u("Zweiter Lauf"));
        vm.performMerge();
        ASSERT_TRUE(vm.isMerging());
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !vm.isMerging(); }, 60000));
        ASSERT_FALSE(vm.mergeError()) << vm.mergeError()->toStdString();
        ASSERT_TRUE(vm.mergeSuccess());
        EXPECT_NEAR(durationOf(*vm.mergeSuccess()), 10.0, 0.3);
    }
    EXPECT_TRUE(everythingEnded(before)) << "left: " << workFolders().join(u(" ")).toStdString();
}

// Files under an Ogg name of every make: each row keeps the file's name and
// its own length, or leaves the list named with why.
TEST(AudioMergeViewModelTest, FilesUnderAnOggNameAreNamedAndMeasuredOrRefusedWithTheirReason)
{
    const QByteArray opus = fileBytes(makeAudio(home(u("ogname/src.opus")), u("sine=duration=3"), { u("-c:a"), u("libopus"), u("-f"), u("ogg") }));
    const qsizetype headers = oggPages(opus, 2).size();
    struct Case {
        const char* name;
        QByteArray bytes;
        double seconds; // 0: refused
        const char* reason;
    };
    const Case cases[] = {
        { "Einzeln.opus", opus, 3, "" },
        { "Zweimal.opus", opus + opus, 6, "" },
        { "Nur Kopf.opus", opus.left(headers), 0, "Die Datei kann nicht gelesen werden: Sie ist beschädigt oder unvollständig." },
        { "Leer.opus", QByteArray(), 0, "Die Datei ist leer." },
        // A tag before the first page: still two chains of other codecs.
        { "Mit Tag.oga", QByteArray("ID3\x04\0\0\0\0\0\x0a", 10) + QByteArray(10, '\0') + vorbisThenOpus(u("ogname")), 5, "" },
        { "Eigentlich MP3.opus", fileBytes(makeAudio(home(u("ogname/src.mp3")), u("sine=duration=2"))), 2, "" },
        { "Leer.oga", QByteArray(), 0, "Die Datei ist leer." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = TestEnvironment::writeFile(u("ogname/") + QString::fromUtf8(c.name), c.bytes);
        AudioMergeViewModel vm;
        vm.addFiles({ path, path });
        ASSERT_TRUE(TestEnvironment::waitUntil(
            [&] { return !vm.isConverting() && WorkPool::shared().running().isEmpty() && durationsKnown(vm); }, 60000));
        QCoreApplication::processEvents();
        if (c.seconds > 0) {
            EXPECT_FALSE(vm.mergeError()) << vm.mergeError()->toStdString();
            // One row, whether the file's own name or its conversion's.
            ASSERT_EQ(vm.audioFiles().items().size(), 1) << names(vm).join(u(", ")).toStdString();
            EXPECT_NEAR(vm.totalDuration(), c.seconds, 0.2);
        } else {
            EXPECT_TRUE(vm.audioFiles().items().isEmpty());
            ASSERT_TRUE(vm.mergeError());
            EXPECT_EQ(vm.mergeError()->toStdString(),
                (u("„") + QString::fromUtf8(c.name) + u("“ kann nicht hinzugefügt werden. ") + QString::fromUtf8(c.reason)).toStdString());
        }
    }
}

// One Ogg file under another name added, taken out and added again before
// its first check answered: one row of its length, and no copy left once
// the window closes.
TEST(AudioMergeViewModelTest, AnOpusFileAddedAgainAtOnceKeepsOneRowAndNoCopy)
{
    const QString opus = TestEnvironment::writeFile(u("twice/Zweimal.opus"), vorbisThenOpus(u("twice")));
    ASSERT_TRUE(TestEnvironment::waitUntil([] { return WorkPool::shared().running().isEmpty(); }, 60000));
    const QStringList before = workFolders();
    {
        AudioMergeViewModel vm;
        vm.addFiles({ opus });
        vm.removeFile(0);
        vm.addFiles({ opus, opus });
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return WorkPool::shared().running().isEmpty() && durationsKnown(vm); }, 60000));
        QCoreApplication::processEvents();
        EXPECT_EQ(names(vm), QStringList({ u("Zweimal.opus") }));
        EXPECT_NEAR(vm.totalDuration(), 5.0, 0.2);
    }
    EXPECT_TRUE(everythingEnded(before)) << "left: " << workFolders().join(u(" ")).toStdString();
}

// A file for the converter that passed the door and is gone before ffmpeg
// opens it: named as gone, as one gone before the door is, not as a failed
// conversion.
TEST(AudioMergeViewModelTest, AFileForTheConverterGoneAfterTheDoorIsNamedAsGone)
{
    const QString mp3 = makeAudio(home(u("gone/src.mp3")), u("sine=duration=2"));
    const QString path = TestEnvironment::writeFile(u("gone/Weg.opus"), fileBytes(mp3));
    AudioMergeViewModel vm;
    vm.addFiles({ path });
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !vm.isConverting() && WorkPool::shared().running().isEmpty(); }, 60000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(vm.audioFiles().items().isEmpty());
    ASSERT_TRUE(vm.mergeError());
    EXPECT_EQ(vm.mergeError()->toStdString(), u("„Weg.opus“ kann nicht hinzugefügt werden. Die Datei wurde nicht gefunden.").toStdString());
}

// An Ogg file under another name behind two tags, as ffmpeg reads it: joined
// with every chain by its check's copy, as behind one tag.
TEST(AudioMergeViewModelTest, AnOggFileBehindTwoTagsIsJoinedWithEveryChain)
{
    const QByteArray tag = QByteArray("ID3\x04\0\0\0\0\0\x0a", 10) + QByteArray(10, '\0');
    const QString oga = TestEnvironment::writeFile(u("twotags/Zwei Tags.oga"), tag + tag + vorbisThenOpus(u("twotags")));
    AudioMergeViewModel vm;
    vm.addFiles({ oga });
    ASSERT_TRUE(TestEnvironment::waitUntil(
        [&] { return !vm.isConverting() && WorkPool::shared().running().isEmpty() && durationsKnown(vm); }, 60000));
    QCoreApplication::processEvents();
    ASSERT_FALSE(vm.mergeError()) << vm.mergeError()->toStdString();
    EXPECT_EQ(names(vm), QStringList({ u("Zwei Tags.oga") }));
    EXPECT_NEAR(vm.totalDuration(), 5.0, 0.2);
}

// A window closed, while its checks run or once they have answered but
// before the answers are taken, and a new one opened at once with the same
// files: the new window's checks are its own, each row gets its length, and
// no copy of either window is left once both are closed.
TEST(AudioMergeViewModelTest, ANewWindowWithTheSameFilesKeepsItsOwnChecks)
{
    const QString chained = makeChainedOgg(home(u("reopen/Kette.ogg")), 2, 3);
    const QString oga = TestEnvironment::writeFile(u("reopen/Anderer Name.oga"), vorbisThenOpus(u("reopen")));
    for (const bool answered : { false, true }) {
        SCOPED_TRACE(answered ? "answered" : "running");
        ASSERT_TRUE(TestEnvironment::waitUntil([] { return WorkPool::shared().running().isEmpty(); }, 60000));
        const QStringList before = workFolders();
        {
            auto first = std::make_unique<AudioMergeViewModel>();
            first->addFiles({ chained, oga });
            if (answered) {
                // No events taken meanwhile: the answers wait in the queue.
                QElapsedTimer spent;
                spent.start();
                while (!WorkPool::shared().running().isEmpty() && spent.elapsed() < 60000)
                    QThread::yieldCurrentThread();
            }
            first.reset();
            AudioMergeViewModel second;
            second.addFiles({ chained, oga });
            ASSERT_TRUE(TestEnvironment::waitUntil([&] { return WorkPool::shared().running().isEmpty() && durationsKnown(second); }, 60000));
            QCoreApplication::processEvents();
            EXPECT_FALSE(second.mergeError()) << second.mergeError()->toStdString();
            EXPECT_EQ(names(second), QStringList({ u("Kette.ogg"), u("Anderer Name.oga") }));
            EXPECT_NEAR(second.totalDuration(), 10.0, 0.3);
        }
        EXPECT_TRUE(everythingEnded(before)) << "left: " << workFolders().join(u(" ")).toStdString();
    }
}

// One Opus chain behind two tags, as ffmpeg reads it from its first page:
// joined as behind one tag, not refused as damaged.
TEST(AudioMergeViewModelTest, AnOpusFileOfOneChainBehindTwoTagsIsJoined)
{
    const QByteArray tag = QByteArray("ID3\x04\0\0\0\0\0\x0a", 10) + QByteArray(10, '\0');
    const QByteArray opus = fileBytes(makeAudio(home(u("onechain/src.opus")), u("sine=duration=3"), { u("-c:a"), u("libopus"), u("-f"), u("ogg") }));
    const QString path = TestEnvironment::writeFile(u("onechain/Zwei Tags.opus"), tag + tag + opus);
    AudioMergeViewModel vm;
    vm.addFiles({ path });
    ASSERT_TRUE(TestEnvironment::waitUntil(
        [&] { return !vm.isConverting() && WorkPool::shared().running().isEmpty() && durationsKnown(vm); }, 60000));
    QCoreApplication::processEvents();
    ASSERT_FALSE(vm.mergeError()) << vm.mergeError()->toStdString();
    EXPECT_EQ(names(vm), QStringList({ u("Zwei Tags.opus") }));
    EXPECT_NEAR(vm.totalDuration(), 3.0, 0.2);
}
