/*
 * Drives the Workshop start screen as a user would, with clicks, typed keys and the file dialog,
 * and checks when its start button opens. A WorkshopStartViewModel holds the form and the view
 * shows it; most tests give each screen a model of its own, while others keep the model beyond the
 * screen to see what survives or ends with it. Picked files are checked off the main thread, so a
 * test waits for the check before it reads the file row. AppState carries the error notice and the
 * running-job flag that the screen reacts to.
 */
#include "app/AppState.h"
#include "app/WindowIdentifiers.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "platform/Paths.h"
#include "presentation/ImportReviewModel.h"
#include "services/audio/AudioFileKinds.h"
#include "services/store/DatabaseService.h"
#include "support/AudioTestUtil.h"
#include "support/IdleRecorder.h"
#include "support/TestEnvironment.h"
#include "support/ui/ScreenShots.h"
#include "views/shared/BriselButton.h"
#include "views/workshop/WorkshopModeCard.h"
#include "views/mainwindow/MainWindowView.h"
#include "views/workshop/WorkshopStartView.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
// Shares one AppState per test and the database's model context. Screens have to be shown before
// they are checked, because isVisible() is false for everything inside a hidden window.
class WorkshopStartViewTest : public ::testing::Test {
protected:
    // Held by pointer so that TearDown can destroy it at a chosen moment, after the trimmer
    // windows were told to close.
    std::unique_ptr<AppState> state = std::make_unique<AppState>(std::make_unique<IdleRecorder>());
    ModelContext& ctx = DatabaseService::shared().modelContext();

    void TearDown() override
    {
        // A trimmer is a top-level window of its own, so it is looked up by object name among the
        // application's windows instead of below a screen.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == WindowIdentifiers::audioTrimmer)
                w->close();
        state.reset();
    }
    // Neither list is inserted in name order, so a test that expects sorted rows cannot pass on
    // insertion order. Three of the four people contain "an" and one does not.
    void seed()
    {
        for (const char* name : { "Anna Berg", "Bob", "Jan Vogel", "Hanna Kraus" })
            ctx.insert(StoredParticipant::create(QString::fromUtf8(name), std::nullopt, std::nullopt, nullptr));
        for (const char* name : { "Nordwerk AG", "Acme", "Brandt & Söhne" }) {
            auto c = Customer::create(QString::fromUtf8(name));
            ctx.insert(c);
        }
    }
    // A screen with a form of its own, gone with it.
    WorkshopStartView* make()
    {
        // The view takes the model by reference, so the model is built first and then becomes the
        // screen's child. Qt deletes children in the QObject base destructor, so the model is
        // still there while the view's own destructor runs. It also makes the model reachable
        // through findChild. The caller owns the returned screen.
        auto* model = new WorkshopStartViewModel(*state, ctx);
        auto* screen = new WorkshopStartView(*model);
        model->setParent(screen);
        return screen;
    }
    static void pick(QWidget* screen, const QString& file)
    {
        // An empty form offers chooseFileButton, one with a file otherFileButton; the visible one
        // is clicked, so this works for a first pick and for a replacement. The screen must
        // already be shown.
        screen->findChild<QAbstractButton*>(QStringLiteral("chooseFileButton"))->isVisible()
            ? screen->findChild<QAbstractButton*>(QStringLiteral("chooseFileButton"))->click()
            : screen->findChild<QAbstractButton*>(QStringLiteral("otherFileButton"))->click();
        // click() has returned by now, so the dialog must be open without blocking and sit below
        // the screen in the object tree.
        auto* dialog = screen->findChild<QFileDialog*>(QStringLiteral("workshopFileDialog"));
        ASSERT_TRUE(dialog);
        // The same kinds as every other road into the pipeline.
        EXPECT_EQ(dialog->nameFilters(), QStringList { AudioFileKinds::nameFilter() });
        dialog->selectFile(file);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object
        // system.
        QMetaObject::invokeMethod(dialog, "accept");
        // The file is checked off the main thread before the row shows it.
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            // Waits for the end of the check, not for a picked file, so it also returns for a file
            // that is refused. The row has to be visible by the time accept() returns, or the wait
            // would end at once.
            return !screen->findChild<QWidget*>(QStringLiteral("fileCheckRunning"))->isVisible();
        }, 15000));
    }
    static QListView* list(QWidget* screen, const char* name) { return screen->findChild<QListView*>(QString::fromLatin1(name)); }
    static void clickRow(QListView* view, int row)
    {
        // Item views receive mouse events on their viewport, and visualRect is in viewport
        // coordinates. The row must be laid out and within the visible part for the click to hit
        // it.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 0)).center());
    }
};
}

TEST_F(WorkshopStartViewTest, ANewScreenOffersTheKeynoteAndWaitsForAFile)
{
    // Hands over a new screen on each call, which lets the screenshot and the checks below work on
    // separate ones.
    auto render = [&] {
        auto* screen = make();
        screen->resize(760, 1100);
        screen->show();
        return screen;
    };
    ScreenShots::render(QStringLiteral("workshop-start-empty"), render, QSize(760, 1100));
    std::unique_ptr<QWidget> screen(render());
    auto* keynote = screen->findChild<WorkshopModeCard*>(QStringLiteral("keynoteCard"));
    EXPECT_TRUE(keynote->isSelected());
    EXPECT_FALSE(screen->findChild<WorkshopModeCard*>(QStringLiteral("openCard"))->isSelected());
    EXPECT_TRUE(screen->findChild<QLabel*>(QStringLiteral("introText"))->text().startsWith(QStringLiteral("Der Workshop-Modus")));
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("hintTitle"))->text(), QStringLiteral("Einzelne Publikums-Personen mit Namen?"));
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("hauptsprecherSektion"))->isVisible());
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("chooseFileButton"))->isVisible());
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("pickedFileRow"))->isVisible());
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("chipRow"))->isVisible());
    // Nothing is picked and no speaker is typed, so the start is closed although a mode is already
    // selected.
    EXPECT_FALSE(screen->findChild<QAbstractButton*>(QStringLiteral("startButton"))->isEnabled());
    // The chosen language is told apart by its button style: German is preselected.
    EXPECT_EQ(screen->findChild<BriselButton*>(QStringLiteral("language-de"))->buttonStyle(), BriselButton::ButtonStyle::primary);
    EXPECT_EQ(ScreenShots::clippedTexts(screen.get()), QStringList());

    // Open mode swaps the texts and drops the main speaker; a typed name waits for keynote mode.
    QTest::keyClicks(screen->findChild<QLineEdit*>(QStringLiteral("mainSpeakerField")), QStringLiteral("Gast"));
    screen->findChild<QAbstractButton*>(QStringLiteral("openCard"))->click();
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("hauptsprecherSektion"))->isVisible());
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("hintTitle"))->text(), QStringLiteral("Erkennung ist nicht perfekt"));
    // Back in keynote mode the field must still hold the name typed before it was hidden.
    keynote->click();
    EXPECT_EQ(screen->findChild<QLineEdit*>(QStringLiteral("mainSpeakerField"))->text(), QStringLiteral("Gast"));
}

TEST_F(WorkshopStartViewTest, FileSpeakerAndCompaniesOpenTheStart)
{
    seed();
    // A tone of three seconds: the details end in 0:03, while the cost line counts it as 1 min.
    // The file's base name becomes the suggested title.
    const QString audio = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Workshops/Workshop Juni.m4a")),
        QStringLiteral("sine=frequency=440:duration=3"), { QStringLiteral("-c:a"), QStringLiteral("aac") });
    // Fills the form in the order a user would. "an" is typed but no hit is chosen, so the list of
    // hits is still open on the returned screen.
    auto render = [&] {
        auto* screen = make();
        screen->resize(760, 1250);
        screen->show();
        pick(screen, audio);
        QTest::keyClicks(screen->findChild<QLineEdit*>(QStringLiteral("mainSpeakerField")), QStringLiteral("an"));
        clickRow(list(screen, "companyList"), 0);
        clickRow(list(screen, "companyList"), 2);
        // The scroll area lays out the grown sections on its next turn of the event loop.
        QApplication::processEvents();
        return screen;
    };
    ScreenShots::render(QStringLiteral("workshop-start-filled"), render, QSize(760, 1250));
    // In a maximized window the form stands beside what the Workshop is,
    // instead of one narrow column beside an empty two thirds.
    const auto wide = [&] {
        QWidget* screen = render();
        // The screen is laid out narrow first and widened afterwards, so this also covers the
        // switch between the two layouts.
        screen->resize(1500, 900);
        QApplication::processEvents();
        return screen;
    };
    ScreenShots::render(QStringLiteral("workshop-start-maximized"), wide, QSize(1500, 900));
    {
        std::unique_ptr<QWidget> screen(wide());
        const QWidget* about = screen->findChild<QWidget*>(QStringLiteral("workshopAbout"));
        const QWidget* form = screen->findChild<QWidget*>(QStringLiteral("workshopForm"));
        ASSERT_TRUE(about && form);
        // The form must begin to the right of the description with a gap between them: with the
        // description ending at 500, 501 passes and 500 does not.
        EXPECT_GT(form->x(), about->x() + about->width());
        // Together the two must take more than 1000 of the 1500 pixels, over two thirds of the
        // window.
        EXPECT_GT(about->width() + form->width(), 1000);
        screen->resize(760, 1250);
        QApplication::processEvents();
        // The minus one allows the two to touch: with a description from 0 to a height of 200, a
        // form at 200 passes and one at 199, which would overlap, fails.
        EXPECT_GT(form->y(), about->y() + about->height() - 1) << "one under the other where it is narrow";
    }
    std::unique_ptr<QWidget> screen(render());

    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("pickedFileName"))->text(), QStringLiteral("Workshop Juni.m4a"));
    // Only the end is compared, because the text before it depends on the encoded file.
    EXPECT_TRUE(screen->findChild<QLabel*>(QStringLiteral("pickedFileDetails"))->text().endsWith(QStringLiteral(" · 0:03")));
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("pickedFileCost"))->text(), QStringLiteral("Geschätzte Kosten: ~0,00 EUR (1 min)"));
    EXPECT_EQ(screen->findChild<QLineEdit*>(QStringLiteral("titleField"))->text(), QStringLiteral("Workshop Juni"));
    // "an": Anna Berg, Hanna Kraus, Jan Vogel, in name order.
    QListView* hits = list(screen.get(), "suchTreffer");
    ASSERT_TRUE(hits->isVisible());
    // The search ignores case and matches inside a name as well as at its start, which is why
    // three people are found.
    ASSERT_EQ(hits->model()->rowCount(), 3);
    EXPECT_EQ(hits->model()->index(0, 0).data().toString(), QStringLiteral("Anna Berg"));
    EXPECT_EQ(hits->model()->index(2, 0).data().toString(), QStringLiteral("Jan Vogel"));
    // Two chips, in name order, and a start that is open.
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("chipRow"))->isVisible());
    EXPECT_EQ(screen->findChildren<QWidget*>(QStringLiteral("companyChip")).size(), 2);
    EXPECT_TRUE(screen->findChild<QAbstractButton*>(QStringLiteral("startButton"))->isEnabled());
    EXPECT_EQ(ScreenShots::clippedTexts(screen.get()), QStringList());

    // Choosing the hit fills the field and closes the list; a chip's cross deselects.
    clickRow(hits, 0);
    EXPECT_EQ(screen->findChild<QLineEdit*>(QStringLiteral("mainSpeakerField"))->text(), QStringLiteral("Anna Berg"));
    EXPECT_FALSE(hits->isVisible());
    // The first button inside the chip is its cross. The count below follows without a turn of the
    // event loop, so the chip has to leave the object tree within the click; one that merely
    // waited for deferred deletion would still be found.
    screen->findChildren<QWidget*>(QStringLiteral("companyChip")).first()->findChild<QAbstractButton*>()->click();
    EXPECT_EQ(screen->findChildren<QWidget*>(QStringLiteral("companyChip")).size(), 1);

    // A blank speaker closes the start again; a running job does too.
    auto* field = screen->findChild<QLineEdit*>(QStringLiteral("mainSpeakerField"));
    field->clear();
    // Spaces alone do not count as a speaker, although the field is no longer empty.
    QTest::keyClicks(field, QStringLiteral("   "));
    EXPECT_FALSE(screen->findChild<QAbstractButton*>(QStringLiteral("startButton"))->isEnabled());
    // The typed name is not one of the seeded people in full, so free text is enough to open the
    // start.
    QTest::keyClicks(field, QStringLiteral("Anna"));
    EXPECT_TRUE(screen->findChild<QAbstractButton*>(QStringLiteral("startButton"))->isEnabled());
    // A running job closes it too, and the screen says why.
    auto* reason = screen->findChild<QLabel*>(QStringLiteral("startWaitReason"));
    EXPECT_FALSE(reason->isVisible());
    // Sets the flag without a real job. The screen is read right after it, so it must follow the
    // change within this call.
    state->setIsTranscribing(true);
    EXPECT_FALSE(screen->findChild<QAbstractButton*>(QStringLiteral("startButton"))->isEnabled());
    EXPECT_TRUE(reason->isVisible());
    EXPECT_EQ(reason->text().toStdString(),
        "Eine andere Aufnahme wird gerade transkribiert. Der Workshop kann danach gestartet werden.");
    EXPECT_EQ(ScreenShots::clippedTexts(screen.get()), QStringList());
    // Rendered while the flag is still set, so the new screen shows the reason from the start. It
    // also shows that a file can be picked while a job runs.
    ScreenShots::render(QStringLiteral("workshop-start-waiting"), render, QSize(760, 1250));
    state->setIsTranscribing(false);
    EXPECT_TRUE(screen->findChild<QAbstractButton*>(QStringLiteral("startButton"))->isEnabled());
    EXPECT_FALSE(reason->isVisible());

    // "Vorher kürzen" opens the trimmer on the picked file.
    screen->findChild<QAbstractButton*>(QStringLiteral("trimFirstButton"))->click();
    int trimmers = 0;
    // Each window adds 1 when it carries the trimmer's name and is visible, otherwise 0, so a
    // second trimmer would fail the check just as a missing one would. TearDown closes the one
    // left open.
    for (QWidget* w : QApplication::topLevelWidgets())
        trimmers += w->objectName() == WindowIdentifiers::audioTrimmer && w->isVisible();
    EXPECT_EQ(trimmers, 1);
}

// A file the check refuses never becomes the picked file: the error banner
// names it and the start stays closed.
TEST_F(WorkshopStartViewTest, ARefusedFileLeavesTheStartClosed)
{
    // The name ends like an audio file but the content is plain text, so the refusal has to come
    // from looking into the file and not from its extension.
    const QString notes = TestEnvironment::writeFile(QStringLiteral("Workshops/Notizen.mp3"), "Kein Ton, nur ein Text.\n\n");
    std::unique_ptr<QWidget> screen(make());
    screen->resize(760, 1100);
    screen->show();
    // Open mode needs no main speaker, so the missing file is what keeps the start closed at the
    // end.
    screen->findChild<QAbstractButton*>(QStringLiteral("openCard"))->click();
    pick(screen.get(), notes);
    // The notice is an optional; without one the test stops here instead of dereferencing it.
    ASSERT_TRUE(state->errorNotice().has_value());
    EXPECT_EQ(state->errorNotice()->text, QStringLiteral("„Notizen.mp3“ kann nicht importiert werden. Die Datei enthält keine Tonspur."));
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("chooseFileButton"))->isVisible());
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("pickedFileRow"))->isVisible());
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("pickedFileCost"))->isVisible());
    EXPECT_FALSE(screen->findChild<QAbstractButton*>(QStringLiteral("startButton"))->isEnabled());
}

// The section's screen is made anew on every visit; the form it shows is the
// window's, so a file picked before a look at the library is still there.
TEST_F(WorkshopStartViewTest, APickedFileWaitsWhileTheUserLooksAtAnotherSection)
{
    const QString audio = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Workshops/Keynote Mai.m4a")),
        QStringLiteral("sine=frequency=440:duration=3"), { QStringLiteral("-c:a"), QStringLiteral("aac") });
    // Runs inside the whole main window, since it is the window that keeps the form between two
    // visits to the section.
    MainWindowView window(*state);
    window.resize(1200, 800);
    window.show();
    auto* sidebar = window.findChild<QListView*>(QStringLiteral("sidebarList"));
    // Clicks the sidebar row with the given text and returns the Workshop screen, or null when the
    // section now open is another one. An unknown section clicks nothing.
    auto go = [&](const QString& section) {
        QAbstractItemModel* rows = sidebar->model();
        for (int i = 0; i < rows->rowCount(); ++i)
            if (rows->index(i, 0).data().toString() == section) {
                QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualRect(rows->index(i, 0)).center());
                break;
            }
        // The screen left behind goes on the next turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Looked up anew each time, because a pointer from an earlier visit is invalid once that
        // screen has been deleted.
        return window.findChild<QWidget*>(QStringLiteral("workshopStart"));
    };
    QWidget* screen = go(QStringLiteral("Workshop"));
    ASSERT_TRUE(screen);
    pick(screen, audio);
    QTest::keyClicks(screen->findChild<QLineEdit*>(QStringLiteral("mainSpeakerField")), QStringLiteral("Jan Vogel"));

    EXPECT_FALSE(go(QStringLiteral("Transkripte"))) << "the workshop screen is gone";
    screen = go(QStringLiteral("Workshop"));
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("pickedFileRow"))->isVisible());
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("pickedFileName"))->text(), QStringLiteral("Keynote Mai.m4a"));
    EXPECT_EQ(screen->findChild<QLineEdit*>(QStringLiteral("titleField"))->text(), QStringLiteral("Keynote Mai"));
    EXPECT_EQ(screen->findChild<QLineEdit*>(QStringLiteral("mainSpeakerField"))->text(), QStringLiteral("Jan Vogel"));
    // An open start shows that file and speaker are both back in the form, not just their texts on
    // the screen.
    EXPECT_TRUE(screen->findChild<QAbstractButton*>(QStringLiteral("startButton"))->isEnabled());
}

// A file of two sound streams is checked (and copied) before it is taken:
// the screen says so with an "Abbrechen", leaving the Workshop (the screen
// goes) ends the check and its copy, and the file taken shows as the user's
// own, with its name and size, not as the copy made of it.
TEST_F(WorkshopStartViewTest, TheCheckHasAnAbbrechenEndsWithTheScreenAndShowsTheUsersFile)
{
    // Two tones of 20 seconds are mapped into one file as separate streams, which is what makes
    // the check produce a copy.
    const QString tracks = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Workshops/Bildschirm.mka")),
        QStringLiteral("sine=frequency=300:duration=20[out0];sine=frequency=500:duration=20[out1]"),
        {QStringLiteral("-map"), QStringLiteral("0:0"), QStringLiteral("-map"), QStringLiteral("0:1"), QStringLiteral("-c:a"),
            QStringLiteral("libvorbis")});
    // Lists the temp folder with its subfolders and hidden files, sorted because QDirIterator
    // promises no order and the lists are compared as a whole.
    const auto files = [] {
        QStringList all;
        QDirIterator it(Paths::tempDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            all << it.next();
        all.sort();
        return all;
    };
    // Taken after the source file is made and before the first check starts, so whatever is there
    // beyond this list at the end comes from a check, the screenshot's included.
    const QStringList before = files();
    // Declared outside the screens and not their child, so it can still be asked about the check
    // after a screen is gone.
    WorkshopStartViewModel model(*state, ctx);
    const auto checking = [&] {
        auto* screen = new WorkshopStartView(model);
        screen->resize(760, 1100);
        screen->show();
        // Hands over the file as the dialog would, after show(), so the screen is visible when the
        // check begins.
        model.handleImportResult({tracks});
        return screen;
    };
    ScreenShots::render(QStringLiteral("workshop-start-checking"), [&] {
        WorkshopStartView* screen = make();
        screen->resize(760, 1100);
        screen->show();
        // Uses the screen's own model, found as its child, and so leaves the shared one untouched.
        screen->findChild<WorkshopStartViewModel*>()->handleImportResult({tracks});
        return screen;
    }, QSize(760, 1100));
    {
        std::unique_ptr<QWidget> screen(checking());
        EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("fileCheckRunning"))->isVisible());
        auto* cancel = screen->findChild<QAbstractButton*>(QStringLiteral("fileCheckCancel"));
        ASSERT_TRUE(cancel && cancel->isVisible());
        EXPECT_EQ(ScreenShots::clippedTexts(screen.get()), QStringList());
        QTest::mouseClick(cancel, Qt::LeftButton);
        // Cancelling takes effect at once: model and row are read without a wait.
        EXPECT_FALSE(model.isChecking());
        EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("fileCheckRunning"))->isVisible());
    }
    {
        // The user leaves the Workshop while the check runs.
        std::unique_ptr<QWidget> screen(checking());
        ASSERT_TRUE(model.isChecking());
    }
    // The model outlived the screen, so it was the screen's end that stopped the check.
    EXPECT_FALSE(model.isChecking());
    // The condition is never met, so this turns the event loop for the full two seconds. A result
    // that still arrives late would show up as a picked file or a leftover copy in the checks
    // below.
    TestEnvironment::waitUntil([] { return false; }, 2000);
    EXPECT_FALSE(model.pickedURL());
    EXPECT_EQ(files(), before) << "no copy is left of the checks given up on";

    // This third check is left to finish; the same model has to accept a file after two checks
    // were ended early.
    std::unique_ptr<QWidget> screen(checking());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return model.pickedURL().has_value(); }, 60000));
    QApplication::processEvents();
    // The model points at the copy, while name, size and title on the screen must come from the
    // user's file.
    EXPECT_NE(*model.pickedURL(), tracks);
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("pickedFileName"))->text(), QStringLiteral("Bildschirm.mka"));
    // The expected size is worked out from the source file, so showing the copy's size would fail
    // unless both read the same.
    EXPECT_TRUE(screen->findChild<QLabel*>(QStringLiteral("pickedFileDetails"))
                    ->text()
                    .startsWith(ImportReviewModel::sizeText(QFileInfo(tracks).size()) + QStringLiteral(" · ")));
    EXPECT_EQ(screen->findChild<QLineEdit*>(QStringLiteral("titleField"))->text(), QStringLiteral("Bildschirm"));
}
