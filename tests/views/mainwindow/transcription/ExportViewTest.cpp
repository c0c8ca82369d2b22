// The export tab on screen: what shows with and without a target, and how it
// looks in both languages and appearances.
#include "app/AppState.h"
#include "core/SettingsKeys.h"
#include "models/Customer.h"
#include "models/Transcription.h"
#include "platform/NotificationService.h"
#include "platform/Paths.h"
#include "platform/persistence/ModelContext.h"
#include "platform/UserDefaults.h"
#include "presentation/ExportViewModel.h"
#include "services/export/ObsidianExportService.h"
#include "services/store/DatabaseService.h"
#include "support/CollectingNotifications.h"
#include "support/FullDisk.h"
#include "support/IdleRecorder.h"
#include "support/SmallDisk.h"
#include "support/TestEnvironment.h"
#include "support/ui/ScreenShots.h"
#include "views/mainwindow/transcription/ExportView.h"
#include "views/shared/BriselButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
// The fixed date and title matter to callers: they give the note the name "2024-05-03 -
// Quartalsplanung Q3.md", which the full-disk test looks for. No status is set, so the tests that
// export this meeting rely on the transcript text being enough. The meeting is inserted into the
// shared context but not saved; a test that needs it on disk has to save it itself.
std::shared_ptr<Transcription> storedMeeting()
{
    auto meeting = Transcription::create(QStringLiteral("Quartalsplanung Q3"), QDateTime(QDate(2024, 5, 3), QTime(9, 0)), QStringLiteral("de"));
    meeting->setTranscriptText(QStringLiteral("Hallo"));
    DatabaseService::shared().modelContext().insert(meeting);
    return meeting;
}
}

TEST(ExportViewTest, TargetStatesAndScreens)
{
    CollectingNotifications notes;
    // The address of a local is handed over, so the end of the test puts null in its place before
    // notes is destroyed.
    NotificationService::setShared(&notes);
    AppState state(std::make_unique<IdleRecorder>());
    auto meeting = storedMeeting();

    {
        // This part has to run before the vault path is set below, because it checks the tab while
        // no target is configured.
        ExportView view(meeting, state);
        view.resize(560, 720);
        view.show();
        EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("exportNoTargetBox"))->isVisible());
        EXPECT_FALSE(view.findChild<BriselButton*>(QStringLiteral("exportButton"))->isEnabled());
    }
    // The view comes from a factory, so it is built inside the render call and still finds no
    // target in the settings.
    ScreenShots::render(QStringLiteral("export-tab-no-target"), [&] { return new ExportView(meeting, state); }, QSize(560, 640));

    QTemporaryDir vault;
    // The setting stays in place for the rest of the test. Each block below builds a new view
    // after it, so an open tab picking up a changed target is not covered here.
    UserDefaults::standard().setString(SettingsKeys::exportObsidianVaultPath, vault.path());
    {
        ExportView view(meeting, state);
        view.resize(560, 720);
        view.show();
        EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("exportNoTargetBox"))->isVisible());
        // The success box is checked right after the click with no event processing between, so
        // the export has to finish within the click.
        view.findChild<BriselButton*>(QStringLiteral("exportButton"))->click();
        EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("exportSuccessBox"))->isVisible());
        // Checked after the export, when the success box and the hint about Obsidian take up room
        // as well.
        EXPECT_TRUE(ScreenShots::clippedTexts(&view).isEmpty()) << qPrintable(ScreenShots::clippedTexts(&view).join(QLatin1Char('\n')));
        // Nothing here takes "obsidian:" addresses: the button cannot work, and the tab says why.
        EXPECT_FALSE(view.findChild<BriselButton*>(QStringLiteral("exportOpenInObsidian"))->isEnabled());
        EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("exportObsidianMissing"))->isVisible());
    }
    // The returned path is the installed entry's file, needed again to delete it. An empty path
    // means nothing was installed, and the block below would have nothing to find.
    const QString entry = TestEnvironment::installObsidianHandler();
    ASSERT_FALSE(entry.isEmpty());
    {
        ExportView view(meeting, state);
        view.resize(560, 720);
        view.show();
        // The same unchanged meeting goes to the same vault a second time. Nothing here answers an
        // overwrite question, unlike in the full-disk test, so this export has to pass without
        // one.
        view.findChild<BriselButton*>(QStringLiteral("exportButton"))->click();
        EXPECT_TRUE(view.findChild<BriselButton*>(QStringLiteral("exportOpenInObsidian"))->isEnabled());
        EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("exportObsidianMissing"))->isVisible());
    }
    // The entry is a file that would outlive the test. It goes before the last screenshot, so that
    // view is built without the handler.
    QFile::remove(entry);
    ScreenShots::render(QStringLiteral("export-tab-exported"), [&] { return new ExportView(meeting, state); }, QSize(560, 720));
    NotificationService::setShared(nullptr);
}

// In a window of its default size the tab is shorter than its options: the
// outcome of an export appears below them and is scrolled into view, the
// success above the copy's confirmation.
TEST(ExportViewTest, TheOutcomeOfAnExportIsScrolledIntoView)
{
    CollectingNotifications notes;
    NotificationService::setShared(&notes);
    AppState state(std::make_unique<IdleRecorder>());
    QTemporaryDir vault;
    UserDefaults::standard().setString(SettingsKeys::exportObsidianVaultPath, vault.path());
    // Turning the prompt copy on makes one export produce two results, the success box and the
    // confirmation below it. The lower one is what has to be scrolled to.
    UserDefaults::standard().setBool(SettingsKeys::exportCopyAgentPromptOnExport, true);
    ExportView view(storedMeeting(), state);
    // The tab's share of the main window at its default size of 1000 × 700.
    view.resize(560, 400);
    view.show();
    // Lets the pending layout finish, so the scroll position and the widget positions are real
    // before anything is measured.
    QApplication::processEvents();
    auto* scroll = view.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // isVisible() stays true for a widget that is merely scrolled out of sight, so the rectangle
    // is also mapped into the viewport and must lie in it completely. In a viewport 400 high, a
    // row 40 high at y 380 ends at 419 and does not count.
    const auto inView = [&](const char* name) {
        QWidget* w = view.findChild<QWidget*>(QString::fromLatin1(name));
        const QRect r(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
        return w->isVisible() && scroll->viewport()->rect().contains(r);
    };
    // Starting at the top shows that a later scroll position comes from the export.
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
    view.findChild<BriselButton*>(QStringLiteral("exportButton"))->click();
    ASSERT_TRUE(view.findChild<QWidget*>(QStringLiteral("exportSuccessBox"))->isVisible());
    ASSERT_TRUE(view.findChild<QWidget*>(QStringLiteral("exportConfirmation"))->isVisible());
    // The boxes have to be visible at once, but the scrolling may need further turns of the event
    // loop, so only this check waits.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return inView("exportConfirmation"); }))
        << "scrolled to " << scroll->verticalScrollBar()->value() << " of " << scroll->verticalScrollBar()->maximum();
    NotificationService::setShared(nullptr);
}

TEST(ExportViewTest, AFullDiskShowsTheErrorAndLeavesTheNoteAndTheMeetingAsTheyWere)
{
    if (!FullDisk::runsHere())
        return;
    CollectingNotifications notes;
    NotificationService::setShared(&notes);
    AppState state(std::make_unique<IdleRecorder>());
    auto meeting = storedMeeting();
    FullDisk disk;
    UserDefaults::standard().setString(SettingsKeys::exportObsidianVaultPath, disk.folder());

    ExportView view(meeting, state);
    view.resize(560, 720);
    view.show();
    auto* exportButton = view.findChild<BriselButton*>(QStringLiteral("exportButton"));
    // The first export still has room. It supplies the note's bytes and the export time that the
    // failed attempt is compared with.
    exportButton->click();
    ASSERT_TRUE(view.findChild<QWidget*>(QStringLiteral("exportSuccessBox"))->isVisible());
    const QString note = disk.folder() + QStringLiteral("/2024-05-03 - Quartalsplanung Q3.md");
    QFile written(note);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray before = written.readAll();
    // The same QFile is opened again after the failed export, which needs it closed here.
    written.close();
    const auto exportedAt = meeting->lastExportedAt();
    ASSERT_TRUE(exportedAt);

    // "Erneut exportieren" onto the full disk, overwriting as asked.
    disk.setFreeBytes(0);
    // The new text makes the next note differ from the one on disk. With the old text, an
    // overwrite could leave equal bytes and go unnoticed.
    meeting->setTranscriptText(QStringLiteral("Hallo, und noch viel mehr."));
    // The overwrite question is a modal box that holds up the click below, so the answer has to
    // come from a timer started beforehand. Every 10 ms it looks for an active message box and
    // presses the button with the destructive role, which does not depend on the button's wording.
    // Without such a box it does nothing.
    QTimer overwrite;
    QObject::connect(&overwrite, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::DestructiveRole)
                    b->click();
    });
    overwrite.start(10);
    exportButton->click();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return view.findChild<QWidget*>(QStringLiteral("exportErrorRow"))->isVisible(); }));
    // From here on no message box may be answered automatically.
    overwrite.stop();
    EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("exportSuccessBox"))->isVisible());
    EXPECT_TRUE(ScreenShots::clippedTexts(&view).isEmpty()) << qPrintable(ScreenShots::clippedTexts(&view).join(QLatin1Char('\n')));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), before) << "the earlier note is untouched";
    EXPECT_EQ(meeting->lastExportedAt(), exportedAt) << "not marked exported";

    // The error as it shows, for a meeting that was never exported.
    auto other = Transcription::create(QStringLiteral("Budgetrunde"), QDateTime(QDate(2024, 5, 6), QTime(14, 0)), QStringLiteral("de"));
    other->setTranscriptText(QStringLiteral("Hallo"));
    DatabaseService::shared().modelContext().insert(other);
    ScreenShots::render(QStringLiteral("export-tab-disk-full"), [&] {
        // Set in the factory, so every view that is rendered meets a full disk.
        disk.setFreeBytes(0);
        auto* v = new ExportView(other, state);
        v->findChild<BriselButton*>(QStringLiteral("exportButton"))->click();
        return v;
    }, QSize(560, 720));
    // The failed exports must not leave even a partial note under the final name.
    EXPECT_FALSE(QFile::exists(disk.folder() + QStringLiteral("/2024-05-06 - Budgetrunde.md")));
    NotificationService::setShared(nullptr);
}

// A meeting still being transcribed, or whose transcription was cancelled,
// has no transcript to export: the tab's own button is disabled and says
// why, a click and Return write nothing, and the door of every export
// refuses as well. Once the transcript is there, it is exported.
// The library's disk is full: a company's export folder saved as its default
// is said as not saved, in words, and stays chosen for this export; nothing
// says "Als Standard gespeichert". With room again the same button saves it.
TEST(ExportViewTest, ADefaultFolderTheLibraryCannotWriteIsNotSaidAsSaved)
{
    // Only the data folder lies on the small disk. The export folder is a separate temporary
    // directory, so what fails later is saving the default, not reaching the folder.
    const SmallDisk disk(Paths::dataDir(), "8m");
    if (!disk.mounted)
        GTEST_SKIP() << "mounting a small tmpfs is not allowed here";
    // The store is dropped after the mount, so the next use of shared() opens it anew on the small
    // disk.
    DatabaseService::resetForTesting();
    // Locals are destroyed in reverse order: the view and the state go first, then this guard
    // resets the store, and the disk goes last. Declared before the disk, the guard would run only
    // after the disk was gone.
    const auto closeStore = qScopeGuard([] { DatabaseService::resetForTesting(); });
    AppState state(std::make_unique<IdleRecorder>());
    ModelContext& ctx = DatabaseService::shared().modelContext();
    auto company = Customer::create(QStringLiteral("Nordwind"));
    ctx.insert(company);
    auto meeting = storedMeeting();
    meeting->setCustomers({company.get()});
    // Saved while there is still room, so that the company and the meeting are not among the
    // changes that fail later.
    ASSERT_TRUE(DatabaseService::shared().save());
    QTemporaryDir folder;
    ExportView view(meeting, state);
    view.resize(560, 720);
    view.show();
    // Filled only after the first save and after the view is built, so the button's save is the
    // one that runs out of room.
    disk.fill();
    view.model().chooseFolder(folder.path());
    view.findChild<QAbstractButton*>(QStringLiteral("exportSaveAsDefault"))->click();
    QApplication::processEvents();
    EXPECT_NE(view.model().copyConfirmation(), QStringLiteral("Als Standard gespeichert"));
    ASSERT_TRUE(view.model().exportError().has_value());
    // Only the beginning is compared; the message may go on with details.
    EXPECT_TRUE(view.model().exportError()->startsWith(QStringLiteral("Nicht als Standard gespeichert"))) << view.model().exportError()->toStdString();
    EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("exportErrorRow"))->isVisible());
    EXPECT_EQ(view.model().manualFolder(), folder.path()) << "the chosen folder went with the failed save";
    // Each rendered view chooses the folder and fails to save it for itself, since the error
    // belongs to the view's own model. This has to happen before the disk is released.
    const auto shots = ScreenShots::renderChecked(QStringLiteral("export-tab-default-not-saved"), [&]() -> QWidget* {
        auto* shown = new ExportView(meeting, state);
        shown->model().chooseFolder(folder.path());
        shown->findChild<QAbstractButton*>(QStringLiteral("exportSaveAsDefault"))->click();
        return shown;
    }, QSize(560, 720));
    EXPECT_TRUE(shots.clipped.isEmpty()) << shots.clipped.join(u'|').toStdString();

    // The first view still holds the chosen folder, so pressing the same button is enough to
    // retry.
    disk.release();
    view.findChild<QAbstractButton*>(QStringLiteral("exportSaveAsDefault"))->click();
    QApplication::processEvents();
    EXPECT_EQ(view.model().copyConfirmation(), QStringLiteral("Als Standard gespeichert"));
    EXPECT_FALSE(view.model().exportError().has_value());
    // The successful save must also leave nothing pending in the context from the failed attempts.
    EXPECT_FALSE(ctx.hasChanges());
}

// Each status gets its own view, and each way to export is tried on it: the button, the Return key
// and the service itself. The last part keeps one view open while the status changes to complete.
TEST(ExportViewTest, NoNoteIsWrittenWithoutAFinishedTranscript)
{
    AppState state(std::make_unique<IdleRecorder>());
    QTemporaryDir vault;
    UserDefaults::standard().setString(SettingsKeys::exportObsidianVaultPath, vault.path());
    auto meeting = Transcription::create(QStringLiteral("Wochenrunde"), QDateTime(QDate(2024, 5, 3), QTime(9, 0)), QStringLiteral("de"));
    DatabaseService::shared().modelContext().insert(meeting);
    const QString running = QStringLiteral("Die Transkription dieses Meetings läuft noch: exportiert wird erst das fertige Transkript.");
    const QString none = QStringLiteral("Dieses Meeting hat noch kein Transkript, das exportiert werden könnte.");
    // The three statuses of a running transcription share one reason. A failed one gets the other,
    // since waiting would not bring a transcript.
    const struct {
        const char* status;
        QString reason;
    } cases[] = {{"converting", running}, {"uploading", running}, {"transcribing", running}, {"failed", none}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        meeting->setStatusRaw(QString::fromLatin1(c.status));
        ExportView view(meeting, state);
        view.resize(560, 720);
        view.show();
        auto* button = view.findChild<BriselButton*>(QStringLiteral("exportButton"));
        EXPECT_FALSE(button->isEnabled());
        EXPECT_TRUE(button->toolTip().contains(c.reason)) << button->toolTip().toStdString();
        EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("exportUnreadableRow"))->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        // Return goes to the view, not to the button, so a shortcut that bypasses the disabled
        // button would be noticed.
        QTest::keyClick(&view, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("exportSuccessBox"))->isVisible());
        // Calling the service directly leaves the button out, so the refusal has to come from the
        // service too, with the same words as the tooltip.
        const auto door = ObsidianExportService::exportTranscription(*meeting, vault.path(), true);
        ASSERT_FALSE(door);
        EXPECT_EQ(door.error().description(), c.reason);
        // All cases share one vault, so a note from an earlier status would show up here as well.
        EXPECT_TRUE(QDir(vault.path()).isEmpty());
    }
    ScreenShots::render(QStringLiteral("export-tab-transcribing"), [&] {
        // The loop ends on "failed", so the status has to be put back for the picture.
        meeting->setStatusRaw(QStringLiteral("transcribing"));
        return new ExportView(meeting, state);
    }, QSize(560, 640));

    // The transcription ends while the tab is on screen.
    meeting->setStatusRaw(QStringLiteral("transcribing"));
    ExportView view(meeting, state);
    view.resize(560, 720);
    view.show();
    auto* button = view.findChild<BriselButton*>(QStringLiteral("exportButton"));
    ASSERT_FALSE(button->isEnabled());
    // The text is set before the status, so whatever reacts to "complete" already finds a
    // transcript. The same view stays open, and its button has to become enabled without being
    // rebuilt.
    meeting->setTranscriptText(QStringLiteral("A: Hallo."));
    meeting->setStatusRaw(QStringLiteral("complete"));
    QApplication::processEvents();
    ASSERT_TRUE(button->isEnabled());
    EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("exportUnreadableRow"))->isVisible());
    button->click();
    EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("exportSuccessBox"))->isVisible());
    // The exact list also proves that the refused attempts above left no file behind.
    EXPECT_EQ(QDir(vault.path()).entryList(QDir::Files), QStringList {QStringLiteral("2024-05-03 - Wochenrunde.md")});
}

// Whatever the title, the note is written, under the name the preview shows:
// line breaks and control characters become a blank, and a long title is cut
// at a whole character so that the name and the temporary file written first
// beside it fit the file system's 255 bytes. A title that fits keeps its name.
TEST(ExportViewTest, EveryTitleIsWrittenUnderTheNameThePreviewShows)
{
    AppState state(std::make_unique<IdleRecorder>());
    // The date and separator take 13 bytes, the title 226 and ".md" 3, which makes 242 and leaves
    // 13 of the 255 for the temporary file's longer name. With ".txt" the same title comes to 243
    // and is cut.
    const QString fits = QString(226, QLatin1Char('x'));
    // Cut names are measured in UTF-8 bytes. For the y title, 13 + 215 + 11 for the mark + 3 is
    // 242 again. An "ä" takes two bytes, so 107 of them give 241, and one more would give 243.
    // Line breaks and control characters between words become one blank, and blanks at the end are
    // dropped, while direction marks such as U+202E vanish without a blank. A title of blanks
    // alone leaves just the date and the separator.
    const struct {
        QString title;
        const char* format;
        QString name;
    } cases[] = {
        {fits, "markdown", QStringLiteral("2024-05-03 - ") + fits + QStringLiteral(".md")},
        // A cut title carries the meeting's mark, " (" and eight digits of its id and ")".
        {fits, "plaintext", QStringLiteral("2024-05-03 - ") + QString(214, QLatin1Char('x')) + QStringLiteral("{mark}.txt")},
        {QString(235, QLatin1Char('y')), "markdown", QStringLiteral("2024-05-03 - ") + QString(215, QLatin1Char('y')) + QStringLiteral("{mark}.md")},
        {QString(120, QChar(0x00E4)), "markdown", QStringLiteral("2024-05-03 - ") + QString(107, QChar(0x00E4)) + QStringLiteral("{mark}.md")},
        {QStringLiteral("Plan\r\nQ3\x01" "Ende\u2028"), "markdown", QStringLiteral("2024-05-03 - Plan Q3 Ende.md")},
        {QStringLiteral(" \t "), "markdown", QStringLiteral("2024-05-03 - .md")},
        {QStringLiteral("Rechnung\u202Efdp.exe"), "markdown", QStringLiteral("2024-05-03 - Rechnungfdp.exe.md")},
        {QStringLiteral("\u200EA\u200F\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069\u061CB"), "plaintext",
            QStringLiteral("2024-05-03 - AB.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // A new vault for each case lets the check at the end expect exactly one file.
        QTemporaryDir vault;
        UserDefaults::standard().setString(SettingsKeys::exportObsidianVaultPath, vault.path());
        UserDefaults::standard().setString(SettingsKeys::exportFormat, QString::fromLatin1(c.format));
        auto meeting = Transcription::create(c.title, QDateTime(QDate(2024, 5, 3), QTime(9, 0)), QStringLiteral("de"));
        meeting->setTranscriptText(QStringLiteral("Hallo"));
        DatabaseService::shared().modelContext().insert(meeting);
        // The mark comes from the meeting's id, which exists only once the meeting is created, so
        // the table holds a placeholder. The copy is needed because replace() changes the string
        // in place. Names without the placeholder stay as they are.
        const QString name = QString(c.name).replace(
            QStringLiteral("{mark}"), QStringLiteral(" (") + meeting->id().toString(QUuid::WithoutBraces).left(8) + QStringLiteral(")"));
        ExportView view(meeting, state);
        view.resize(560, 720);
        view.show();
        // Zero-width spaces in the label are not part of the file name, so they are taken out
        // before comparing.
        const QString shown = view.findChild<QLabel*>(QStringLiteral("exportPreviewFileName"))->text().remove(QChar(0x200B));
        EXPECT_EQ(shown, name);
        view.findChild<BriselButton*>(QStringLiteral("exportButton"))->click();
        EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("exportSuccessBox"))->isVisible());
        // Hidden files are listed too, so a temporary file left beside the note would be found
        // even if its name began with a dot.
        EXPECT_EQ(QDir(vault.path()).entryList(QDir::Files | QDir::Hidden), QStringList {name});
    }
    // The setting is shared and the last case left it at "plaintext"; the picture below and later
    // tests would otherwise inherit that.
    UserDefaults::standard().setString(SettingsKeys::exportFormat, QStringLiteral("markdown"));
    // A cut title's name with its mark, as the preview shows it.
    ScreenShots::render(QStringLiteral("export-cut-title"), [&] {
        // Eight repeats of 37 characters make 296, far beyond what fits, so the name is certain to
        // be cut and to carry the mark.
        auto meeting = Transcription::create(QStringLiteral("Größere Abstimmung über die Übergabe ").repeated(8),
            QDateTime(QDate(2024, 5, 3), QTime(9, 0)), QStringLiteral("de"));
        meeting->setTranscriptText(QStringLiteral("Hallo"));
        DatabaseService::shared().modelContext().insert(meeting);
        // The cast makes the factory return a plain QWidget pointer.
        return static_cast<QWidget*>(new ExportView(meeting, state));
    }, QSize(560, 720));
}
