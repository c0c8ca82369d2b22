/*
 * Drives the library's list of meetings through its real widgets and checks the result in the
 * list's model, the data store and the files on disk. A test builds a Rig for the clock,
 * application state and store, inserts its meetings, and then puts a TranscriptionListView over a
 * LibraryViewModel, alone or through Shown. Delayed behaviour, such as the search after a typing
 * pause, is released by advancing the rig's manual clock, while queued widget work needs the event
 * loop to run. Widgets are found by object name and texts are compared in German, so renaming
 * either breaks these tests. Several tests also render screens through ScreenShots.
 */
#include "app/AppState.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/Transcription.h"
#include "platform/PartialFiles.h"
#include "platform/Paths.h"
#include "presentation/MainWindowViewModel.h"
#include "presentation/TranscriptionSortFilterProxy.h"
#include "presentation/library/LibraryRowMenuModel.h"
#include "presentation/library/LibraryViewModel.h"
#include "services/audio/MeetingAudio.h"
#include "services/store/DatabaseService.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/PartlyReadLibrary.h"
#include "support/TestEnvironment.h"
#include "support/ui/ScreenShots.h"
#include "views/mainwindow/library/ExampleTranscriptSheet.h"
#include "views/mainwindow/library/LibraryDatePopover.h"
#include "views/mainwindow/library/LibraryRowMenu.h"
#include "views/mainwindow/library/TranscriptionListView.h"
#include "views/mainwindow/library/TranscriptionRowDelegate.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {
// Members are built in the order they are declared and destroyed in reverse. The manual clock is
// therefore in force before AppState is built and until after it is gone, and the window's view
// model goes before the state it was built from. Keep this order when adding a member.
struct Rig {
    ManualClock clock {QDateTime::currentDateTime()};
    ManualClock::Scope scope {clock};
    AppState state {std::make_unique<IdleRecorder>()};
    MainWindowViewModel window {state};
    // Borrowed from the shared DatabaseService, not owned, so a test that calls
    // DatabaseService::shared() itself works on the same store as the rig.
    ModelContext& ctx = DatabaseService::shared().modelContext();

    // Every meeting gets the same date, 10 March 2026 at 10:00 local time, so tests can rely on
    // it. It is already saved when it is returned: whatever a test sets on it afterwards is a new
    // change that needs its own save.
    std::shared_ptr<Transcription> meeting(const QString& title, TranscriptionStatus status, double duration, const QList<Customer*>& customers = {})
    {
        auto t = Transcription::create(title, QDateTime(QDate(2026, 3, 10), QTime(10, 0)), QStringLiteral("de"));
        t->setStatus(status);
        t->setDuration(duration);
        t->setCustomers(customers);
        ctx.insert(t);
        ctx.save();
        return t;
    }

    // Four meetings, each in a different status and with a different duration: 3725 s is 1 h 2 min
    // 5 s, 59 s stays just under a minute, 0 s is the failed one, which also has no title, and
    // 1800 s is half an hour. Tests count on exactly four rows and on the title "Kickoff".
    void fill()
    {
        auto acme = Customer::create(QStringLiteral("Acme Beratung GmbH"));
        auto beta = Customer::create(QStringLiteral("Beta"));
        ctx.insert(acme);
        ctx.insert(beta);
        meeting(QStringLiteral("Quartalsplanung mit dem Vertrieb"), TranscriptionStatus::complete, 3725, {acme.get(), beta.get()})
            ->setProcessedAt(QDateTime::currentDateTimeUtc());
        meeting(QStringLiteral("Kickoff"), TranscriptionStatus::needsSpeakerAssignment, 59, {beta.get()});
        meeting(QString(), TranscriptionStatus::failed, 0);
        meeting(QStringLiteral("Weekly"), TranscriptionStatus::converting, 1800);
        // The processed mark on the first meeting was set after meeting() had saved it; this save
        // writes that change too.
        ctx.save();
    }
};

// The rig's library on screen, as the main window shows it.
struct Shown {
    // Declared before the view, which is built from it: the view is then destroyed first and does
    // not outlive its model. The Rig passed in must in turn outlive the whole Shown.
    LibraryViewModel vm;
    TranscriptionListView view;
    explicit Shown(Rig& r)
        : vm(r.ctx, r.state, r.window)
        , view(vm)
    {
        view.resize(520, 600);
        view.show();
        // Lets the events queued by show() run, so that a test starts from a view that is laid out
        // and visible.
        QApplication::processEvents();
    }
};

// Compares the whole label, so a mnemonic ampersand in it would count as a difference. Gives null
// if no button of the box has that text.
QAbstractButton* button(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* b : box->buttons())
        if (b->text() == text)
            return b;
    return nullptr;
}
}

// Runs one view through its everyday use: the full list, a search typed and cleared, then a
// deletion by keyboard. The search has to be cleared again first, because the deletion expects to
// go from four rows to three.
TEST(TranscriptionListViewTest, ListSearchAndDeleteCommand)
{
    Rig r;
    r.fill();
    Shown shown(r);
    TranscriptionListView& view = shown.view;

    auto* list = view.findChild<QListView*>(QStringLiteral("libraryList"));
    auto* stack = qobject_cast<QStackedWidget*>(list->parentWidget());
    ASSERT_NE(list, nullptr);
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->currentWidget(), list);
    EXPECT_EQ(list->model()->rowCount(), 4);
    for (const char* name : {"libraryAddMenu", "libraryCompanyFilter", "libraryStatusFilter", "librarySortMenu"})
        EXPECT_NE(view.findChild<QToolButton*>(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(view.findChild<QToolButton*>(QStringLiteral("librarySortMenu"))->text(), QStringLiteral("Meeting-Datum"));

    // Typing narrows the list once the typing pauses.
    auto* search = view.findChild<QLineEdit*>(QStringLiteral("librarySearchField"));
    QTest::keyClicks(search, QStringLiteral("kick"));
    // Still four rows right after the typing: the keystrokes alone must not filter. Only the
    // clock's advance ends the pause, and the narrowed list is then waited for, since it need not
    // be there at once.
    EXPECT_EQ(list->model()->rowCount(), 4);
    r.clock.advance(280);
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return list->model()->rowCount() == 1; }));
    search->clear();
    r.clock.advance(280);
    EXPECT_EQ(list->model()->rowCount(), 4);

    // The Delete key on a selected row asks once, naming it, and deletes after "Löschen".
    list->setCurrentIndex(list->model()->index(0, 0));
    // Read before the deletion, because afterwards the current index no longer stands for this
    // row. The question has to name this very title.
    const QString title = list->currentIndex().data(Qt::DisplayRole).toString();
    EXPECT_NE(r.window.selectedTranscription(), nullptr);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    // The key press returns while the question is still open, so the box can be looked up and
    // answered from here. A box that blocked until it was answered would hang the test at the key
    // press.
    auto* box = view.findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Transkript löschen?"));
    EXPECT_TRUE(box->informativeText().contains(title));
    button(box, QStringLiteral("Löschen"))->click();
    QApplication::processEvents();
    EXPECT_EQ(list->model()->rowCount(), 3);
    // The deleted meeting was the selected one, so the window must let go of it as well as the
    // list.
    EXPECT_EQ(r.window.selectedTranscription(), nullptr);

    EXPECT_TRUE(ScreenShots::clippedTexts(&view).isEmpty()) << ScreenShots::clippedTexts(&view).join(QStringLiteral("; ")).toStdString();
}

TEST(TranscriptionListViewTest, EmptyLibraryOffersTheFirstRecordingAndTheExample)
{
    Rig r;
    Shown shown(r);
    TranscriptionListView& view = shown.view;
    QWidget* empty = view.findChild<QWidget*>(QStringLiteral("libraryEmptyState"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    int recorder = 0;
    QObject::connect(&r.window, &MainWindowViewModel::recorderRequested, [&] { ++recorder; });
    view.findChild<QAbstractButton*>(QStringLiteral("libraryStartRecording"))->click();
    EXPECT_EQ(recorder, 1);
    view.findChild<QAbstractButton*>(QStringLiteral("libraryShowExample"))->click();
    QApplication::processEvents();
    auto* sheet = view.findChild<ExampleTranscriptSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->findChildren<QWidget*>(QStringLiteral("exampleUtterance")).size(), 4);
    // Counted while the sheet is open, so the comparison after reject() shows that dismissing the
    // example neither adds a meeting to the library nor takes one away.
    const qsizetype before = r.ctx.fetchCount<Transcription>();
    sheet->reject();
    QApplication::processEvents();
    EXPECT_EQ(r.ctx.fetchCount<Transcription>(), before);
    EXPECT_TRUE(ScreenShots::clippedTexts(&view).isEmpty()) << ScreenShots::clippedTexts(&view).join(QStringLiteral("; ")).toStdString();
}

// Opens the row's context menu, notes its entries and chooses the one named.
QStringList chooseFromRowMenu(QListView* list, int row, const QString& entry)
{
    QStringList entries;
    // Has to be queued before the signal is emitted: the menu runs its own event loop inside the
    // emit, and this timer fires in there, while the menu is the active popup. The lambda refers
    // to this function's locals, so it must have run by the time the function returns. With no
    // popup open it does nothing and the list stays empty.
    QTimer::singleShot(0, list, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // Only remembered inside the loop, so the entries after the chosen one are still noted. If
        // no entry has the wanted text it stays null and nothing is triggered.
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions()) {
            if (!a->isSeparator())
                entries << a->text();
            if (a->text() == entry)
                chosen = a;
        }
        // Closed before the choice is triggered, so that whatever the entry opens, such as the
        // date popover, does not come up while the menu is still the active popup.
        menu->close();
        if (chosen)
            chosen->trigger();
    });
    // Stands in for a right click. The signal carries a position in the viewport's coordinates,
    // which is what visualRect() gives, so the centre of the row needs no mapping.
    emit list->customContextMenuRequested(list->visualRect(list->model()->index(row, 0)).center());
    return entries;
}

TEST(TranscriptionListViewTest, RowMenuMarksProcessedAndChangesTheDateKeepingTheTime)
{
    Rig r;
    auto t = r.meeting(QStringLiteral("Kickoff"), TranscriptionStatus::complete, 60);
    t->setSummary(QStringLiteral("Zusammenfassung"));
    Shown shown(r);
    TranscriptionListView& view = shown.view;
    auto* list = view.findChild<QListView*>(QStringLiteral("libraryList"));

    // Signed out: no summary entry; no audio file: nothing to reveal.
    EXPECT_EQ(chooseFromRowMenu(list, 0, QStringLiteral("Als verarbeitet markieren")),
        (QStringList{QStringLiteral("Datum ändern"), QStringLiteral("Als verarbeitet markieren"),
            QStringLiteral("Löschen")}));
    EXPECT_TRUE(t->processedAt().has_value());
    // Opens the menu a second time, because its entries depend on the meeting's state: now that it
    // is marked, the entry offers to remove the mark.
    EXPECT_TRUE(chooseFromRowMenu(list, 0, QString()).contains(QStringLiteral("Markierung entfernen")));

    // Taken in local time before the change, since the time on the user's clock is what must
    // survive: 10:00 on 10 March has to become 10:00 on 1 February.
    const QTime time = t->meetingDate().toLocalTime().time();
    chooseFromRowMenu(list, 0, QStringLiteral("Datum ändern"));
    auto* popover = view.findChild<QWidget*>(QStringLiteral("libraryDatePopover"));
    ASSERT_NE(popover, nullptr);
    popover->findChild<QCalendarWidget*>(QStringLiteral("libraryDatePicker"))->setSelectedDate(QDate(2026, 2, 1));
    popover->findChild<QAbstractButton*>(QStringLiteral("libraryDateSave"))->click();
    EXPECT_EQ(t->meetingDate().toLocalTime().date(), QDate(2026, 2, 1));
    EXPECT_EQ(t->meetingDate().toLocalTime().time(), time);
    // Shows that the new date was saved and not merely set on the object. The summary set at the
    // start of the test had not been saved either, so it must have been written by now as well.
    EXPECT_FALSE(t->hasChanges());
}

// Builds the view by hand instead of through Shown, because the window has to be made active
// between show() and the first run of the event loop. The request is set before the view model and
// the view exist, so neither can have seen it change.
TEST(TranscriptionListViewTest, AFocusRequestMadeBeforeTheListIsServedWhenItShows)
{
    Rig r;
    r.fill();
    r.state.setFocusLibrarySearchRequested(true);
    LibraryViewModel vm(r.ctx, r.state, r.window);
    TranscriptionListView view(vm);
    view.resize(520, 600);
    view.show();
    QApplication::setActiveWindow(&view);
    QApplication::processEvents();
    // Running the events alone must leave the request standing. It is served, and thereby cleared,
    // only once the clock has moved on.
    EXPECT_TRUE(r.state.focusLibrarySearchRequested());
    r.clock.advance(100);
    EXPECT_FALSE(r.state.focusLibrarySearchRequested());
    EXPECT_EQ(QApplication::focusWidget(), view.findChild<QLineEdit*>(QStringLiteral("librarySearchField")));
}

TEST(TranscriptionListViewTest, Screens)
{
    Rig r;
    r.fill();
    LibraryViewModel vm(r.ctx, r.state, r.window);
    // Selects "Kickoff" so that the pictures of the list include a selected row. The selection
    // sits in the view model, which the views below share, so it carries over from one picture to
    // the next.
    for (const auto& t : r.ctx.fetch<Transcription>())
        if (t->title() == QLatin1String("Kickoff"))
            vm.select(t);
    ScreenShots::render(QStringLiteral("library"), [&]() -> QWidget* { return new TranscriptionListView(vm); }, QSize(560, 420));
    ScreenShots::render(QStringLiteral("library-example"), [&]() -> QWidget* { return new ExampleTranscriptSheet(); }, QSize(480, 420));
    ScreenShots::render(QStringLiteral("library-date-popover"), [&]() -> QWidget* {
        auto* popover = new LibraryDatePopover(QDate(2026, 3, 10), {}, {});
        // Its month and day names in the interface's language.
        EXPECT_EQ(popover->findChild<QCalendarWidget*>()->locale().language(), LocalizationService::shared().locale().language());
        EXPECT_TRUE(ScreenShots::clippedTexts(popover).isEmpty()) << ScreenShots::clippedTexts(popover).join(QStringLiteral("; ")).toStdString();
        return popover;
    });
    // A typed search shows the field's clear button.
    ScreenShots::render(QStringLiteral("library-search-typed"), [&]() -> QWidget* {
        auto* view = new TranscriptionListView(vm);
        view->findChild<QLineEdit*>(QStringLiteral("librarySearchField"))->setText(QStringLiteral("Kickoff"));
        return view;
    }, QSize(560, 420));
    // Two conditions at once: a text that no title contains, and the status filter. The search
    // again takes effect only after its pause, so the clock is advanced and the empty list awaited
    // before the picture is taken.
    vm.setSearchText(QStringLiteral("nirgends"));
    vm.setStatusFilter(LibraryStatusFilter::failed);
    r.clock.advance(280);
    TestEnvironment::waitUntil([&] { return vm.rows().rowCount() == 0; });
    ScreenShots::render(QStringLiteral("library-nomatch"), [&]() -> QWidget* { return new TranscriptionListView(vm); }, QSize(560, 420));
    vm.setStatusFilter(LibraryStatusFilter::all);
}

TEST(TranscriptionListViewTest, ARowInProgressKeepsItsTitleBesideTheBadge)
{
    // The badge takes what its text needs as far as the title leaves room; a
    // long title keeps at least half of what the row has beside its dot.
    struct Case { qreal natural, available, titleNeeds, expected; };
    // In order: 60 fits as it is. 250 of 280 beside a title needing 200 is cut to 140, as the
    // title keeps its half. With 281 the odd unit goes to the title, leaving 140. 120 beside a
    // short title stays whole. 250 beside a title needing only 60 gets the remaining 280 - 60 =
    // 220. No room, or a negative amount of it, gives 0 and never a negative width.
    const Case cases[] = {{60, 280, 200, 60}, {250, 280, 200, 140}, {250, 281, 300, 140}, {120, 280, 60, 120},
        {250, 280, 60, 220}, {40, 0, 10, 0}, {40, -12, 10, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(TranscriptionRowDelegate::badgeWidth(c.natural, c.available, c.titleNeeds), c.expected)
            << c.natural << " in " << c.available << " beside " << c.titleNeeds;

    // The library column beside the detail at the window's default size.
    Rig r;
    auto running = r.meeting(QStringLiteral("Quartalsplanung mit dem Vertrieb"), TranscriptionStatus::transcribing, 1800);
    r.state.setCurrentTranscription(running);
    // Counted back from the manual clock and not from the real time, so the run is eight seconds
    // old in every picture, however long the rendering takes.
    r.state.setTranscriptionStartedAt(r.clock.now().addSecs(-8));
    LibraryViewModel vm(r.ctx, r.state, r.window);
    ScreenShots::render(QStringLiteral("library-row-in-progress"), [&]() -> QWidget* { return new TranscriptionListView(vm); },
        QSize(350, 300));
    // Let go of in the state first, so that it does not go on naming as current a meeting that the
    // next lines remove from the store.
    r.state.setCurrentTranscription(nullptr);
    r.ctx.remove(running.get());
    r.ctx.save();
}

TEST(TranscriptionListViewTest, EmptyScreen)
{
    Rig r;
    LibraryViewModel vm(r.ctx, r.state, r.window);
    ScreenShots::render(QStringLiteral("library-empty"), [&]() -> QWidget* { return new TranscriptionListView(vm); }, QSize(560, 560));
}

// In a library that saves nothing any more, the row's menu offers no edit,
// no mark, no deletion and no paid summary: each stays in place, disabled, and says
// why. Reached anyway (the Delete key, a caller that forgets), each is
// refused with its reason told and nothing changed.
TEST(TranscriptionListViewTest, ARowMenuInADamagedLibraryOffersNothingItCouldNotKeep)
{
    Rig r;
    auto t = r.meeting(QStringLiteral("Quartalsgespräch"), TranscriptionStatus::complete, 60);
    t->setTranscriptText(QStringLiteral("A: Das Budget steht."));
    t->setSummary(QStringLiteral("Budget steht."));
    // Must come before the library is marked as damaged, since from then on nothing is saved any
    // more. The checks further down compare against these stored texts.
    r.ctx.save();
    Shown shown(r);
    LibraryViewModel& vm = shown.vm;
    TranscriptionListView& view = shown.view;
    auto* list = view.findChild<QListView*>(QStringLiteral("libraryList"));
    // Marked only once the list is on screen, so a view that is already open has to respect the
    // damage too, not just one opened afterwards.
    DatabaseService::shared().modelContainer().markDamaged(QStringLiteral("a page of the test"));
    const QString savesNothing
        = QStringLiteral("Die Bibliotheksdatei ist beschädigt: Änderungen an der Bibliothek werden nicht mehr gespeichert.");
    const QString paidRefused = QStringLiteral("Die Bibliotheksdatei ist beschädigt: kostenpflichtige Schritte starten nicht, "
                                               "weil ihr Ergebnis nicht gespeichert werden könnte.");

    // Signed in, the summary entry stands there too.
    for (const LibraryRowMenuEntry& e : LibraryRowMenuModel::entries(*t, true, false)) {
        // Only showing where the audio lies changes nothing.
        const bool refused = e.kind != LibraryRowMenuEntry::Kind::reveal;
        EXPECT_EQ(e.enabled, !refused) << e.name.toStdString();
        // Three outcomes: the entry that only reveals the audio has no tooltip, the summary names
        // the paid step as the reason, and every other refused entry says that changes are no
        // longer saved.
        EXPECT_EQ(e.toolTip, !refused ? QString() : e.kind == LibraryRowMenuEntry::Kind::summary ? paidRefused : savesNothing)
            << e.name.toStdString();
    }
    QStringList disabled;
    // Reads the real menu in the same way as chooseFromRowMenu, queued before the signal, but
    // collects the disabled entries with their tooltips and chooses none. The real menu opens
    // signed out, so the summary entry is missing from the expected list.
    QTimer::singleShot(0, list, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && !a->isEnabled())
                disabled << a->text() + QStringLiteral(": ") + a->toolTip();
        menu->close();
    });
    emit list->customContextMenuRequested(list->visualRect(list->model()->index(0, 0)).center());
    EXPECT_EQ(disabled, (QStringList {QStringLiteral("Datum ändern: ") + savesNothing, QStringLiteral("Als verarbeitet markieren: ") + savesNothing,
                            QStringLiteral("Löschen: ") + savesNothing}));

    list->setCurrentIndex(list->model()->index(0, 0));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    QApplication::processEvents();
    EXPECT_FALSE(view.findChild<QMessageBox*>()) << "a deletion that cannot be kept is asked about";
    EXPECT_EQ(r.state.lastError(), savesNothing);
    // Cleared so that the next check cannot pass on the message left by the Delete key:
    // performDelete() has to report the refusal itself.
    r.state.setLastError(std::nullopt);
    vm.performDelete({t->id()});
    EXPECT_EQ(r.state.lastError(), savesNothing);
    EXPECT_EQ(list->model()->rowCount(), 1) << "the row went while nothing was written";
    vm.toggleProcessed(t->id());
    EXPECT_FALSE(t->processedAt());
    const QDateTime date = t->meetingDate();
    // Would move the meeting from 10 to 7 March if it were let through, so an unchanged date
    // proves the refusal.
    vm.changeMeetingDate(t->id(), date.date().addDays(-3));
    EXPECT_EQ(t->meetingDate(), date);
    r.state.convertToWorkshop(t, false);
    EXPECT_FALSE(t->isWorkshopMode());
    vm.triggerSummary(t->id());
    // A different text from the one the refused deletion left behind, so it can only come from
    // this call. The summary and the status are checked as well, because a started run could have
    // altered them before failing.
    EXPECT_EQ(r.state.lastError(), paidRefused);
    EXPECT_EQ(t->summary(), QStringLiteral("Budget steht.")) << "the summary was cleared for a call that never ran";
    EXPECT_EQ(t->status(), TranscriptionStatus::complete);

    ScreenShots::render(QStringLiteral("library-row-menu-damaged"), [&]() -> QWidget* {
        // The callback does nothing, as the menu is only drawn here and no entry is chosen.
        return new LibraryRowMenu(LibraryRowMenuModel::entries(*t, true, true), [](LibraryRowMenuEntry::Kind) {});
    });
}

// A meeting whose audio is a copy the program made (an import's conversion in
// its private temporary folder) takes that copy along when it is deleted,
// and the folder of its own it was made in, where both stayed for good; the
// user's own file stays, and so does a copy another meeting still uses.
TEST(TranscriptionListViewTest, ADeletedMeetingTakesItsOwnCopyOfTheAudioAlong)
{
    Rig r;
    // Made as the import's copy makes it, in a folder of its own, and taken
    // by the meeting in an earlier run: neither is named any more.
    const auto ownCopy = [](const QString& name) {
        const std::optional<QString> path = MeetingAudio::scratchInTemp(name);
        EXPECT_TRUE(path);
        QFile f(*path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("m4a");
        f.close();
        PartialFiles::shared().keep(*path);
        PartialFiles::shared().keep(QFileInfo(*path).absolutePath());
        return *path;
    };
    const QString imported = ownCopy(QStringLiteral("Gespräch.m4a"));
    const QString shared = ownCopy(QStringLiteral("Doppelt.m4a"));
    const QString usersOwn = TestEnvironment::writeFile(QStringLiteral("Aufnahmen/Termin.mp3"), "mp3");
    // meeting() saves before the audio is set, so the address needs a save of its own. All four
    // meetings are stored this way before the list is built.
    const auto withAudio = [&](const QString& title, const QString& audio) {
        auto t = r.meeting(title, TranscriptionStatus::complete, 60);
        t->setAudioURL(QUrl::fromLocalFile(audio));
        r.ctx.save();
    };
    withAudio(QStringLiteral("Import"), imported);
    withAudio(QStringLiteral("Aufnahme"), usersOwn);
    // Both halves point at the same file. Only the first is deleted below, so the second still
    // needs the copy and must keep it.
    withAudio(QStringLiteral("Erste Hälfte"), shared);
    withAudio(QStringLiteral("Zweite Hälfte"), shared);
    Shown shown(r);
    auto* list = shown.view.findChild<QListView*>(QStringLiteral("libraryList"));

    for (const QString& title : {QStringLiteral("Import"), QStringLiteral("Aufnahme"), QStringLiteral("Erste Hälfte")}) {
        // Looked up by title in every round, because each deletion moves the rows behind it up and
        // an index from an earlier round would point at another meeting.
        const QModelIndexList rows = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, title, 1, Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1) << title.toStdString();
        list->setCurrentIndex(rows.front());
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Delete);
        auto* box = shown.view.findChild<QMessageBox*>();
        ASSERT_NE(box, nullptr);
        button(box, QStringLiteral("Löschen"))->click();
        QApplication::processEvents();
    }
    // Only "Zweite Hälfte" is left. The file checks below mean something only if all three
    // deletions went through, so the test stops here otherwise.
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_FALSE(QFileInfo::exists(imported)) << "the deleted meeting's own copy stayed";
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(imported).absolutePath())) << "the copy's empty folder stayed";
    EXPECT_FALSE(PartialFiles::shared().names(imported));
    EXPECT_TRUE(QFileInfo::exists(usersOwn)) << "the user's own file";
    EXPECT_TRUE(QFileInfo::exists(shared)) << "the copy the other meeting still uses";
}

// After a read of the meetings that failed part-way, a row does not say its
// meeting has no company: its line says the companies were not read.
TEST(TranscriptionListViewTest, AfterAReadThatFailedPartWayARowSaysItsCompaniesWereNotRead)
{
    QString why;
    // Opened before the Rig is built, because the rig takes its reference to the shared model
    // context at that moment and has to get the one of this library.
    ASSERT_TRUE(PartlyReadLibrary::open(2000, QStringLiteral("Acme Beratung GmbH"), &why)) << why.toStdString();
    Rig r;
    Shown shown(r);
    auto* list = shown.view.findChild<QListView*>(QStringLiteral("libraryList"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return list->isVisible(); }, 60000));
    ASSERT_GT(list->model()->rowCount(), 0);
    // The line is painted by the delegate and is no widget of its own, so its text is asked for
    // there instead of being searched for among the view's children.
    const QString line = TranscriptionRowDelegate::detailText(list->model()->index(0, 0), false);
    EXPECT_TRUE(line.endsWith(QStringLiteral(" · Unternehmen nicht gelesen"))) << line.toStdString();
    const auto shots = ScreenShots::renderChecked(QStringLiteral("library-companies-not-read"),
        [&]() -> QWidget* { return new TranscriptionListView(shown.vm); }, QSize(560, 420));
    EXPECT_TRUE(shots.clipped.isEmpty()) << shots.clipped.join(QStringLiteral("; ")).toStdString();
}
