// The audio merge screen over the window's one model: what shows in which
// state, the row buttons, and a look at it in both languages and appearances.
#include "platform/Paths.h"
#include "presentation/merge/AudioMergeViewModel.h"
#include "services/audio/AudioFileKinds.h"
#include "services/audio/FFmpegLocator.h"
#include "support/AudioTestUtil.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"
#include "support/ui/FindWidget.h"
#include "support/ui/ScreenShots.h"
#include "views/merge/AudioFileRow.h"
#include "views/merge/AudioMergeView.h"
#include "views/shared/BriselButton.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace AudioTestUtil;

namespace {
// The sources hold umlauts and "…" as UTF-8, so literals are decoded explicitly.
QString u(const char* s) { return QString::fromUtf8(s); }

using UiTest::find;

// Asks whether the widget would be visible if root were, so the answer does not depend on the
// window being on screen. The name must exist, because the result of the search is dereferenced.
bool shown(QWidget* root, const char* name) { return find(root, name)->isVisibleTo(root); }

// Clicks one of a row's buttons where the row paints it.
void clickRowButton(QAbstractItemView* list, int row, QRect MergeRowControls::Geometry::*part)
{
    const QModelIndex index = list->model()->index(row, 0);
    // The buttons are painted by the row and are no widgets of their own, so the click goes to the
    // viewport, at the centre of the rectangle that the member pointer picks from the row's
    // geometry.
    const auto g = AudioFileRow::geometry(list->visualRect(index), index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, (g.*part).center());
}
}

// Walks one model through its whole life: empty, one file, two files, reordered, named, merging,
// done, handed over and empty again. Each stage starts from the state the one before left, so
// steps cannot be moved freely.
TEST(AudioMergeViewTest, StatesRowsAndTheHandOver)
{
    // Three and two seconds make the total of 0:05 expected further down, and the two formats make
    // the merge handle a mix.
    const QString a = makeAudio(home(u("in/Kickoff Meeting.mp3")), u("sine=duration=3"), { u("-c:a"), u("libmp3lame") });
    const QString b = makeAudio(home(u("in/Zweiter Teil.wav")), u("sine=duration=2"));
    ManualClock clock;
    // Entered before the model is made, so the delay before the import form runs on this clock,
    // while ffmpeg runs in real time.
    ManualClock::Scope scope(clock);
    AudioMergeViewModel vm;
    QString handedOver;
    // Stands in for the real import form and records the file it is given. It captures handedOver
    // by reference, so that string is declared before the screen that calls it.
    auto factory = [&](const QString& file, QWidget* parent) {
        handedOver = file;
        auto* sheet = new QDialog(parent);
        sheet->setObjectName(u("importSheet"));
        return sheet;
    };

    ScreenShots::render(u("audio-merge-empty"), [&] { return new AudioMergeView(vm, factory); }, QSize(720, 520));
    auto screen = std::make_unique<AudioMergeView>(vm, factory);
    screen->resize(720, 900);
    screen->show();
    EXPECT_TRUE(shown(screen.get(), "dropZone"));
    EXPECT_FALSE(shown(screen.get(), "fileListSection"));
    EXPECT_FALSE(shown(screen.get(), "mergeButton"));
    // The picker offers the kinds every road into the pipeline takes.
    QTest::mouseClick(find<QWidget>(screen.get(), "dropZone"), Qt::LeftButton);
    auto* picker = screen->findChild<QFileDialog*>(u("audioFilePicker"));
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->nameFilters(), QStringList { AudioFileKinds::nameFilter() });
    picker->reject();
    // The keyboard opens it as the click does: a drag is not the only other road.
    auto* zone = find<QWidget>(screen.get(), "dropZone");
    for (const Qt::Key key : { Qt::Key_Space, Qt::Key_Return }) {
        // Lets the previous picker finish closing before the drop zone gets the focus again.
        QApplication::processEvents();
        zone->setFocus(Qt::TabFocusReason);
        QTest::keyClick(zone, key);
        QFileDialog* opened = nullptr;
        // Rejected pickers may still be children of the screen under the same name, so only a
        // visible one counts as newly opened.
        for (QFileDialog* d : screen->findChildren<QFileDialog*>(u("audioFilePicker")))
            if (d->isVisible())
                opened = d;
        ASSERT_TRUE(opened) << QKeySequence(key).toString().toStdString();
        opened->reject();
    }

    // One file is enough for the list and the output section, but a merge needs two, so the button
    // stays away.
    vm.addFiles({ a });
    EXPECT_TRUE(shown(screen.get(), "fileListSection"));
    EXPECT_TRUE(shown(screen.get(), "outputSection"));
    EXPECT_FALSE(shown(screen.get(), "mergeButton"));
    vm.addFiles({ b });
    // The lengths are read in the background. The limit lies just under 3 + 2 seconds because an
    // encoded file is not exactly as long as asked.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return vm.totalDuration() > 4.9; }, 30000));
    EXPECT_TRUE(shown(screen.get(), "mergeButton"));
    EXPECT_EQ(find<QLabel>(screen.get(), "fileCount")->text(), u("Dateien (2)"));
    EXPECT_EQ(find<QLabel>(screen.get(), "totalDuration")->text(), u("Gesamt: 0:05"));
    EXPECT_TRUE(find<QLineEdit>(screen.get(), "outputFileName")->text().startsWith(u("Meeting-")));

    // Down on the first row, then the first row's disabled up does nothing.
    auto* list = find<QAbstractItemView>(screen.get(), "fileList");
    // The second file moves to the top. The click on "up" that follows meets the first row, which
    // has nowhere to go, so the order must stay.
    clickRowButton(list, 0, &MergeRowControls::Geometry::down);
    EXPECT_TRUE(vm.audioFiles().items()[0].url.endsWith(u("Zweiter Teil.wav")));
    clickRowButton(list, 0, &MergeRowControls::Geometry::up);
    EXPECT_TRUE(vm.audioFiles().items()[0].url.endsWith(u("Zweiter Teil.wav")));

    // An empty name disables the merge; typing one enables it.
    auto* name = find<QLineEdit>(screen.get(), "outputFileName");
    // The name is emptied and typed through the field and then read from the model, which shows
    // that the edits arrive there and that the button follows them.
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Backspace);
    EXPECT_EQ(vm.outputFileName(), QString());
    EXPECT_FALSE(find<BriselButton>(screen.get(), "mergeButton")->isEnabled());
    QTest::keyClicks(name, u("Gesamt"));
    EXPECT_EQ(vm.outputFileName(), u("Gesamt"));
    EXPECT_TRUE(find<BriselButton>(screen.get(), "mergeButton")->isEnabled());

    QTest::mouseClick(find<BriselButton>(screen.get(), "mergeButton"), Qt::LeftButton);
    // The progress and the disabled button are expected right after the click, before any waiting,
    // so a second click cannot start another merge.
    EXPECT_TRUE(shown(screen.get(), "mergeProgressView"));
    EXPECT_EQ(find<BriselButton>(screen.get(), "mergeButton")->title(), u("Wird zusammengeführt..."));
    EXPECT_FALSE(find<BriselButton>(screen.get(), "mergeButton")->isEnabled());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !vm.isMerging(); }, 60000));
    EXPECT_TRUE(shown(screen.get(), "successRow"));
    EXPECT_EQ(find<QLabel>(screen.get(), "mergedFileName")->text(), u("Gesamt.mp3"));
    // The form opens half a second later.
    EXPECT_FALSE(screen->findChild<QDialog*>(u("importSheet")));
    // The clock has not moved since the merge ended, however long that took, so the form cannot
    // have opened earlier; 500 milliseconds make it due.
    clock.advance(500);
    ASSERT_TRUE(screen->findChild<QDialog*>(u("importSheet")));
    EXPECT_TRUE(handedOver.endsWith(u("/Gesamt.mp3")));
    screen->findChild<QDialog*>(u("importSheet"))->reject();
    // Closing the form must also reset the model's flag, which would otherwise still ask for it.
    EXPECT_FALSE(vm.showImportSheet());
    EXPECT_EQ(ScreenShots::clippedTexts(screen.get()), QStringList());
    ScreenShots::render(u("audio-merge-done"), [&] { return new AudioMergeView(vm, factory); }, QSize(720, 980));

    // Removing every row through its button brings the large drop zone back.
    clickRowButton(list, 1, &MergeRowControls::Geometry::remove);
    clickRowButton(list, 0, &MergeRowControls::Geometry::remove);
    EXPECT_TRUE(vm.audioFiles().items().isEmpty());
    EXPECT_FALSE(shown(screen.get(), "fileListSection"));
    EXPECT_FALSE(shown(screen.get(), "successRow"));
}

// Both inputs last five seconds and the script reports position 2.50 at speed 2.0x. That is 25 %
// of 10 seconds, shown as 0:02 because fractions are cut off; the 7.5 seconds left take 3.75 at
// that speed, shown as 3.
TEST(AudioMergeViewTest, ProgressAndErrorRows)
{
    // An ffmpeg that reports a position and then takes its time.
    FakeFFmpeg fake(writeScript(home(u("bin/slow")),
        "printf 'size=1kB time=00:00:02.50 bitrate=1 speed=2.0x\\r' >&2\nexec sleep 3\n"));
    const QString a = makeAudio(home(u("in/a.wav")), u("sine=duration=5"));
    const QString b = makeAudio(home(u("in/b.wav")), u("sine=duration=5"));
    AudioMergeViewModel vm;
    // The third file is never created, so it raises an error and adds nothing to the total: the
    // two good files give the 10 seconds, and the limit of 9.9 waits for both.
    vm.addFiles({ a, b, home(u("in/broken.xyz")) });
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return vm.totalDuration() > 9.9 && vm.mergeError(); }, 30000));
    vm.performMerge();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return vm.mergeCurrentTime() > 0; }, 30000));
    // The screen is built while the merge is already running, so it has to take the progress from
    // the model and not from a change it witnessed. No import form is reached here, hence no
    // factory.
    auto screen = std::make_unique<AudioMergeView>(vm, nullptr);
    screen->resize(720, 900);
    screen->show();
    EXPECT_EQ(find<QLabel>(screen.get(), "mergePercent")->text(), u("25 %"));
    EXPECT_EQ(find<QLabel>(screen.get(), "mergeTime")->text(), u("0:02 / 0:10"));
    EXPECT_EQ(find<QLabel>(screen.get(), "mergeSpeed")->text(), u("2.0x"));
    EXPECT_EQ(find<QLabel>(screen.get(), "mergeRemaining")->text(), u("~3 Sek. verbleibend"));
    EXPECT_EQ(ScreenShots::clippedTexts(screen.get()), QStringList());
    ScreenShots::render(u("audio-merge-progress"), [&] { return new AudioMergeView(vm, nullptr); }, QSize(720, 900));
    // It ends without a file: the error row explains, and its × closes it.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !vm.isMerging(); }, 30000));
    // The script ends successfully but writes no output, so the error must come from the absent
    // file.
    EXPECT_TRUE(shown(screen.get(), "errorRow"));
    EXPECT_FALSE(shown(screen.get(), "mergeProgressView"));
    QTest::mouseClick(find(screen.get(), "dismissError"), Qt::LeftButton);
    EXPECT_FALSE(shown(screen.get(), "errorRow"));
}

// A merge the user gives up on: "Abbrechen" beside its progress ends ffmpeg
// at once; nothing is left in Downloads, no error is shown, and the files
// stay for another try.
TEST(AudioMergeViewTest, ARunningMergeCanBeCancelled)
{
    // The script would hold the merge for a minute. With exec, sleep takes the shell's place, so
    // ending the process ends the wait too; otherwise sleep could live on as a child.
    FakeFFmpeg fake(writeScript(home(u("bin/slower")),
        "printf 'size=1kB time=00:00:01.00 bitrate=1 speed=1.0x\\r' >&2\nexec sleep 60\n"));
    const QString a = makeAudio(home(u("in/Übergabe 1.wav")), u("sine=duration=5"));
    const QString b = makeAudio(home(u("in/Übergabe 2.wav")), u("sine=duration=5"));
    AudioMergeViewModel vm;
    vm.addFiles({ a, b });
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return vm.canMerge(); }, 30000));
    vm.performMerge();
    // Waits for the first reported position, so that ffmpeg is known to be running when it is
    // cancelled.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return vm.mergeCurrentTime() > 0; }, 30000));
    auto screen = std::make_unique<AudioMergeView>(vm, nullptr);
    screen->resize(720, 900);
    screen->show();
    ASSERT_TRUE(shown(screen.get(), "mergeCancelButton"));
    EXPECT_EQ(ScreenShots::clippedTexts(screen.get()), QStringList());
    QElapsedTimer took;
    took.start();
    QTest::mouseClick(find(screen.get(), "mergeCancelButton"), Qt::LeftButton);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !vm.isMerging(); }, 30000));
    // Well under the script's 60 seconds, so the merge cannot have ended by itself.
    EXPECT_LT(took.elapsed(), 10000) << "ffmpeg was ended, not waited for";
    EXPECT_FALSE(vm.mergeError().has_value());
    EXPECT_FALSE(shown(screen.get(), "errorRow"));
    EXPECT_FALSE(shown(screen.get(), "mergeProgressView"));
    EXPECT_EQ(vm.audioFiles().items().size(), 2u);
    EXPECT_TRUE(vm.canMerge());
    QStringList left;
    // Hidden files are listed too, and the output name is looked for anywhere in a file's name, so
    // a temporary file with a prefix or another ending is found as well.
    for (const QString& file : QDir(Paths::downloadsDir()).entryList(QDir::Files | QDir::Hidden))
        if (file.contains(vm.outputFileName()))
            left << file;
    EXPECT_EQ(left, QStringList()) << "nothing half-written is left";
}

// A ".wma" is converted before it joins the list; the row that says so has
// "Abbrechen": ffmpeg ends, the file is not added, and no failure is named.
TEST(AudioMergeViewTest, AConversionBeforeTheListCanBeCancelled)
{
    // Five minutes of sound keep the conversion busy long enough to be cancelled in the middle.
    const QString wma = makeAudio(home(u("in/Übergabe Straße.wma")), u("sine=duration=300"));
    AudioMergeViewModel vm;
    auto screen = std::make_unique<AudioMergeView>(vm, nullptr);
    screen->resize(720, 900);
    screen->show();
    vm.addFiles({ wma });
    // Conversion is expected to be under way as soon as addFiles() returns; no event loop runs in
    // between.
    ASSERT_TRUE(vm.isConverting());
    ASSERT_TRUE(shown(screen.get(), "conversionRow"));
    EXPECT_EQ(find<QLabel>(screen.get(), "conversionRunning")->text(), u("Datei wird umgewandelt …"));
    EXPECT_EQ(ScreenShots::clippedTexts(screen.get()), QStringList());
    ScreenShots::render(u("audio-merge-converting"), [&] {
        auto* view = new AudioMergeView(vm, nullptr);
        return view;
    }, QSize(720, 520));
    QTest::mouseClick(find(screen.get(), "conversionCancelButton"), Qt::LeftButton);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !vm.isConverting(); }, 30000));
    EXPECT_FALSE(shown(screen.get(), "conversionRow"));
    EXPECT_TRUE(vm.audioFiles().items().isEmpty());
    EXPECT_FALSE(vm.mergeError().has_value());
    EXPECT_FALSE(shown(screen.get(), "errorRow"));
    // Half-converted files must be gone from the folder, hidden ones included. A folder that does
    // not exist gives an empty list as well.
    EXPECT_EQ(QDir(AudioMergeViewModel::conversionFolder(wma)).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Files that cannot be joined leave the list and are named, each on a line
// of the error row, with the reason.
TEST(AudioMergeViewTest, FilesThatCannotBeJoinedAreNamedInTheErrorRow)
{
    const QString a = makeAudio(home(u("in/Teil 1.mp3")), u("sine=duration=3"));
    const QString b = makeAudio(home(u("in/Teil 2.wav")), u("sine=duration=2"));
    // Two ways of not being sound in spite of the ending ".mp3": a file without a byte, and one
    // that holds plain text.
    const QString empty = TestEnvironment::writeFile(u("in/Leer.mp3"), "");
    const QString text = TestEnvironment::writeFile(u("in/Notizen vom Workshop am Montag.mp3"), "Das ist kein Ton\n");
    AudioMergeViewModel vm;
    // The unusable files stand between and after the good ones, so dropping them must not disturb
    // the others.
    vm.addFiles({ a, empty, b, text });
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return vm.audioFiles().items().size() == 2 && vm.canMerge(); }, 30000));
    auto screen = std::make_unique<AudioMergeView>(vm, nullptr);
    screen->resize(720, 900);
    screen->show();
    EXPECT_TRUE(shown(screen.get(), "errorRow"));
    // Two refused files make two lines, and so one line break.
    EXPECT_EQ(find<QLabel>(screen.get(), "errorText")->text().count(QLatin1Char('\n')), 1);
    // The error only informs: the two files that remain can still be merged.
    EXPECT_TRUE(find<BriselButton>(screen.get(), "mergeButton")->isEnabled());
    EXPECT_EQ(ScreenShots::clippedTexts(screen.get()), QStringList());
    ScreenShots::render(u("audio-merge-refused"), [&] { return new AudioMergeView(vm, nullptr); }, QSize(720, 900));
}
