// The library in the real main window while its parts are still coming: a
// search over a file whose search index is still being filled reads every
// row, and says so until it answers; the meetings list stays a stop of the
// Tab key as the read and the searches come and go.
#include "app/AppState.h"
#include "models/Transcription.h"
#include "platform/WorkPool.h"
#include "platform/persistence/ModelContext.h"
#include "presentation/MainWindowViewModel.h"
#include "presentation/TranscriptionSortFilterProxy.h"
#include "presentation/library/LibraryViewModel.h"
#include "services/store/DatabaseService.h"
#include "services/store/TranscriptSearch.h"
#include "support/FailingReads.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/StoreRestarts.h"
#include "support/TestEnvironment.h"
#include "support/ui/MainWindowRig.h"
#include "support/ui/ScreenShots.h"
#include "views/mainwindow/MainWindowView.h"
#include "views/mainwindow/library/TranscriptionListView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

namespace {
using Rig = MainWindowRig;

QStringList shownTitles(const QAbstractItemView* list)
{
    QStringList titles;
    for (int r = 0; r < list->model()->rowCount(); ++r)
        titles << list->model()->index(r, 0).data(Qt::DisplayRole).toString();
    titles.sort();
    return titles;
}

// A library in key order: the first meeting's transcript names "Zander", a
// second's title does, many long transcripts follow that name nobody, and
// the last one's transcript names him again and says "Schlusswort". Its
// search index as an earlier version left it: not filled yet.
void saveLibraryWithoutIndex()
{
    DatabaseService& store = DatabaseService::shared();
    const QString filler = QStringLiteral("Die Übergabe an der Straße verzögert sich um eine Woche. ").repeated(400);
    const auto add = [&store](const QString& title, const QString& transcript) {
        store.createTranscription(title, QDateTime(QDate(2026, 5, 4), QTime(9, 0), Qt::UTC), nullptr, std::nullopt, QStringLiteral("de"), false)
            ->setTranscriptText(transcript);
    };
    add(QStringLiteral("Erstes Gespräch"), QStringLiteral("Herr Zander eröffnet. ") + filler);
    add(QStringLiteral("Runde mit Zander"), filler);
    for (int i = 0; i < 30; ++i)
        add(QStringLiteral("Lagebericht %1").arg(i), filler);
    add(QStringLiteral("Letztes Gespräch"), filler + QStringLiteral("Zander spricht das Schlusswort."));
    ASSERT_TRUE(store.save());
    DatabaseService::resetForTesting();
    StoreRestarts::dropTextIndex(false);
    ASSERT_FALSE(DatabaseService::start());
}

int searchesRunning() { return int(WorkPool::shared().running().filter(QStringLiteral("TranscriptSearch")).size()); }

// The reads of the file a search over every row makes.
int readsOfAWholeSearch(FailingReads& disk)
{
    disk.watch(DatabaseService::databaseURL());
    const int before = FailingReads::reads();
    EXPECT_EQ(TranscriptSearch::searchFile(DatabaseService::databaseURL(), QStringLiteral("zander")).size(), 3);
    return FailingReads::reads() - before;
}
}

// A search typed while the index is filled that does not answer soon: the
// titles that hold the text and a line saying it still searches, the
// transcripts' finds as they are read, the answer at the end; a search that has found nothing yet
// says it searches instead of "Keine Treffer" or the whole list; a later
// search's answer is not replaced by an earlier one's.
TEST(LibraryWhileItFillsTest, ASearchThatReadsEveryRowSaysItSearchesAndShowsItsFindsAsTheyCome)
{
    saveLibraryWithoutIndex();
    Rig r;
    r.open();
    r.openLibrary();
    auto* field = r.find<QLineEdit>("librarySearchField");
    auto* list = r.find<QListView>("libraryList");
    auto* line = r.find("librarySearchingLine");
    auto* searching = r.find("librarySearching");
    auto* noMatch = r.find("libraryNoMatch");
    ASSERT_TRUE(field && list && line && searching && noMatch);
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->model()->rowCount(), 33);

    FailingReads disk;
    const int reads = readsOfAWholeSearch(disk);
    ASSERT_GT(reads, 100);
    // Half-way through the rows the disk stalls: the first find is behind
    // the search, the last one ahead of it.
    disk.holdRead(DatabaseService::databaseURL(), reads / 2);
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClicks(field, QStringLiteral("zander"));
    r.clock.advance(LibraryViewModel::searchDebounceMs);
    ASSERT_TRUE(disk.waitUntilHeld(60000));
    r.clock.advance(LibraryViewModel::searchProgressAfterMs);
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return list->model()->rowCount() == 2; }, 60000));
    EXPECT_EQ(shownTitles(list), (QStringList {QStringLiteral("Erstes Gespräch"), QStringLiteral("Runde mit Zander")}));
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(line->isVisible());
    EXPECT_FALSE(noMatch->isVisible());

    // A status filter that hides the finds so far: the search still runs,
    // and the filter can be let go before its answer.
    r.view->findChild<LibraryViewModel*>()->setStatusFilter(LibraryStatusFilter::processed);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return searching->isVisible(); }, 60000));
    auto* reset = r.find<QAbstractButton>("librarySearchingResetFilters");
    ASSERT_TRUE(reset && reset->isVisible());
    QTest::mouseClick(reset, Qt::LeftButton);
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return list->isVisible() && list->model()->rowCount() == 2; }, 60000));
    EXPECT_TRUE(line->isVisible());

    // A later search, for what only the last meeting holds, answers; the
    // earlier one, let go, shows nothing of its own any more.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QStringLiteral("schlusswort"));
    r.clock.advance(LibraryViewModel::searchDebounceMs);
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !line->isVisible() && list->model()->rowCount() == 1; }, 60000));
    disk.release();
    ASSERT_TRUE(TestEnvironment::waitUntil([] { return searchesRunning() == 0; }, 60000));
    QApplication::processEvents();
    EXPECT_EQ(shownTitles(list), QStringList {QStringLiteral("Letztes Gespräch")});
    EXPECT_FALSE(line->isVisible());

    // Nothing found yet: it says it searches, not "Keine Treffer", not the list.
    disk.holdRead(DatabaseService::databaseURL(), reads / 2);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QStringLiteral("zanders schlusswort"));
    r.clock.advance(LibraryViewModel::searchDebounceMs);
    ASSERT_TRUE(disk.waitUntilHeld(60000));
    r.clock.advance(LibraryViewModel::searchProgressAfterMs);
    EXPECT_TRUE(searching->isVisible());
    EXPECT_FALSE(noMatch->isVisible());
    EXPECT_FALSE(list->isVisible());
    disk.release();
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return noMatch->isVisible(); }, 60000));
    EXPECT_FALSE(searching->isVisible());

    // How each looks, each search held half-way while the pictures are made;
    // the last with a status filter that hides the finds so far.
    MainWindowViewModel windowModel(r.state);
    LibraryViewModel vm(DatabaseService::shared().modelContext(), r.state, windowModel);
    for (const auto& [name, text, count, filtered] : {std::tuple {"library-searching-found-so-far", "zander", 2, false},
             std::tuple {"library-searching", "schlusswort", 0, false}, std::tuple {"library-searching-filtered", "zander", 0, true}}) {
        const int shown = count;
        vm.setStatusFilter(filtered ? LibraryStatusFilter::processed : LibraryStatusFilter::all);
        disk.holdRead(DatabaseService::databaseURL(), reads / 2);
        vm.setSearchText(QString::fromUtf8(text));
        r.clock.advance(LibraryViewModel::searchDebounceMs);
        ASSERT_TRUE(disk.waitUntilHeld(60000));
        r.clock.advance(LibraryViewModel::searchProgressAfterMs);
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return vm.rows().rowCount() == shown; }, 60000));
        const auto shots = ScreenShots::renderChecked(QString::fromUtf8(name), [&]() -> QWidget* {
            auto* view = new TranscriptionListView(vm);
            view->findChild<QLineEdit*>(QStringLiteral("librarySearchField"))->setText(vm.searchText());
            return view;
        }, QSize(560, 420));
        EXPECT_TRUE(shots.clipped.isEmpty()) << shots.clipped.join(QStringLiteral("; ")).toStdString();
        disk.release();
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !vm.isSearching(); }, 60000));
    }
    vm.setStatusFilter(LibraryStatusFilter::all);
}

namespace {
// Walks the window with Tab from the library's search field, once around,
// as a user does: whether the keyboard came to the meetings list.
bool tabReachesTheList(const Rig& r)
{
    QWidget* window = r.view.get();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return false;
    auto* field = r.find<QLineEdit>("librarySearchField");
    field->setFocus(Qt::TabFocusReason);
    for (int step = 0; step < 200; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        if (focus == r.find("libraryList"))
            return true;
        if (!focus || focus == field)
            return false;
    }
    return false;
}
}

// The meetings list is a stop of the Tab key in every state that shows it:
// after the library was read beside the window, after a search answered
// and after it was cleared.
TEST(LibraryWhileItFillsTest, TabReachesTheListAfterTheReadAndAfterASearch)
{
    ModelContext& before = DatabaseService::shared().modelContext();
    for (int i = 0; i < 2100; ++i)
        before.insert(Transcription::create(QStringLiteral("Meeting %1").arg(i), QDateTime(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC).addSecs(i * 60),
            QStringLiteral("de")));
    ASSERT_TRUE(DatabaseService::shared().save());
    StoreRestarts::restartWithMeetingsWaiting();
    Rig r;
    r.open();
    r.openLibrary();
    auto* list = r.find<QListView>("libraryList");
    auto* field = r.find<QLineEdit>("librarySearchField");
    ASSERT_TRUE(list && field);
    EXPECT_TRUE(r.find("libraryReading")->isVisible());
    EXPECT_FALSE(tabReachesTheList(r)) << "the list stands behind the reading line";

    DatabaseService::shared().startUpkeep();
    r.clock.advance(DatabaseService::readWaitingRowsAfterShowMs);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return list->isVisible(); }, 60000));
    EXPECT_TRUE(tabReachesTheList(r)) << "read";

    // A search that answered with rows, and one that answered with none;
    // each cleared again.
    for (const auto& [text, shown] : {std::pair {"Meeting 17", 111}, std::pair {"nirgends", 0}}) {
        SCOPED_TRACE(text);
        const int rows = shown;
        field->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QString::fromUtf8(text));
        r.clock.advance(LibraryViewModel::searchDebounceMs);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return list->model()->rowCount() == rows; }, 60000));
        if (rows > 0)
            EXPECT_TRUE(tabReachesTheList(r)) << "answered";
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        r.clock.advance(LibraryViewModel::searchDebounceMs);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return list->isVisible() && list->model()->rowCount() == 2100; }, 60000));
        EXPECT_TRUE(tabReachesTheList(r)) << "cleared";
    }
}
