#include "app/AppState.h"
#include "app/RecordingClock.h"
#include "models/Customer.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/AppLogger.h"
#include "platform/WorkPool.h"
#include "core/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/ModelContext.h"
#include "platform/persistence/SqliteDatabase.h"
#include "presentation/SidebarModel.h"
#include "presentation/TranscriptRowModel.h"
#include "presentation/MainWindowViewModel.h"
#include "presentation/library/LibraryViewModel.h"
#include "services/cloud/CloudSessionFile.h"
#include "services/store/DatabaseService.h"
#include "services/store/DemoModeService.h"
#include "platform/Paths.h"
#include "platform/SingleInstance.h"
#include "support/FailingReads.h"
#include "support/FifoTrap.h"
#include "support/FileReads.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/StoreRestarts.h"
#include "support/TestEnvironment.h"
#include "support/ui/MainWindowRig.h"
#include "support/ui/ScreenShots.h"
#include "views/AppWindowRegistry.h"
#include "views/RootView.h"
#include "views/mainwindow/MainWindowView.h"
#include "views/mainwindow/ReviewWaitingBand.h"
#include "views/mainwindow/SidebarDelegate.h"
#include "views/mainwindow/library/TranscriptionListView.h"
#include "localization/LocalizationService.h"
#include "views/shared/Color.h"
#include "views/shared/SymbolView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QListView>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {
const QString kCancelSaveLine = QStringLiteral("cancelSave: review sheet geschlossen (non-destruktiv, WAV bleibt erhalten)");

ErrorNotice notice(const QString& text, std::function<void()> retry)
{
    ErrorNotice n;
    n.text = text;
    n.retry = std::move(retry);
    return n;
}

std::shared_ptr<Transcription> meeting(const QString& title)
{
    return DatabaseService::shared().createTranscription(title, QDateTime::currentDateTimeUtc(), nullptr, std::nullopt,
        QStringLiteral("de"), false);
}

using Rig = MainWindowRig;

int cancelSaveLines()
{
    AppLogger::shared().flush();
    return int(TestEnvironment::readLog().count(kCancelSaveLine));
}
}

TEST(MainWindowViewTest, SidebarCountsTheLibraryAndTheDetailColumnWaitsForASelection)
{
    for (const char* title : {"Weekly", "Kickoff", "Review"})
        meeting(QString::fromUtf8(title));
    Rig r;
    r.open();
    auto* list = r.find<QListView>("sidebarList");
    ASSERT_NE(list, nullptr);
    QStringList rows;
    for (int i = 0; i < list->model()->rowCount(); ++i)
        rows << list->model()->index(i, 0).data().toString();
    EXPECT_EQ(rows.join(QLatin1Char('|')),
        QStringLiteral("Willkommen|Bibliothek|Transkripte|Teilnehmer|Unternehmen|Aufnahme|Neue Aufnahme|Audio importieren|"
                       "Sprachmemo importieren|Werkzeuge|Prompts|Audio zusammenführen|Transkripte zusammenführen|Workshop|"
                       "Einstellungen"));
    const QModelIndex library = list->model()->index(2, 0);
    EXPECT_EQ(library.data(SidebarModel::CountRole).toLongLong(), 3);
    EXPECT_EQ(r.shownSection(), QStringLiteral("Willkommen"));
    EXPECT_TRUE(list->selectionModel()->isSelected(list->model()->index(0, 0)));

    // Choosing the library row shows the library, still without detail column.
    list->selectionModel()->setCurrentIndex(library, QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(r.shownSection(), QStringLiteral("Transkripte"));
    EXPECT_TRUE(r.find("detailColumn")->isHidden());

    r.state.setNavigateToTranscription(meeting(QStringLiteral("Neu")));
    EXPECT_EQ(library.data(SidebarModel::CountRole).toLongLong(), 4) << "the save of the new meeting recounts";
    r.clock.advance(100);
    EXPECT_FALSE(r.find("detailColumn")->isHidden());
    EXPECT_LE(r.find("contentColumn")->maximumWidth(), 450);

    // A command is no selectable row: clicking it leaves the section alone.
    const QModelIndex importAudio = list->model()->index(7, 0);
    EXPECT_FALSE(list->model()->flags(importAudio) & Qt::ItemIsSelectable);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(importAudio).center());
    EXPECT_EQ(r.shownSection(), QStringLiteral("Transkripte"));
    EXPECT_FALSE(r.find("detailColumn")->isHidden());
}

// A large library's meetings wait while the window comes up: the sidebar
// counts them in the file, and a click on the library, or the moment after
// the window showed, reads them all.
TEST(MainWindowViewTest, TheMeetingsOfALargeLibraryAreReadAfterTheWindowAndWholeWhenTheLibraryOpens)
{
    for (const char* title : {"Weekly", "Weekly", "Review"})
        meeting(QString::fromUtf8(title));
    ASSERT_TRUE(DatabaseService::shared().save());
    const qint64 bar = ModelContext::setReadAfterOpeningFromRowsForTesting(1);
    const auto back = qScopeGuard([bar] { ModelContext::setReadAfterOpeningFromRowsForTesting(bar); });
    const int meetings = Transcription::entityDescription().index;
    for (const bool byClick : {true, false}) {
        SCOPED_TRACE(byClick ? "the library clicked" : "the window's wish");
        DatabaseService::resetForTesting();
        ASSERT_FALSE(DatabaseService::start());
        Rig r;
        r.open();
        ModelContext& context = DatabaseService::shared().modelContext();
        EXPECT_TRUE(context.waitsToRead(meetings)) << "the window read the meetings";
        auto* list = r.find<QListView>("sidebarList");
        ASSERT_NE(list, nullptr);
        const QModelIndex library = list->model()->index(2, 0);
        EXPECT_EQ(library.data(SidebarModel::CountRole).toLongLong(), 3);
        if (byClick) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(library).center());
            EXPECT_EQ(r.shownSection(), QStringLiteral("Transkripte"));
            // The library opens at once and says that it is being read.
            EXPECT_TRUE(context.waitsToRead(meetings)) << "opening the library read the meetings on the spot";
            auto* reading = r.find("libraryReading");
            ASSERT_NE(reading, nullptr);
            EXPECT_TRUE(reading->isVisible());
            {
                // How it looks, the read held back meanwhile so that every picture shows it.
                MainWindowViewModel windowModel(r.state);
                LibraryViewModel waiting(context, r.state, windowModel);
                context.stopReadingAside();
                const auto shots = ScreenShots::renderChecked(QStringLiteral("library-reading"),
                    [&]() -> QWidget* { return new TranscriptionListView(waiting); }, QSize(560, 420));
                EXPECT_TRUE(shots.clipped.isEmpty()) << shots.clipped.join(QStringLiteral("; ")).toStdString();
                EXPECT_EQ(waiting.content(), LibraryViewModel::Content::reading);
                context.readWaitingRowsAside();
            }
            auto* field = r.find<QLineEdit>("librarySearchField");
            ASSERT_NE(field, nullptr);
            // A search typed meanwhile narrows the meetings as they fill in,
            // once read beside the window.
            field->setText(QStringLiteral("Rev"));
            r.clock.advance(LibraryViewModel::searchDebounceMs);
            auto* rows = r.find<QAbstractItemView>("libraryList");
            ASSERT_NE(rows, nullptr);
            EXPECT_TRUE(TestEnvironment::waitUntil([&] { return rows->isVisible() && rows->model()->rowCount() == 1; }));
            EXPECT_FALSE(context.waitsToRead(meetings));
            field->clear();
            r.clock.advance(LibraryViewModel::searchDebounceMs);
            EXPECT_TRUE(TestEnvironment::waitUntil([&] { return rows->model()->rowCount() == 3; }));
            EXPECT_FALSE(reading->isVisible());
        } else {
            DatabaseService::shared().startUpkeep();
            r.clock.advance(DatabaseService::readWaitingRowsAfterShowMs);
            // Read beside the window, in steps between its events.
            EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !context.waitsToRead(meetings); }));
        }
        EXPECT_FALSE(context.waitsToRead(meetings));
        EXPECT_EQ(DatabaseService::shared().fetchAllTranscriptions().size(), 3u);
        EXPECT_EQ(library.data(SidebarModel::CountRole).toLongLong(), 3);
    }
}

// A search typed while the meetings are read beside the window is answered
// from the file and leaves the read to its steps: nothing on its road (the
// answer, the list's narrowing, the rows drawn) reads the meetings at once,
// and the list narrows once they are read.
TEST(MainWindowViewTest, ASearchTypedWhileTheMeetingsAreReadLeavesTheReadToItsSteps)
{
    for (const char* title : {"Weekly", "Weekly", "Review"})
        meeting(QString::fromUtf8(title));
    ASSERT_TRUE(DatabaseService::shared().save());
    StoreRestarts::restartWithMeetingsWaiting();
    const int meetings = Transcription::entityDescription().index;
    Rig r;
    r.open();
    ModelContext& context = DatabaseService::shared().modelContext();
    auto* list = r.find<QListView>("sidebarList");
    ASSERT_NE(list, nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(2, 0)).center());
    // Asked for and held, as between two of its steps: nothing below may end it.
    context.stopReadingAside();
    auto* field = r.find<QLineEdit>("librarySearchField");
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("Rev"));
    r.clock.advance(LibraryViewModel::searchDebounceMs);
    r.clock.advance(LibraryViewModel::searchProgressAfterMs);
    ASSERT_TRUE(TestEnvironment::waitUntil([] { return WorkPool::shared().running().isEmpty(); }));
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    r.find("libraryList")->repaint();
    EXPECT_TRUE(context.waitsToRead(meetings)) << "the search read the meetings at once";
    EXPECT_FALSE(context.lastAsideRead().finishedAtOnce);

    context.readWaitingRowsAside();
    auto* rows = r.find<QAbstractItemView>("libraryList");
    ASSERT_NE(rows, nullptr);
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return rows->isVisible() && rows->model()->rowCount() == 1; }));
    EXPECT_FALSE(context.lastAsideRead().finishedAtOnce);
}

// A read of the waiting meetings that fails part-way is said in the window's
// band, with what could not be read, and nothing is written any more.
TEST(MainWindowViewTest, AReadOfTheMeetingsThatFailsPartWayIsSaidAndStopsEveryWrite)
{
    ModelContext& ctx = DatabaseService::shared().modelContext();
    for (int i = 0; i < 2000; ++i)
        ctx.insert(Transcription::create(QStringLiteral("Meeting %1").arg(i), QDateTime(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC).addSecs(i * 60),
            QStringLiteral("de")));
    DatabaseService::checkpoint();
    StoreRestarts::restartWithMeetingsWaiting();
    Rig r;
    r.open();
    ModelContext& context = DatabaseService::shared().modelContext();
    auto* band = r.find("storeDamageNotice");
    ASSERT_NE(band, nullptr);
    EXPECT_TRUE(band->isHidden());
    FailingReads disk;
    // The page in the middle of the meetings' covering index fails, each time.
    const auto [from, to] = FailingReads::middleLeaf(DatabaseService::databaseURL(), Transcription::entityDescription().narrowIndex());
    ASSERT_GT(from, 0);
    disk.failNext(DatabaseService::databaseURL(), 1 << 30, from, to);
    DatabaseService::shared().startUpkeep();
    r.clock.advance(DatabaseService::readWaitingRowsAfterShowMs);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !context.waitsToRead(Transcription::entityDescription().index); }));
    ASSERT_GT(FailingReads::failed(), 0);
    disk.failNext(DatabaseService::databaseURL(), 0);
    EXPECT_FALSE(band->isHidden());
    const QString said = r.find<QLabel>("storeDamageNoticeText")->text();
    EXPECT_TRUE(said.contains(QStringLiteral("Die Meetings der Bibliotheksdatei"))) << said.toStdString();
    EXPECT_TRUE(said.contains(DatabaseService::databaseURL()));
    EXPECT_FALSE(DatabaseService::shared().damage()) << "an I/O error is no damage";
    const auto read = DatabaseService::shared().fetchAllTranscriptions();
    ASSERT_FALSE(read.empty());
    context.remove(read.front().get());
    EXPECT_FALSE(DatabaseService::shared().save());
    SqliteDatabase db;
    ASSERT_TRUE(db.open(DatabaseService::databaseURL(), SqliteDatabase::Mode::ReadOnly));
    EXPECT_EQ(db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM ZTRANSCRIPTION")).value_or(-1), 2000);
    ScreenShots::render(QStringLiteral("main-window-incomplete-read"), [&]() -> QWidget* { return new MainWindowView(r.state); }, QSize(1200, 760));
}

// A meeting's transcript whose page answers with an I/O error, every time,
// when its detail is opened: the band names the meeting and what of it could
// not be read, and nothing the user changes is written any more.
TEST(MainWindowViewTest, ATranscriptThatCannotBeReadIsSaidByItsMeetingAndStopsEveryWrite)
{
    const QByteArray marker = "Zeile-des-Transkripts-";
    QString transcript;
    for (int i = 0; i < 1500; ++i)
        transcript += QString::fromLatin1(marker) + QString::number(i) + QLatin1Char(' ');
    meeting(QStringLiteral("Quartalsgespräch"))->setTranscriptText(transcript);
    ASSERT_TRUE(DatabaseService::shared().save());
    DatabaseService::checkpoint();
    DatabaseService::resetForTesting();
    // Watched from the opening on: the value is read on the store's own connection.
    FailingReads disk(FailingReads::Connections::alsoTheStores);
    disk.watch(DatabaseService::databaseURL());
    ASSERT_FALSE(DatabaseService::start());
    Rig r;
    r.open();
    auto* band = r.find("storeDamageNotice");
    ASSERT_NE(band, nullptr);
    EXPECT_TRUE(band->isHidden());
    const auto [from, to] = FailingReads::overflowPageHolding(DatabaseService::databaseURL(), marker);
    ASSERT_GT(from, 0);
    disk.failNext(DatabaseService::databaseURL(), 1 << 30, from, to);
    const auto shown = DatabaseService::shared().fetchAllTranscriptions().front();
    r.state.setNavigateToTranscription(shown);
    r.clock.advance(100);
    ASSERT_FALSE(r.find("detailColumn")->isHidden());
    ASSERT_GT(FailingReads::failed(), 0) << "the detail did not read the transcript";
    EXPECT_FALSE(band->isHidden());
    const QString said = r.find<QLabel>("storeDamageNoticeText")->text();
    EXPECT_TRUE(said.contains(QStringLiteral("Das Transkript des Meetings „Quartalsgespräch“"))) << said.toStdString();
    EXPECT_TRUE(said.contains(DatabaseService::databaseURL()));
    EXPECT_FALSE(DatabaseService::shared().damage()) << "an I/O error is no damage";
    ScreenShots::render(QStringLiteral("main-window-unreadable-transcript"), [&]() -> QWidget* { return new MainWindowView(r.state); }, QSize(1200, 760));
    // The disk well again: still nothing is written.
    disk.failNext(DatabaseService::databaseURL(), 0);
    shown->setTitle(QStringLiteral("Umbenannt"));
    EXPECT_FALSE(DatabaseService::shared().save());
    SqliteDatabase db;
    ASSERT_TRUE(db.open(DatabaseService::databaseURL(), SqliteDatabase::Mode::ReadOnly));
    EXPECT_EQ(db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM ZTRANSCRIPTION WHERE ZTITLE = 'Quartalsgespräch'")).value_or(-1), 1);
}

TEST(MainWindowViewTest, SidebarCommandsOpenWindowsAndKeepTheSection)
{
    AppWindowRegistry windows;
    WindowRegistry::setShared(&windows);
    int recorderWindows = 0;
    for (const char* id : {"recorder-window", "voice-memos"}) {
        windows.registerScene(QString::fromLatin1(id), [&recorderWindows, id]() -> QWidget* {
            if (QByteArray(id) == "recorder-window")
                ++recorderWindows;
            auto* w = new QWidget;
            w->resize(340, 500);
            return w;
        });
    }
    Rig r;
    r.open();
    auto* list = r.find<QListView>("sidebarList");
    auto click = [&](int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
    };
    click(6); // "Neue Aufnahme"
    ASSERT_NE(windows.window(QStringLiteral("recorder-window")), nullptr);
    click(6);
    EXPECT_EQ(recorderWindows, 1) << "a second request brings the open recorder forward";
    click(8); // "Sprachmemo importieren"
    EXPECT_NE(windows.window(QStringLiteral("voice-memos")), nullptr);
    EXPECT_EQ(r.shownSection(), QStringLiteral("Willkommen"));
    EXPECT_TRUE(list->selectionModel()->isSelected(list->model()->index(0, 0))) << "the welcome row stays marked";

    // The column menu's "Einstellungen" selects the settings row.
    r.find<QMenu>("sidebarMenu")->findChild<QAction*>(QStringLiteral("sidebarMenuSettings"))->trigger();
    EXPECT_EQ(r.shownSection(), QStringLiteral("Einstellungen"));
    EXPECT_EQ(list->selectionModel()->selectedIndexes().value(0).data(SidebarModel::SectionRole).toString(),
        QStringLiteral("Einstellungen"));
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("recorder-window") || w->objectName() == QStringLiteral("voice-memos"))
            delete w;
    WindowRegistry::setShared(nullptr);
}

// The arrows walk the whole sidebar, its commands included: Down from the
// library's last section reaches "Neue Aufnahme", "Audio importieren" and
// "Sprachmemo importieren", Return there runs the command, and the section
// shown stays marked meanwhile. The arrows stopped at the section before.
TEST(MainWindowViewTest, TheSidebarsArrowsReachItsCommands)
{
    AppWindowRegistry windows;
    WindowRegistry::setShared(&windows);
    windows.registerScene(QStringLiteral("recorder-window"), []() -> QWidget* {
        auto* w = new QWidget;
        w->resize(340, 500);
        return w;
    });
    Rig r;
    r.open();
    r.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(r.view.get()));
    auto* list = r.find<QListView>("sidebarList");
    list->setFocus(Qt::TabFocusReason);
    QStringList reached;
    for (int step = 0; step < list->model()->rowCount(); ++step) {
        QTest::keyClick(list, Qt::Key_Down);
        reached << list->currentIndex().data().toString();
    }
    for (const char* command : {"Neue Aufnahme", "Audio importieren", "Sprachmemo importieren"})
        EXPECT_TRUE(reached.contains(QString::fromUtf8(command))) << command << " in " << reached.join(QStringLiteral(", ")).toStdString();
    // Back up to "Neue Aufnahme", with the section the arrows last chose still shown and marked.
    while (list->currentIndex().data().toString() != QStringLiteral("Neue Aufnahme") && !reached.isEmpty()) {
        QTest::keyClick(list, Qt::Key_Up);
        reached.removeLast();
    }
    ASSERT_EQ(list->currentIndex().data().toString(), QStringLiteral("Neue Aufnahme"));
    EXPECT_NE(r.shownSection(), QStringLiteral("<none>"));
    EXPECT_EQ(list->selectionModel()->selectedIndexes().size(), 1) << "the shown section stays marked";
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_NE(windows.window(QStringLiteral("recorder-window")), nullptr);

    // How the keyboard's place on a command looks.
    ScreenShots::renderChecked(QStringLiteral("main-window-sidebar-keyboard"),
        [&]() -> QWidget* { return new MainWindowView(r.state); }, QSize(1000, 700), [](QWidget& screen) -> QWidget* {
            screen.activateWindow();
            (void)QTest::qWaitForWindowActive(&screen);
            auto* sidebar = screen.findChild<QListView*>(QStringLiteral("sidebarList"));
            sidebar->setFocus(Qt::TabFocusReason);
            for (int step = 0; step < 10 && sidebar->currentIndex().data().toString() != localized("Audio importieren"); ++step)
                QTest::keyClick(sidebar, Qt::Key_Down);
            QApplication::processEvents();
            return &screen;
        });
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("recorder-window"))
            delete w;
    WindowRegistry::setShared(nullptr);
}

TEST(MainWindowViewTest, ASectionRequestedBeforeTheWindowIsShownLandsAndIsCleared)
{
    Rig r;
    r.state.setPendingSidebarSection(SidebarSection::settings);
    r.open();
    EXPECT_EQ(r.shownSection(), QStringLiteral("Einstellungen"));
    EXPECT_EQ(r.state.pendingSidebarSection(), std::nullopt);
    auto* list = r.find<QListView>("sidebarList");
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().data(SidebarModel::SectionRole).toString(), QStringLiteral("Einstellungen"));
}

// The library fills the whole width until a transcription is chosen; then its
// column narrows and the rows follow it, badge and all, without a side scroll.
TEST(MainWindowViewTest, LibraryRowsNarrowWithTheirColumnWhenTheDetailOpens)
{
    auto t = meeting(QStringLiteral("Weekly"));
    t->setStatusRaw(QStringLiteral("failed"));
    Rig r;
    r.open();
    r.state.setPendingSidebarSection(SidebarSection::library);
    QApplication::processEvents();
    r.state.setNavigateToTranscription(t);
    r.clock.advance(100);
    QApplication::processEvents();
    auto* list = r.find<QListView>("libraryList");
    ASSERT_NE(list, nullptr);
    ASSERT_FALSE(r.find("detailColumn")->isHidden());
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    EXPECT_LE(list->visualRect(list->model()->index(0, 0)).right(), list->viewport()->rect().right());
}

TEST(MainWindowViewTest, SidebarTitlesStayWholeAtTheDefaultSizeWithTheDetailOpen)
{
    // German titles are the long ones ("Transkripte zusammenführen").
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
    auto t = meeting(QStringLiteral("Kick-off Müller"));
    Rig r;
    // As at start-up: the meeting is chosen before the window has its size.
    r.view = std::make_unique<MainWindowView>(r.state);
    r.state.setNavigateToTranscription(t);
    r.clock.advance(100);
    r.view->resize(1000, 700);
    r.view->show();
    QApplication::processEvents();
    ASSERT_FALSE(r.find("detailColumn")->isHidden());
    auto* list = r.find<QListView>("sidebarList");
    ASSERT_NE(list, nullptr);
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        EXPECT_GE(list->viewport()->width(), SidebarDelegate::fittingWidth(index)) << index.data().toString().toStdString();
    }
    EXPECT_GE(r.find("detailColumn")->width(), MainWindowView::detailMinWidth);
}

TEST(MainWindowViewTest, TwoToastsOneSecondApartShowTheSecondForItsFullTime)
{
    Rig r;
    r.open();
    auto* text = r.find<QLabel>("toastText");
    r.state.setFlashToastMessage(QStringLiteral("Aufnahme gespeichert"));
    EXPECT_TRUE(r.presented("toast"));
    r.clock.advance(1000);
    r.state.setFlashToastMessage(QStringLiteral("Transkription gestartet"));
    r.clock.advance(1999);
    EXPECT_TRUE(r.presented("toast"));
    EXPECT_EQ(text->text(), QStringLiteral("Transkription gestartet"));
    r.clock.advance(1);
    EXPECT_FALSE(r.presented("toast"));
}

TEST(MainWindowViewTest, ErrorBannerOffersErneutOnlyWithARetry)
{
    Rig r;
    r.open();
    int runs = 0;
    r.state.setErrorNotice(notice(QStringLiteral("Upload <b>fehlgeschlagen</b>"), [&runs] { ++runs; }));
    ASSERT_TRUE(r.presented("errorBanner"));
    EXPECT_EQ(r.find<QLabel>("errorBannerText")->text(), QStringLiteral("Upload <b>fehlgeschlagen</b>"));
    EXPECT_EQ(r.find<QLabel>("errorBannerText")->textFormat(), Qt::PlainText);
    auto* retry = r.find<QAbstractButton>("errorRetryButton");
    EXPECT_FALSE(retry->isHidden());
    EXPECT_EQ(retry->text(), QStringLiteral("Erneut"));
    retry->click();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(r.presented("errorBanner"));
    EXPECT_EQ(r.state.errorNotice(), std::nullopt);

    r.state.setErrorNotice(notice(QStringLiteral("Keine Audio-Datei vorhanden"), {}));
    EXPECT_TRUE(r.presented("errorBanner"));
    EXPECT_TRUE(retry->isHidden());
    r.find<QAbstractButton>("errorCloseButton")->click();
    EXPECT_EQ(r.state.errorNotice(), std::nullopt);
}

TEST(MainWindowViewTest, DismissingTheSaveSheetCancelsOnceAndKeepsTheRecording)
{
    Rig r;
    r.open();
    const QString wav = TestEnvironment::writeFile(QStringLiteral("rec/temp_recording_1.wav"), QByteArray(64, 'x'));
    r.state.setPendingWavURL(wav);
    r.state.setPendingFilename(QStringLiteral("Weekly"));

    // Escape only asks while a recording waits; a close by the window system
    // and the request withdrawn from outside (as a save does) each end the
    // request exactly once.
    const int before = cancelSaveLines();
    r.state.setShowReviewSheet(true);
    auto* sheet = r.find<QDialog>("saveSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->size(), QSize(920, 620));
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(sheet, &esc);
    QApplication::processEvents();
    EXPECT_TRUE(sheet->isVisible());
    auto* ask = sheet->findChild<QMessageBox*>(QStringLiteral("discardConfirm"));
    ASSERT_NE(ask, nullptr);
    ask->findChild<QPushButton*>(QStringLiteral("backButton"))->click();
    EXPECT_EQ(cancelSaveLines(), before);
    sheet->done(QDialog::Rejected);
    QApplication::processEvents();
    EXPECT_FALSE(r.state.showReviewSheet());
    EXPECT_EQ(cancelSaveLines(), before + 1);
    EXPECT_TRUE(QFile::exists(wav));
    EXPECT_EQ(r.state.pendingFilename(), QStringLiteral("Weekly")) << "the WAV is still pending";

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    r.state.setShowReviewSheet(true);
    sheet = r.find<QDialog>("saveSheet");
    ASSERT_NE(sheet, nullptr);
    r.state.setShowReviewSheet(false);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(cancelSaveLines(), before + 2);
    EXPECT_TRUE(QFile::exists(wav));
}

TEST(MainWindowViewTest, ReviewSheetFollowsItsContext)
{
    Rig r;
    r.open();
    auto context = std::make_shared<ReviewSheetContext>();
    context->meetingTitle = QStringLiteral("Weekly <i>Sync</i>");
    // A sheet with nothing to decide closes at once; one open line keeps it.
    auto person = StoredParticipant::create(QStringLiteral("Anna"), std::nullopt, std::nullopt, nullptr);
    DatabaseService::shared().modelContext().insert(person);
    context->diffsByParticipant = {{person, {ProfileDiffLine {QStringLiteral("add"), QStringLiteral("Segelt"), std::nullopt}}}};
    r.state.setReviewSheetContext(context);
    QApplication::processEvents();
    auto* sheet = r.find<QDialog>("reviewSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    sheet->reject();
    QApplication::processEvents();
    // The line left undecided was paid for: closing keeps it, in the band,
    // and never brings the sheet back by itself.
    ASSERT_NE(r.state.reviewSheetContext(), nullptr) << "closing the sheet dropped its suggestions";
    EXPECT_EQ(r.state.reviewSheetContext()->diffsByParticipant.size(), 1);
    auto* band = r.find("reviewWaitingBand");
    ASSERT_NE(band, nullptr);
    EXPECT_TRUE(band->isVisible());
    EXPECT_EQ(r.find<QLabel>("reviewWaitingText")->text(), QString::fromUtf8("Profilvorschläge aus „Weekly <i>Sync</i>“ warten auf dich."));
    QApplication::processEvents();
    EXPECT_FALSE(r.view->findChild<QDialog*>(QStringLiteral("reviewSheet")) && r.find<QDialog>("reviewSheet")->isVisible());
    r.find<QAbstractButton>("reviewWaitingOpenButton")->click();
    QApplication::processEvents();
    sheet = r.find<QDialog>("reviewSheet");
    ASSERT_TRUE(sheet && sheet->isVisible()) << "\"Ansehen\" did not bring the suggestions back";
    EXPECT_FALSE(band->isVisible());
    sheet->reject();
    QApplication::processEvents();
    r.find<QAbstractButton>("reviewWaitingDiscardButton")->click();
    EXPECT_EQ(r.state.reviewSheetContext(), nullptr) << "\"Verwerfen\" kept them";
    EXPECT_FALSE(band->isVisible());
}

// Suggestions that come while the user types in a field of the window never
// take the keyboard: the band says they are there, the keyboard and what is
// typed stay in the field, and the sheet opens when the user goes to it.
TEST(MainWindowViewTest, AReviewThatComesWhileTheUserTypesWaitsInTheBand)
{
    Rig r;
    r.open();
    r.openLibrary();
    QApplication::setActiveWindow(r.view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(r.view.get()));
    auto* search = r.find<QLineEdit>("librarySearchField");
    ASSERT_TRUE(search && search->isVisible());
    search->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(search, QStringLiteral("Bud"));
    auto context = std::make_shared<ReviewSheetContext>();
    context->meetingTitle = QStringLiteral("Budgetrunde");
    auto person = StoredParticipant::create(QStringLiteral("Anna"), std::nullopt, std::nullopt, nullptr);
    DatabaseService::shared().modelContext().insert(person);
    context->diffsByParticipant = {{person, {ProfileDiffLine {QStringLiteral("add"), QStringLiteral("Segelt"), std::nullopt}}}};
    r.state.setReviewSheetContext(context);
    QApplication::processEvents();
    auto* sheet = r.view->findChild<QDialog*>(QStringLiteral("reviewSheet"));
    EXPECT_FALSE(sheet && sheet->isVisible()) << "the sheet took the keyboard from the search";
    EXPECT_TRUE(r.find("reviewWaitingBand")->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), search);
    QTest::keyClicks(search, QStringLiteral("get"));
    QTest::keyClick(search, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(search->text(), QStringLiteral("Budget"));
    EXPECT_NE(r.state.reviewSheetContext(), nullptr) << "a Return meant for the search closed the suggestions";
    r.find<QAbstractButton>("reviewWaitingOpenButton")->click();
    QApplication::processEvents();
    sheet = r.find<QDialog>("reviewSheet");
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_TRUE(sheet->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == sheet)
        << "the sheet the user went to has no keyboard";

    const auto shots = ScreenShots::renderChecked(QStringLiteral("review-waiting-band"), [] {
        auto* band = new ReviewWaitingBand;
        band->present(QStringLiteral("Quartalsplanung Vertrieb Süd"));
        return static_cast<QWidget*>(band);
    }, QSize(900, 56));
    EXPECT_TRUE(shots.clipped.isEmpty()) << shots.clipped.join(u'|').toStdString();
}

// The same while the user types in a sheet of the window (the save form of
// the next recording): the suggestions wait in the band behind it.
TEST(MainWindowViewTest, AReviewThatComesWhileTheUserTypesInASheetWaitsInTheBand)
{
    Rig r;
    r.open();
    r.state.setPendingWavURL(TestEnvironment::writeFile(QStringLiteral("rec/temp_recording_1.wav"), QByteArray(64, 'x')));
    r.state.setPendingFilename(QStringLiteral("Weekly"));
    r.state.setShowReviewSheet(true);
    auto* save = r.find<QDialog>("saveSheet");
    ASSERT_TRUE(save && save->isVisible());
    save->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == save->windowHandle(); }));
    auto* title = save->findChild<QLineEdit*>(QStringLiteral("titleField"));
    ASSERT_NE(title, nullptr);
    title->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(title, QStringLiteral("Bud"));
    auto context = std::make_shared<ReviewSheetContext>();
    context->meetingTitle = QStringLiteral("Budgetrunde");
    auto person = StoredParticipant::create(QStringLiteral("Anna"), std::nullopt, std::nullopt, nullptr);
    DatabaseService::shared().modelContext().insert(person);
    context->diffsByParticipant = {{person, {ProfileDiffLine {QStringLiteral("add"), QStringLiteral("Segelt"), std::nullopt}}}};
    r.state.setReviewSheetContext(context);
    QApplication::processEvents();
    auto* sheet = r.view->findChild<QDialog*>(QStringLiteral("reviewSheet"));
    EXPECT_FALSE(sheet && sheet->isVisible()) << "the suggestions took the keyboard from the save form";
    EXPECT_TRUE(r.find("reviewWaitingBand")->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), title);
    r.state.setShowReviewSheet(false);
    QApplication::processEvents();
}

TEST(MainWindowViewTest, RecordingBarShowsTimeAndPauseState)
{
    Rig r;
    r.open();
    EXPECT_EQ(r.find("recordingBar"), nullptr);
    r.state.startRecording();
    ASSERT_TRUE(r.state.isRecording()) << r.state.lastError().value_or(QString()).toStdString();
    ASSERT_NE(r.find("recordingBar"), nullptr);
    auto* time = r.find<QLabel>("recordingTimeLabel");
    auto* stateText = r.find<QLabel>("recordingStateLabel");
    auto* pause = r.find<QAbstractButton>("pauseResumeButton");
    struct Case { double seconds; const char* shown; };
    for (const Case& c : {Case {7, "0:07"}, Case {754, "12:34"}, Case {3723, "1:02:03"}}) {
        r.state.recordingClock().setDuration(c.seconds);
        EXPECT_EQ(time->text(), QString::fromLatin1(c.shown));
    }
    EXPECT_EQ(stateText->text(), QStringLiteral("Aufnahme läuft"));
    EXPECT_EQ(pause->text(), QStringLiteral("Pause"));

    pause->click();
    EXPECT_TRUE(r.state.isPaused());
    EXPECT_EQ(stateText->text(), QStringLiteral("Pausiert"));
    EXPECT_EQ(pause->text(), QStringLiteral("Fortsetzen"));
    r.clock.advance(5000);
    EXPECT_EQ(time->text(), QStringLiteral("1:02:03")) << "the time stands still while paused";
    pause->click();
    EXPECT_FALSE(r.state.isPaused());
    EXPECT_EQ(pause->text(), QStringLiteral("Pause"));

    // Stop while paused also ends the recording; the bar goes with it.
    pause->click();
    r.find<QAbstractButton>("stopButton")->click();
    QApplication::processEvents();
    EXPECT_FALSE(r.state.isRecording());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(r.find("recordingBar"), nullptr);
}

TEST(MainWindowViewTest, DemoModeSwitchWritesThroughAndTheRowFollows)
{
    Rig r;
    r.open();
    auto* symbol = r.find<SymbolView>("demoModeSymbol");
    EXPECT_EQ(symbol->name(), QStringLiteral("theatermasks"));
    r.find<QAbstractButton>("demoModeSwitch")->click();
    EXPECT_TRUE(r.state.isDemoMode());
    EXPECT_EQ(UserDefaults::standard().boolOr(SettingsKeys::appDemoMode, false), true);
    EXPECT_EQ(symbol->name(), QStringLiteral("theatermasks.fill"));
    EXPECT_EQ(symbol->color(), Color::briselAccent());
    r.state.setIsDemoMode(false);
    EXPECT_FALSE(r.find<QAbstractButton>("demoModeSwitch")->isChecked());
}

TEST(MainWindowViewTest, ScreenShots)
{
    for (const char* title : {"Weekly", "Kickoff", "Review"})
        meeting(QString::fromUtf8(title));
    ManualClock clock;
    ManualClock::Scope scope(clock);
    AppState state(std::make_unique<IdleRecorder>());
    state.startRecording();
    state.recordingClock().setDuration(3723);
    // Messages are worded when they arise, so each picture words them in its own language.
    ScreenShots::render(QStringLiteral("main-window"), [&]() -> QWidget* {
        state.setFlashToastMessage(localized("Transkription gestartet"));
        auto* view = new MainWindowView(state);
        return view;
    }, QSize(1000, 700));

    state.pauseRecording();
    state.setFlashToastMessage(std::nullopt);
    state.setPendingSidebarSection(SidebarSection::library);
    state.setIsDemoMode(true);
    const auto wordNotice = [&] {
        state.setErrorNotice(notice(localized("Audio-Upload fehlgeschlagen (HTTP %@)").replace(QStringLiteral("%@"), QStringLiteral("504")), [] {}));
    };
    const auto paused = [&]() -> QWidget* {
        wordNotice();
        state.setPendingSidebarSection(SidebarSection::library);
        return new MainWindowView(state);
    };
    ScreenShots::render(QStringLiteral("main-window-paused"), paused, QSize(1000, 700));
    ScreenShots::render(QStringLiteral("main-window-paused-maximized"), paused, QSize(1600, 1000));
    state.setIsDemoMode(false);
    wordNotice();

    MainWindowView view(state);
    view.resize(1000, 700);
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(ScreenShots::clippedTexts(&view), QStringList());
}

// A search for two letters reads every meeting's search forms, which a
// start whose weekly check is not due leaves on the disk. Choosing the
// library (the mouse on its sidebar row) reads them into the system's file
// cache beside the user; the window alone does not.
TEST(MainWindowViewTest, ChoosingTheLibraryReadsTheFormsOfAShortSearchIntoTheFileCache)
{
    const QString transcript = QStringLiteral("Die Übergabe der Prüfung an Herrn Meier an der Straße verzögert sich. ").repeated(420);
    for (int i = 0; i < 300; ++i)
        meeting(QStringLiteral("Besprechung %1").arg(i))->setTranscriptText(transcript);
    ASSERT_TRUE(DatabaseService::shared().save());
    const qint64 forms = 300 * qint64(transcript.toUtf8().size());
    Rig r;
    UserDefaults::standard().setString(SettingsKeys::storeLastIntegrityCheck, r.clock.now().toUTC().toString(Qt::ISODate));
    // The file whole, the write-ahead log emptied; not the quit's checkpoint,
    // after which the upkeep does not begin.
    ASSERT_TRUE(DatabaseService::shared().modelContainer().checkpoint());
    const QString store = DatabaseService::databaseURL();
    FileReads::dropFromCache(store);
    const qint64 before = FileReads::cachedBytes(store);
    if (before < 0 || before > forms / 8)
        GTEST_SKIP() << "this file system keeps the store in memory: " << before << " bytes cached";

    r.open();
    DatabaseService& db = DatabaseService::shared();
    QSignalSpy finished(&db, &DatabaseService::upkeepFinished);
    QSignalSpy readAhead(&db, &DatabaseService::searchFormsReadAhead);
    // As the program starts it once the window shows.
    db.startUpkeep();
    // Both reads take the disk's smallest share: beside other work on the
    // machine they may take long, and only their end is asked for here.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !finished.isEmpty(); }, 60000));
    EXPECT_LT(FileReads::cachedBytes(store) - before, forms / 3) << "the window alone";

    auto* list = r.find<QListView>("sidebarList");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(2, 0)).center());
    EXPECT_EQ(r.shownSection(), QStringLiteral("Transkripte"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !readAhead.isEmpty(); }, 60000));
    EXPECT_GT(FileReads::cachedBytes(store) - before, forms * 9 / 10);
}

// The sidebar's quiet line: the search index being filled with its share
// done, gone once it is whole; a damaged library file named in the banner
// with the way out, and the line saying nothing is saved any more.
TEST(MainWindowViewTest, TheSidebarTellsOfTheIndexBeingFilledAndOfADamagedFile)
{
    // The store opens before the application state, as at a start.
    DatabaseService& store = DatabaseService::shared();
    AppState state(std::make_unique<IdleRecorder>());
    const auto build = [&]() -> QWidget* {
        auto* view = new MainWindowView(state);
        emit store.textIndexProgress(420, 1000);
        return view;
    };
    ScreenShots::render(QStringLiteral("main-window-index-filling"), build, QSize(1000, 700));

    MainWindowView view(state);
    view.resize(1000, 700);
    view.show();
    auto* line = view.findChild<QLabel*>(QStringLiteral("sidebarStoreStatus"));
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->isVisible());
    emit store.textIndexProgress(420, 1000);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QStringLiteral("Suchindex wird aufgebaut: 42 %"));
    EXPECT_EQ(ScreenShots::clippedTexts(&view), QStringList());
    emit store.textIndexProgress(1000, 1000);
    EXPECT_FALSE(line->isVisible());

    emit store.storeDamaged(DatabaseService::damageNotice(DatabaseService::databaseURL()));
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QStringLiteral("Bibliothek beschädigt – nichts wird mehr gespeichert"));
    ASSERT_TRUE(state.errorNotice());
    EXPECT_TRUE(state.errorNotice()->text.contains(DatabaseService::databaseURL()));
    ScreenShots::render(QStringLiteral("main-window-store-damaged"), [&]() -> QWidget* {
        auto* damaged = new MainWindowView(state);
        emit store.storeDamaged(DatabaseService::damageNotice(DatabaseService::databaseURL()));
        return damaged;
    }, QSize(1000, 700));
}

// Settings that cannot be read: the notice says which file, what the program
// does meanwhile and the way out, whole, in both languages.
// Settings that cannot be read hold for the whole run: their notice takes a
// band above the columns, in the language of the moment, and covers neither
// the sidebar's foot nor a column.
TEST(MainWindowViewTest, SettingsThatCannotBeReadAreSaidInTheNotice)
{
    FifoTrap trap;
    ASSERT_TRUE(trap.make(Paths::settingsFile()));
    UserDefaults::resetStandardForTesting();
    std::vector<std::unique_ptr<AppState>> states;
    const ScreenShots::Checked checked = ScreenShots::renderChecked(QStringLiteral("main-window-settings-unreadable"), [&]() -> QWidget* {
        states.push_back(std::make_unique<AppState>(std::make_unique<IdleRecorder>()));
        EXPECT_TRUE(states.back()->ownFileNotice());
        return new MainWindowView(*states.back());
    }, QSize(1000, 700));
    EXPECT_EQ(checked.clipped, QStringList());

    AppState state(std::make_unique<IdleRecorder>());
    MainWindowView window(state);
    window.resize(1000, 700);
    window.show();
    QApplication::processEvents();
    auto* band = window.findChild<QWidget*>(QStringLiteral("ownFileNotice"));
    ASSERT_TRUE(band && band->isVisible());
    auto* text = window.findChild<QLabel*>(QStringLiteral("ownFileNoticeText"));
    EXPECT_TRUE(text->text().startsWith(QStringLiteral("Die Einstellungsdatei ") + Paths::settingsFile()));
    EXPECT_FALSE(window.findChild<QWidget*>(QStringLiteral("errorBanner"))->property("presented").toBool())
        << "the notice floats over the columns as well";
    const auto frame = [&](QWidget* w) { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); };
    for (const char* name : {"sidebarList", "demoModeSwitch", "contentColumn"}) {
        auto* w = window.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_TRUE(w && w->isVisible()) << name;
        EXPECT_FALSE(frame(band).intersects(frame(w))) << name;
        QWidget* atCentre = window.childAt(frame(w).center());
        EXPECT_TRUE(atCentre == w || w->isAncestorOf(atCentre)) << name << " is covered";
    }
    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    EXPECT_TRUE(text->text().startsWith(QStringLiteral("The settings file ") + Paths::settingsFile())) << text->text().toStdString();
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
    EXPECT_FALSE(trap.fired());
}

// Something else than the single-instance socket at its path: nobody can
// reach this instance, and the band says where and what to do.
TEST(MainWindowViewTest, ASocketPathTheInstanceCannotListenOnIsSaidInTheBand)
{
    QTemporaryDir runtime;
    const QString socket = runtime.path() + QStringLiteral("/halvora/instance");
    ASSERT_TRUE(QDir().mkpath(socket));
    SingleInstance instance(socket);
    ASSERT_FALSE(instance.listen());
    std::vector<std::unique_ptr<AppState>> states;
    const ScreenShots::Checked checked = ScreenShots::renderChecked(QStringLiteral("main-window-socket-blocked"), [&]() -> QWidget* {
        states.push_back(std::make_unique<AppState>(std::make_unique<IdleRecorder>()));
        auto* window = new MainWindowView(*states.back());
        auto* text = window->findChild<QLabel*>(QStringLiteral("ownFileNoticeText"));
        EXPECT_TRUE(text && text->text().contains(socket));
        return window;
    }, QSize(1000, 700));
    EXPECT_EQ(checked.clipped, QStringList());
    states.clear();
}

// Several own files that cannot be used at once (the settings folder that is
// none, the sign-in session): one band says each of them, whole.
TEST(MainWindowViewTest, OwnFilesThatCannotBeUsedAreSaidTogetherInTheBand)
{
    FifoTrap trap;
    const QString folder = QFileInfo(Paths::settingsFile()).absolutePath();
    QDir(folder).removeRecursively();
    ASSERT_TRUE(trap.make(folder));
    ASSERT_TRUE(trap.make(CloudSessionFile::path()));
    UserDefaults::resetStandardForTesting();
    std::vector<std::unique_ptr<AppState>> states;
    const ScreenShots::Checked checked = ScreenShots::renderChecked(QStringLiteral("main-window-own-files-unusable"), [&]() -> QWidget* {
        states.push_back(std::make_unique<AppState>(std::make_unique<IdleRecorder>()));
        auto* window = new MainWindowView(*states.back());
        auto* text = window->findChild<QLabel*>(QStringLiteral("ownFileNoticeText"));
        EXPECT_TRUE(text && text->text().contains(CloudSessionFile::path()) && text->text().contains(folder));
        return window;
    }, QSize(1000, 700));
    EXPECT_EQ(checked.clipped, QStringList());
    EXPECT_FALSE(trap.fired());
    states.clear();
    QFile::remove(folder);
    QFile::remove(CloudSessionFile::path());
    UserDefaults::resetStandardForTesting();
}

// A meeting open while the demo mode is switched on, as a presenter does it
// right before the talk: its transcript's speakers and the export's companies
// take their pseudonyms at once, and their stored names again when it goes
// off; the stored names stay as they were.
TEST(MainWindowViewTest, AnOpenMeetingFollowsTheDemoSwitchAtOnce)
{
    DatabaseService& store = DatabaseService::shared();
    QTemporaryDir vault;
    auto berg = Customer::create(QStringLiteral("Berg & Roth GmbH"));
    auto kahl = Customer::create(QStringLiteral("Kahl AG"));
    for (Customer* c : {berg.get(), kahl.get()}) {
        c->setDefaultExportFolder(QUrl::fromLocalFile(vault.path()));
        store.modelContext().insert(c == berg.get() ? berg : kahl);
    }
    auto anna = StoredParticipant::create(QStringLiteral("Anna Berg"), std::nullopt, std::nullopt, berg.get());
    store.modelContext().insert(anna);
    auto t = store.createTranscription(QStringLiteral("Planung Q3"), QDateTime::currentDateTimeUtc(), berg.get(),
        QList<Customer*> {berg.get(), kahl.get()}, QStringLiteral("de"), false);
    t->setUtterances({Utterance(QStringLiteral("A"), QStringLiteral("Guten Morgen."), 1, 4)});
    t->setStatus(TranscriptionStatus::complete);
    auto mapping = SpeakerMapping::create(QStringLiteral("A"), 0, anna.get());
    store.modelContext().insert(mapping);
    t->setSpeakerMappings({mapping.get()});
    ASSERT_TRUE(store.save());

    Rig r;
    r.open();
    r.state.setNavigateToTranscription(t);
    r.clock.advance(300);
    QApplication::processEvents();
    const auto speaker = [&] {
        for (QAbstractItemView* v : r.find("TranscriptEditorView")->findChildren<QAbstractItemView*>())
            if (v->model() && v->model()->rowCount() > 0)
                return v->model()->index(0, 0).data(TranscriptRowModel::SpeakerNameRole).toString();
        return QStringLiteral("<no rows>");
    };
    const auto companies = [&] {
        QStringList names;
        if (auto* picker = r.find<QComboBox>("exportCompanyPicker"))
            for (int i = 0; i < picker->count(); ++i)
                names << picker->itemText(i);
        return names;
    };
    ASSERT_EQ(speaker(), QStringLiteral("Anna Berg"));
    r.find<QAbstractButton>("demoModeSwitch")->click();
    ASSERT_TRUE(r.state.isDemoMode());
    EXPECT_EQ(speaker(), DemoModeService::personName(anna->id()));
    for (QAbstractButton* tab : r.find("detailTabBar")->findChildren<QAbstractButton*>())
        if (tab->text() == QStringLiteral("Export"))
            tab->click();
    QApplication::processEvents();
    QStringList pseudonyms {DemoModeService::companyName(berg->id()), DemoModeService::companyName(kahl->id())};
    QStringList shown = companies();
    shown.sort();
    pseudonyms.sort();
    EXPECT_EQ(shown, pseudonyms);

    r.find<QAbstractButton>("demoModeSwitch")->click();
    shown = companies();
    shown.sort();
    EXPECT_EQ(shown, (QStringList {QStringLiteral("Berg & Roth GmbH"), QStringLiteral("Kahl AG")}));
    for (QAbstractButton* tab : r.find("detailTabBar")->findChildren<QAbstractButton*>())
        if (tab->text() == QStringLiteral("Transkript"))
            tab->click();
    QApplication::processEvents();
    EXPECT_EQ(speaker(), QStringLiteral("Anna Berg"));
    EXPECT_EQ(anna->name(), QStringLiteral("Anna Berg"));
}

// The library's company filter names each company as written, "&" and all
// (Qt reads a lone "&" in a menu entry or a button as a keyboard mark and
// hides it), in the menu and on the chosen filter's button alike.
TEST(MainWindowViewTest, TheLibrarysCompanyFilterShowsTheNameAsWritten)
{
    DatabaseService& store = DatabaseService::shared();
    auto zeller = Customer::create(QStringLiteral("Zeller & Roth GmbH &Co"));
    store.modelContext().insert(zeller);
    store.createTranscription(QStringLiteral("Nordwind Q3"), QDateTime::currentDateTimeUtc(), zeller.get(),
        QList<Customer*> {zeller.get()}, QStringLiteral("de"), false);
    ASSERT_TRUE(store.save());
    // What a menu entry or a button shows of its text.
    const auto visible = [](const QString& text) {
        QString shown;
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text[i] != QLatin1Char('&'))
                shown += text[i];
            else if (i + 1 < text.size())
                shown += text[++i];
        return shown;
    };

    Rig r;
    r.open();
    r.state.setPendingSidebarSection(SidebarSection::library);
    QApplication::processEvents();
    auto* filter = r.find<QToolButton>("libraryCompanyFilter");
    ASSERT_NE(filter, nullptr);
    const auto entries = [&] {
        emit filter->menu()->aboutToShow();
        QStringList shown;
        for (QAction* a : filter->menu()->actions())
            if (!a->isSeparator())
                shown << visible(a->text());
        return shown;
    };
    EXPECT_EQ(entries(), (QStringList {QStringLiteral("Alle Unternehmen"), QStringLiteral("Zeller & Roth GmbH &Co")}));
    filter->menu()->actions().last()->trigger();
    QApplication::processEvents();
    EXPECT_EQ(visible(filter->text()), QStringLiteral("Zeller & Roth GmbH &Co"));
}

// The library is made once and kept while other sections show; each visit
// starts as a new screen did: the search and the company chosen are gone and
// every meeting shows again, while the selection (the window's) stays. A
// file checked for the import of the visit that ended is let go with it.
TEST(MainWindowViewTest, TheLibraryIsKeptAcrossVisitsAndEachVisitStartsAfresh)
{
    DatabaseService& store = DatabaseService::shared();
    auto nordwind = Customer::create(QStringLiteral("Nordwind AG"));
    store.modelContext().insert(nordwind);
    for (const char* title : {"Kickoff Nordwind", "Weekly", "Review"})
        store.createTranscription(QString::fromUtf8(title), QDateTime::currentDateTimeUtc(), nordwind.get(),
            QList<Customer*> {nordwind.get()}, QStringLiteral("de"), false);
    ASSERT_TRUE(store.save());
    Rig r;
    r.open();
    r.openLibrary();
    auto* screen = r.find<TranscriptionListView>("transcriptionListView");
    auto* field = r.find<QLineEdit>("librarySearchField");
    auto* list = r.find<QListView>("libraryList");
    auto* company = r.find<QToolButton>("libraryCompanyFilter");
    ASSERT_TRUE(screen && field && list && company);

    QTest::keyClicks(field, QStringLiteral("Kickoff"));
    r.clock.advance(LibraryViewModel::searchDebounceMs);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return list->isVisible() && list->model()->rowCount() == 1; }, 30000));
    emit company->menu()->aboutToShow();
    company->menu()->actions().last()->trigger();
    ASSERT_EQ(company->text(), QStringLiteral("Nordwind AG"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    const auto selected = r.view->findChild<MainWindowViewModel*>()->selectedTranscription();
    ASSERT_TRUE(selected);
    ASSERT_EQ(selected->title(), QStringLiteral("Kickoff Nordwind"));

    for (int visit = 0; visit < 2; ++visit) {
        SCOPED_TRACE(visit);
        auto* sidebar = r.find<QListView>("sidebarList");
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualRect(sidebar->model()->index(3, 0)).center());
        EXPECT_EQ(r.shownSection(), QStringLiteral("Teilnehmer"));
        EXPECT_TRUE(r.find("detailColumn")->isHidden());
        r.openLibrary();
        EXPECT_EQ(r.shownSection(), QStringLiteral("Transkripte"));
        EXPECT_EQ(r.view->findChildren<TranscriptionListView*>().size(), 1);
        EXPECT_EQ(r.find<TranscriptionListView>("transcriptionListView"), screen) << "made anew";
        EXPECT_TRUE(field->text().isEmpty());
        EXPECT_TRUE(company->text().isEmpty());
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return list->isVisible() && list->model()->rowCount() == 3; }, 30000));
        r.clock.advance(LibraryViewModel::searchDebounceMs);
        EXPECT_EQ(list->model()->rowCount(), 3) << "a search typed before the visit came back";
        EXPECT_EQ(list->currentIndex().data(Qt::DisplayRole).toString(), QStringLiteral("Kickoff Nordwind"));
        EXPECT_FALSE(r.find("detailColumn")->isHidden());
    }
}

// A change of the interface language makes the window anew: the library too,
// in the new language.
TEST(MainWindowViewTest, TheLibraryKeptSpeaksTheNewLanguageAfterASwitch)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    AppState state(std::make_unique<IdleRecorder>());
    state.setIsInOnboarding(false);
    RootView root(state);
    root.resize(1000, 700);
    root.show();
    const auto openLibrary = [&] {
        QApplication::processEvents();
        auto* sidebar = root.findChild<QListView*>(QStringLiteral("sidebarList"));
        if (!sidebar)
            return QStringLiteral("<no sidebar>");
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualRect(sidebar->model()->index(2, 0)).center());
        auto* title = root.findChild<QLabel*>(QStringLiteral("libraryTitle"));
        return title ? title->text() : QStringLiteral("<no library>");
    };
    EXPECT_EQ(openLibrary(), QStringLiteral("Bibliothek"));
    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    const auto restore = qScopeGuard([] { LocalizationService::shared().setLanguage(QStringLiteral("de")); });
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(openLibrary(), QStringLiteral("Library"));
    EXPECT_EQ(root.findChildren<TranscriptionListView*>().size(), 1);
}

// Focus leaving the sidebar for a field of the screen repaints its current
// row alone; the rest of the sidebar looks the same either way.
TEST(MainWindowViewTest, FocusLeavingTheSidebarRepaintsOnlyItsCurrentRow)
{
    Rig r;
    r.open();
    auto* list = r.find<QListView>("sidebarList");
    ASSERT_NE(list, nullptr);
    list->selectionModel()->setCurrentIndex(list->model()->index(2, 0), QItemSelectionModel::ClearAndSelect);
    list->setFocus();
    QApplication::processEvents();
    auto* search = r.find("librarySearchField");
    ASSERT_NE(search, nullptr);
    struct Painted : QObject {
        QRegion region;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                region += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } painted;
    list->viewport()->installEventFilter(&painted);
    search->setFocus();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_LE(painted.region.boundingRect().height(), list->visualRect(list->currentIndex()).height())
        << "the sidebar repainted " << painted.region.boundingRect().height() << " px high";
}
