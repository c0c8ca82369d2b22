// The detail screen's toolbar, header, popovers, dialogs and toast as a user
// meets them: real widgets on the offscreen platform, found by object name.
#include "app/AppState.h"
#include "app/pipeline/TranscriptionPipeline.h"
#include "app/TranscriptionActivityState.h"
#include "core/SettingsKeys.h"
#include "core/TextRules.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/UserDefaults.h"
#include "presentation/TranscriptionDetailViewModel.h"
#include "services/pricing/TranscriptionProgress.h"
#include "services/store/DatabaseService.h"
#include "support/CapturingUrlOpener.h"
#include "support/FakeBackend.h"
#include "support/HeldBalance.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/SpeakerFixtures.h"
#include "support/TestEnvironment.h"
#include "support/ui/ScreenShots.h"
#include "support/ui/ShowActive.h"
#include "localization/LocalizationService.h"
#include "presentation/MainWindowViewModel.h"
#include "views/shared/FindResponder.h"
#include "views/shared/Theme.h"
#include "views/mainwindow/MainWindowView.h"
#include "views/mainwindow/transcription/CustomerPickerPopover.h"
#include "views/mainwindow/transcription/ActionRowLayout.h"
#include "views/mainwindow/transcription/TranscriptionDetailView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTemporaryFile>
#include <QTest>
#include <QListView>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {
// Tests follow one pattern: build a meeting in the shared model context, open it in a detail view,
// then find its widgets by object name. Google Test makes a fresh fixture for each test, but the
// context, the user defaults and the interface language are process-wide singletons. Tests that
// switch the language therefore set it back to German, on which the literal button titles and
// messages depend.
class DetailToolbarAndHeaderTest : public ::testing::Test {
protected:
    ManualClock clock;
    // Built from the clock above, so it has to stay below it: members are initialised in the order
    // of declaration and destroyed in reverse.
    ManualClock::Scope scope {clock};
    CapturingUrlOpener opener;
    AppState appState {std::make_unique<IdleRecorder>()};
    ModelContext& ctx = DatabaseService::shared().modelContext();
    // Declared last so that it is destroyed first, while the appState handed to its constructor
    // still exists.
    std::unique_ptr<TranscriptionDetailView> view;

    // The chosen tab is kept in the user defaults, which outlive a test, so a leftover choice is
    // removed before the view is built.
    void SetUp() override { UserDefaults::standard().remove(SettingsKeys::libraryDetailTab); }

    // Inserts and saves a meeting dated 3 May 2024, 9:30. The quick export test builds its
    // expected file name from that date, so changing it here breaks that test. With a transcript,
    // speaker A is linked to Anna Berg and speaker B to nobody, which gives one named and one open
    // speaker.
    std::shared_ptr<Transcription> meeting(const QString& title, const QString& status, bool withTranscript = true)
    {
        auto t = Transcription::create(title, QDateTime(QDate(2024, 5, 3), QTime(9, 30)), QStringLiteral("de"));
        t->setStatusRaw(status);
        t->setDuration(2712);
        ctx.insert(t);
        if (withTranscript) {
            auto anna = StoredParticipant::create(QStringLiteral("Anna Berg"), std::nullopt, std::nullopt, nullptr);
            ctx.insert(anna);
            t->setUtterances({Utterance(QStringLiteral("A"), QStringLiteral("Guten Morgen zusammen."), 1, 4),
                Utterance(QStringLiteral("B"), QStringLiteral("Wir sprechen über das Budget."), 5, 9)});
            SpeakerFixtures::assign(t.get(), {{"A", anna.get()}, {"B", nullptr}});
        }
        ctx.save();
        return t;
    }

    // A second call replaces the first view: the new one is built, then the assignment destroys
    // the old one. Widget pointers found before the call dangle afterwards and have to be looked
    // up again. A view that fails to show is reported, but the test goes on.
    TranscriptionDetailView* open(const std::shared_ptr<Transcription>& t)
    {
        view = std::make_unique<TranscriptionDetailView>(t, appState);
        EXPECT_TRUE(UiTest::showActive(*view, {960, 680}));
        return view.get();
    }

    // Searches the whole tree below the current view, so open() has to come first. The result is
    // null when no widget has both this name and this type. Callers that use it unchecked count on
    // the widget being there.
    template <class T>
    T* find(const QString& name) const
    {
        return view->findChild<T*>(name);
    }
    // False stands for a missing widget as well as for a hidden one. True also needs the parents
    // to be visible, since isVisible() takes them into account.
    bool shown(const QString& name) const
    {
        auto* w = find<QWidget>(name);
        return w && w->isVisible();
    }
    // Polls for up to three seconds, because a box may appear a few event loop turns after the
    // click that asked for it. Null means that no box of this name existed at the last look, so
    // callers assert on the result before they press anything.
    QMessageBox* waitForBox(const QString& name)
    {
        QMessageBox* box = nullptr;
        // The predicate assigns box anew at each poll, so the pointer that is returned comes from
        // the latest search.
        TestEnvironment::waitUntil([&] { return (box = view->findChild<QMessageBox*>(name)) && box->isVisible(); }, 3000);
        return box;
    }
    // Clicks the first button whose text equals the title exactly, so the title has to be in the
    // interface language. Without a match the test is marked as failed but runs on, and the box
    // stays open.
    static void press(QMessageBox* box, const QString& title)
    {
        for (QAbstractButton* b : box->buttons())
            if (b->text() == title)
                return b->click();
        ADD_FAILURE() << "no button " << title.toStdString();
    }
};
}

TEST_F(DetailToolbarAndHeaderTest, ScreensAreLookedAt)
{
    auto acme = Customer::create(QStringLiteral("Muster AG"));
    auto beta = Customer::create(QStringLiteral("Beta Logistik GmbH"));
    beta->setCustomVocabulary({QStringLiteral("DLP"), QStringLiteral("SIEM"), QStringLiteral("EDR")});
    ctx.insert(acme);
    ctx.insert(beta);
    auto done = meeting(QStringLiteral("Quartalsplanung mit der Muster AG"), QStringLiteral("complete"));
    done->setCustomers({acme.get(), beta.get()});
    done->setProcessedAt(QDateTime(QDate(2024, 5, 4), QTime(8, 0)));
    UserDefaults::standard().setStringList(SettingsKeys::speakersAutoConfirmed, {TextRules::uuidString(done->id())});
    // The renderer is given a function that makes the widget, not a finished widget. The lambda
    // captures by reference, which works because the meeting and appState outlive the call.
    ScreenShots::render(QStringLiteral("detail-complete"), [&] { return new TranscriptionDetailView(done, appState); }, QSize(960, 560));

    // The temporary file exists until the end of the test, so the failed meeting has a real
    // recording behind it in both of its pictures: the screen here and the expected-count popover
    // further down.
    QTemporaryFile audio;
    ASSERT_TRUE(audio.open());
    auto failed = meeting(QStringLiteral("Kundentermin"), QStringLiteral("failed"), false);
    failed->setAudioURL(QUrl::fromLocalFile(audio.fileName()));
    failed->setErrorMessage(QStringLiteral("Upload fehlgeschlagen: Verbindung zum Server unterbrochen"));
    ScreenShots::render(QStringLiteral("detail-failed"), [&] { return new TranscriptionDetailView(failed, appState); }, QSize(960, 560));

    auto running = meeting(QStringLiteral("Workshop Tag 1"), QStringLiteral("transcribing"), false);
    running->setDuration(600);
    appState.setCurrentTranscription(running);
    // The start is set relative to the manual clock, thirty seconds back, so the elapsed time does
    // not depend on how fast the test runs.
    appState.setTranscriptionStartedAt(clock.now().addSecs(-30));
    ScreenShots::render(QStringLiteral("detail-transcribing"), [&] { return new TranscriptionDetailView(running, appState); },
        QSize(960, 360));
    // The running job is application state, not part of the meeting. It is cleared so that the
    // screens rendered next do not show up beside an active transcription.
    appState.setCurrentTranscription(nullptr);
    appState.setTranscriptionStartedAt(std::nullopt);

    ScreenShots::render(QStringLiteral("detail-company-popover"), [&] {
        auto* anchor = new QWidget;
        auto* popover = new CustomerPickerPopover(done, anchor);
        // Losing its parent and its window flags turns the popover into an ordinary widget that
        // can be rendered by itself. Delete-on-close is switched off so that closing it does not
        // free it while the renderer still holds it.
        popover->setParent(nullptr);
        popover->setWindowFlags(Qt::Widget);
        popover->setAttribute(Qt::WA_DeleteOnClose, false);
        // The width is settled first, because the height that adjustSize() arrives at depends on
        // where the texts wrap.
        popover->fitWidth();
        popover->adjustSize();
        return popover;
    });
    // The speaker pill's two popovers: the menu of a meeting with speakers,
    // the expected count of one without.
    const auto pillPopover = [&](const std::shared_ptr<Transcription>& t, const char* name) {
        // The returned function runs after pillPopover has returned, so the meeting and the name
        // are captured by value. A reference to either parameter would be dangling by then.
        return [&, t, name]() -> QWidget* {
            auto* host = new TranscriptionDetailView(t, appState);
            // click() triggers the button in code and needs no shown window, unlike a simulated
            // mouse click. The popover is looked up on the next line, so it has to be created
            // within the click itself.
            host->findChild<QAbstractButton*>(QStringLiteral("speakerPill"))->click();
            auto* popover = host->findChild<QWidget*>(QString::fromLatin1(name));
            popover->setAttribute(Qt::WA_DeleteOnClose, false);
            // Detaching comes before the host is put below the popover. The other way round, the
            // two would be each other's ancestors.
            popover->setParent(nullptr);
            popover->setWindowFlags(Qt::Widget);
            // The roles are swapped: the popover now owns the view it came from, so the view lives
            // as long as the picture needs it and is deleted along with the popover.
            host->setParent(popover);
            // A child that is not hidden explicitly is shown together with its parent, and the
            // whole detail view would then be painted into the popover's picture.
            host->hide();
            return popover;
        };
    };
    // Sizes given: a size hint leaves out the height the wrapped captions take.
    ScreenShots::render(QStringLiteral("detail-speaker-menu"), pillPopover(done, "speakerMenu"), QSize(300, 420));
    ScreenShots::render(QStringLiteral("detail-expected-count"), pillPopover(failed, "expectedCountPopover"), QSize(260, 170));

    open(done);
    EXPECT_EQ(ScreenShots::clippedTexts(view.get()), QStringList());
    view->model().showExportToast({QUuid::createUuid(), QStringLiteral("Exportiert nach Muster AG Notizen"),
        QUrl::fromLocalFile(QStringLiteral("/tmp/a.md")), true});
    EXPECT_TRUE(shown(QStringLiteral("exportToast")));
    // The path is relative to the working directory, and the result of saving is not checked, so a
    // picture that cannot be written does not fail the test.
    view->grab().save(QStringLiteral("tests/screens/detail-toast-de-light.png"));
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("exportToastShow")), Qt::LeftButton);
    EXPECT_FALSE(shown(QStringLiteral("exportToast")));
    // Asserted rather than expected, since front() on an empty list is undefined. The toast was
    // given a file URL, so the obsidian scheme below shows that the address is translated before
    // it is opened.
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.front().scheme(), QStringLiteral("obsidian"));
}

// The main window opens at 1000 x 700 and the detail column then gets what the
// sidebar and the library leave: every toolbar button still shows its whole title.
TEST_F(DetailToolbarAndHeaderTest, ToolbarTitlesFitTheDetailColumnOfTheDefaultWindow)
{
    auto assigned = meeting(QStringLiteral("Zugeordnet"), QStringLiteral("complete"));
    auto unassigned = meeting(QStringLiteral("Offen"), QStringLiteral("complete"));
    // meeting() has already linked speaker A to Anna Berg. This replaces the links, so that
    // neither speaker has a person.
    SpeakerFixtures::assign(unassigned.get(), {{"A", nullptr}, {"B", nullptr}});
    // Different statuses bring different buttons into the toolbar, so each case measures its own
    // set. The rendered flag chooses the cases that also get a picture; the measurements run for
    // all five.
    const struct {
        const char* shot;
        std::shared_ptr<Transcription> t;
        bool rendered;
    } cases[] = {
        {"failed", meeting(QStringLiteral("Kaputt"), QStringLiteral("failed")), true},
        {"assign", meeting(QStringLiteral("Zuordnen"), QStringLiteral("needsSpeakerAssignment")), false},
        {"edit", assigned, true},
        {"unassigned", unassigned, false},
        {"running", meeting(QStringLiteral("Läuft"), QStringLiteral("transcribing")), false},
    };
    for (const auto& c : cases) {
        // Builds the whole main window, not just the detail view, because the width of the column
        // is what the sidebar and the library leave over. The caller owns the window that is
        // returned.
        const auto make = [&]() -> QWidget* {
            auto* window = new MainWindowView(appState);
            window->resize(1000, 700);
            window->show();
            appState.setNavigateToTranscription(c.t);
            // The selection follows the navigation request after this delay. Time is driven by the
            // manual clock here, so the delay is stepped over by hand instead of being waited for.
            clock.advance(MainWindowViewModel::navigationSelectDelayMs);
            return window;
        };
        // The language is set before the window is made, so its texts and its first layout already
        // belong to that language.
        for (const char* language : {"de", "en"}) {
            LocalizationService::shared().setLanguage(QString::fromLatin1(language));
            std::unique_ptr<QWidget> window(make());
            // Lets the pending layout and paint events run. Measured earlier, the buttons could
            // still have the sizes from before the layout.
            QApplication::processEvents();
            auto* toolbar = window->findChild<QWidget*>(QStringLiteral("detailToolbar"));
            ASSERT_NE(toolbar, nullptr);
            const QStringList clipped = ScreenShots::clippedTexts(toolbar);
            EXPECT_TRUE(clipped.isEmpty()) << c.shot << " " << language << ": " << clipped.join(u", ").toStdString();
            auto* column = window->findChild<QWidget*>(QStringLiteral("detailColumn"));
            // Clipping is checked inside the buttons above; this checks their places. Each visible
            // item's rectangle is mapped into the column and has to lie wholly within it, so a
            // button with a whole title that sticks out past the edge still fails. Hidden items
            // are skipped because their geometry means nothing.
            for (QWidget* item : toolbar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (item->isVisible())
                    EXPECT_TRUE(column->rect().contains(QRect(item->mapTo(column, QPoint()), item->size())))
                        << c.shot << " " << language << " " << item->objectName().toStdString();
        }
        LocalizationService::shared().setLanguage(QStringLiteral("de"));
        if (c.rendered)
            ScreenShots::render(QStringLiteral("detail-toolbar-window-") + QString::fromLatin1(c.shot), make, QSize(1000, 700));
    }
}

// The detail column of the window at its default size, with a title that
// wraps, a long transcript and a player: the title shows whole below the
// toolbar, the track is long enough to aim at, nothing is cut.
TEST_F(DetailToolbarAndHeaderTest, TheDetailColumnOfTheDefaultWindowShowsEverythingWhole)
{
    auto t = meeting(QStringLiteral("Quartalsplanung mit der Geschäftsführung und dem Vertrieb über Budget, Messen und Personal im dritten Quartal"),
        QStringLiteral("complete"));
    t->setAudioURL(QUrl::fromLocalFile(TestEnvironment::home() + QStringLiteral("/Aufnahme.mp3")));
    QList<Utterance> many;
    // The speaker changes after every second paragraph: i = 0 and 1 give A, 2 and 3 give B, 4 and
    // 5 give A again. Rows 0 and 1 are thus neighbours of one speaker, which the spacing check
    // below needs. Paragraph i runs from 10i to 10i + 9, so the times do not overlap.
    for (int i = 0; i < 12; ++i)
        many << Utterance((i / 2) % 2 ? QStringLiteral("B") : QStringLiteral("A"),
            QStringLiteral("Wir sprechen über das Budget für die Messe im Herbst, über die Übergabe an den Vertrieb und darüber, wer das Ganze bis Ende des Monats abschließt."),
            i * 10, i * 10 + 9);
    t->setUtterances(many);
    ctx.save();
    const auto make = [&]() -> QWidget* {
        auto* window = new MainWindowView(appState);
        window->resize(1000, 700);
        window->show();
        appState.setNavigateToTranscription(t);
        clock.advance(MainWindowViewModel::navigationSelectDelayMs);
        return window;
    };
    Theme::shared().install();
    for (const char* language : {"de", "en"}) {
        LocalizationService::shared().setLanguage(QString::fromLatin1(language));
        std::unique_ptr<QWidget> window(make());
        // The header settles over a few passes (the title's height follows its width).
        for (int pass = 0; pass < 3; ++pass)
            QApplication::processEvents();
        auto* title = window->findChild<QLabel*>(QStringLiteral("detailTitle"));
        auto* toolbar = window->findChild<QWidget*>(QStringLiteral("detailToolbar"));
        ASSERT_TRUE(title && toolbar);
        // heightForWidth() gives the height the wrapped text needs at the width the label really
        // has. A smaller label would cut off its last line.
        EXPECT_GE(title->height(), title->heightForWidth(title->width())) << language;
        // The two widgets may have different parents, so both rectangles are mapped into window
        // coordinates before they are compared.
        const QRect titleRect(title->mapTo(window.get(), QPoint()), title->size());
        const QRect toolbarRect(toolbar->mapTo(window.get(), QPoint()), toolbar->size());
        EXPECT_FALSE(titleRect.intersects(toolbarRect)) << language;
        // No blank band under the title: it is as tall as its lines, and the
        // date line follows the last of them.
        const int lines = title->fontMetrics()
                              .boundingRect(QRect(0, 0, title->width(), 10000), Qt::TextWordWrap, title->text())
                              .height();
        // The rectangle measured against is 10000 high, in effect unlimited, so lines is the bare
        // height of the wrapped text. With the lower bound above, this holds the title to its text
        // with two pixels to spare.
        EXPECT_LE(title->height(), lines + 2) << language;
        auto* date = window->findChild<QWidget*>(QStringLiteral("meetingDateButton"));
        ASSERT_NE(date, nullptr);
        const int dateTop = date->mapTo(window.get(), QPoint()).y();
        // bottom() is the last row of pixels inside the rectangle, one less than top plus height.
        // A title from 100 with a height of 60 ends at 159, so a date at 191 just passes with a
        // difference of 32, which is 31 blank pixels.
        EXPECT_LE(dateTop - titleRect.bottom(), 32) << language << ": title ends at " << titleRect.bottom() << ", date at " << dateTop;
        // Wrapped paragraphs of one speaker stay apart, and their height is
        // measured at the width they are painted in.
        auto* list = window->findChild<QListView*>(QStringLiteral("utteranceList"));
        ASSERT_NE(list, nullptr);
        // Compares rows 0, 1 and 2 with the row after each. That covers two pairs of one speaker,
        // 0 with 1 and 2 with 3, and the change of speaker between 1 and 2.
        for (int row = 0; row + 1 < 4; ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            const QRect rect = list->visualRect(index);
            // The style option passed in is blank, so the delegate has to know the width from
            // elsewhere. If it measured at another width than the one painted, the text would wrap
            // differently and the row height would be wrong.
            EXPECT_EQ(rect.width(), list->itemDelegateForIndex(index)->sizeHint(QStyleOptionViewItem(), index).width());
            // The extra 1 makes up for bottom() being inclusive. A row ending at 49 with the next
            // one starting at 58 has 58 - 49 - 1 = 8 free pixels, the least allowed.
            EXPECT_GE(list->visualRect(list->model()->index(row + 1, 0)).top() - rect.bottom() - 1, 8) << language << " row " << row;
        }
        auto* track = window->findChild<QWidget*>(QStringLiteral("scrubber"));
        ASSERT_NE(track, nullptr);
        EXPECT_GE(track->width(), 120) << language;
        auto* header = window->findChild<QWidget*>(QStringLiteral("detailHeader"));
        EXPECT_TRUE(ScreenShots::clippedTexts(header).isEmpty()) << ScreenShots::clippedTexts(header).join(u", ").toStdString();
    }
    // The lambda reads the current language when it runs, so German is restored before the
    // pictures are made as well as for later tests.
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
    ScreenShots::render(QStringLiteral("detail-window-long-title"), make, QSize(1000, 700));
    ScreenShots::render(QStringLiteral("detail-window-long-title-maximized"), make, QSize(1600, 1000));
    // With the transcript's find bar open, as Ctrl+F opens it.
    const auto finding = [&]() -> QWidget* {
        QWidget* window = make();
        // The selected meeting's view gets its pending events before the find request is sent, so
        // that there is a settled transcript to answer it. The dispatch has to report that
        // something took the request.
        QApplication::processEvents();
        EXPECT_TRUE(FindResponder::dispatch(*window));
        return window;
    };
    ScreenShots::render(QStringLiteral("detail-window-find"), finding, QSize(1000, 700));
    ScreenShots::render(QStringLiteral("detail-window-find-maximized"), finding, QSize(1600, 1000));
}

// Rows are filled from the end of the list, so a row that comes out short is the first one and the
// last items stay together.
TEST(ActionRowLayoutTest, RowsFillFromTheLastItemAndNeverSplitAnItem)
{
    // The widths are added up with a spacing of 8. 40 + 30 + 14 plus two gaps is exactly 100 and
    // fits; one pixel more makes 101 and sends item 0 to a row above. In the fourth case 251 + 8 +
    // 36 = 295 fits into 360, adding 178 and a gap would make 481, and the remaining 145 + 8 + 178
    // = 331 forms the upper row.
    const struct {
        const char* what;
        QList<int> widths;
        int maxWidth;
        // Each inner list holds indexes into widths, not widths. Rows run from top to bottom, and
        // the items within a row keep their order.
        QList<QList<int>> rows;
    } cases[] = {
        {"nothing", {}, 100, {}},
        {"all fit, exactly", {40, 30, 14}, 100, {{0, 1, 2}}},
        {"one over: the first item moves up", {40, 30, 15}, 100, {{0}, {1, 2}}},
        {"the last two stay together", {145, 178, 251, 36}, 360, {{0, 1}, {2, 3}}},
        {"wider than the row: a row of its own", {20, 150, 20}, 100, {{0}, {1}, {2}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ActionRowLayout::rows(c.widths, c.maxWidth, 8), c.rows) << c.what;
}

TEST_F(DetailToolbarAndHeaderTest, ToolbarShowsTheStatusActions)
{
    auto t = meeting(QStringLiteral("Kaputt"), QStringLiteral("failed"));
    open(t);
    EXPECT_TRUE(shown(QStringLiteral("retryButton")));
    EXPECT_TRUE(shown(QStringLiteral("workshopButton")));
    EXPECT_FALSE(shown(QStringLiteral("cancelJobButton")));
    EXPECT_FALSE(shown(QStringLiteral("editSpeakersButton")));
    EXPECT_TRUE(find<QToolButton>(QStringLiteral("exportMenuButton"))->isEnabled());

    // The status is changed on the meeting while its view is open. The checks follow at once,
    // without reopening or waiting, so the toolbar has to update within the setter's own
    // notification.
    t->setStatusRaw(QStringLiteral("uploading"));
    EXPECT_TRUE(shown(QStringLiteral("cancelJobButton")));
    EXPECT_FALSE(shown(QStringLiteral("retryButton")));
    t->setStatusRaw(QStringLiteral("complete"));
    EXPECT_TRUE(shown(QStringLiteral("editSpeakersButton")));

    // Signed out, the retry asks for sign-in in the screen's alert.
    t->setStatusRaw(QStringLiteral("failed"));
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("retryButton")), Qt::LeftButton);
    QMessageBox* alert = waitForBox(QStringLiteral("loginRequiredAlert"));
    ASSERT_NE(alert, nullptr);
    press(alert, QStringLiteral("Abbrechen"));
    // Pressing the button has to clear the request in the view model too, not just close the box
    // on the screen.
    EXPECT_FALSE(view->model().dialog());
}

// The speaker menu is 300 wide unless a title needs more: its buttons are
// never shortened, in either language, whatever count the stepper shows.
TEST_F(DetailToolbarAndHeaderTest, SpeakerMenuButtonsShowTheirWholeTitles)
{
    auto usual = meeting(QStringLiteral("Runde"), QStringLiteral("complete"));
    auto unreliable = meeting(QStringLiteral("Workshop"), QStringLiteral("complete"));
    unreliable->setSpeakerAttributionUnreliable(true);
    for (const char* language : {"de", "en"}) {
        LocalizationService::shared().setLanguage(QString::fromLatin1(language));
        // Each round opens a new view, so the menu is looked up afresh; the one from the round
        // before went away with its view.
        for (const auto& t : {usual, unreliable}) {
            open(t);
            QTest::mouseClick(find<QAbstractButton>(QStringLiteral("speakerPill")), Qt::LeftButton);
            QWidget* menu = nullptr;
            ASSERT_TRUE(TestEnvironment::waitUntil([&] { return (menu = find<QWidget>(QStringLiteral("speakerMenu"))) && menu->isVisible(); }, 3000));
            EXPECT_GE(menu->width(), 300);
            // More clicks than the stepper has steps, so it ends at its top value wherever it
            // began. Clicks on the disabled plus button then change nothing.
            for (int i = 0; i < 12; ++i)
                QTest::mouseClick(menu->findChild<QAbstractButton*>(QStringLiteral("speakerCountPlus")), Qt::LeftButton);
            const QStringList clipped = ScreenShots::clippedTexts(menu);
            EXPECT_TRUE(clipped.isEmpty()) << language << " " << t->title().toStdString() << ": " << clipped.join(u", ").toStdString();
            menu->close();
        }
    }
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
}

// A count stored above the stepper's range steps down one at a time and
// cannot grow further.
TEST_F(DetailToolbarAndHeaderTest, SpeakerMenuStepsDownFromACountAboveTen)
{
    auto t = meeting(QStringLiteral("Runde"), QStringLiteral("complete"));
    // Set directly on the meeting, past the stepper, which itself does not go above ten.
    t->setSpeakersExpected(12);
    open(t);
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("speakerPill")), Qt::LeftButton);
    QWidget* menu = nullptr;
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return (menu = find<QWidget>(QStringLiteral("speakerMenu"))) && menu->isVisible(); }, 3000));
    auto* plus = menu->findChild<QAbstractButton*>(QStringLiteral("speakerCountPlus"));
    auto* minus = menu->findChild<QAbstractButton*>(QStringLiteral("speakerCountMinus"));
    auto* value = menu->findChild<QLabel*>(QStringLiteral("speakerCountValue"));
    ASSERT_TRUE(plus && minus && value);
    EXPECT_EQ(value->text(), QStringLiteral("12"));
    EXPECT_FALSE(plus->isEnabled());
    QTest::mouseClick(minus, Qt::LeftButton);
    EXPECT_EQ(value->text(), QStringLiteral("11"));
    QTest::mouseClick(minus, Qt::LeftButton);
    EXPECT_EQ(value->text(), QStringLiteral("10"));
    // Ten is the top of the range, so plus is still disabled here. It comes back at nine, the
    // first value that leaves room for a step up.
    EXPECT_FALSE(plus->isEnabled());
    QTest::mouseClick(minus, Qt::LeftButton);
    EXPECT_EQ(value->text(), QStringLiteral("9"));
    EXPECT_TRUE(plus->isEnabled());
    menu->close();
}

// The date popover's time field on a system of another language shows the
// interface's form: its AM/PM texts and digits are not the system's.
TEST_F(DetailToolbarAndHeaderTest, TheDatePopoversTimeFieldSpeaksTheInterfacesLanguage)
{
    auto late = meeting(QStringLiteral("Spätrunde"), QStringLiteral("complete"), false);
    // A quarter to midnight tells the two forms apart: 11:45 PM in English, 23:45 in German. A
    // morning time could read much the same in both.
    late->setMeetingDate(QDateTime(QDate(2026, 12, 16), QTime(23, 45)));
    // Each system locale is picked to differ visibly from the interface: Korean has its own words
    // for AM and PM, and Arabic as used in Egypt has its own digits. Either would show up in the
    // field if the system's locale leaked through.
    const struct {
        const char* interface;
        QLocale system;
        QString shown;
    } cases[] = {
        {"en", QLocale(QLocale::Korean, QLocale::SouthKorea), QStringLiteral("11:45 PM")},
        {"de", QLocale(QLocale::Arabic, QLocale::Egypt), QStringLiteral("23:45")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interface);
        // Widgets take the default locale when they are created, so it has to be set before the
        // view is opened.
        QLocale::setDefault(c.system);
        LocalizationService::shared().setLanguage(QString::fromLatin1(c.interface));
        open(late);
        find<QAbstractButton>(QStringLiteral("meetingDateButton"))->click();
        auto* time = find<QTimeEdit>(QStringLiteral("dateTime"));
        ASSERT_NE(time, nullptr);
        // Compared as standard strings so that a failure prints readable text.
        EXPECT_EQ(time->text().toStdString(), c.shown.toStdString());
        // The view goes before the next round changes the default locale and the language, so no
        // widget lives through the switch.
        view.reset();
    }
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
}

// The longest weekday and month late in the evening, in English's twelve
// hours too, in the main window at its default size: the header's date and
// its popover's time show whole.
TEST_F(DetailToolbarAndHeaderTest, ALateMeetingsDateShowsWholeInTheHeader)
{
    auto late = meeting(QStringLiteral("Quartalsplanung mit der Muster AG"), QStringLiteral("complete"));
    // 30 September 2026 is a Wednesday, which in English joins the longest weekday name to the
    // longest month name.
    late->setMeetingDate(QDateTime(QDate(2026, 9, 30), QTime(23, 45)));
    const auto make = [&]() -> QWidget* {
        auto* window = new MainWindowView(appState);
        window->resize(1000, 700);
        window->show();
        appState.setNavigateToTranscription(late);
        clock.advance(MainWindowViewModel::navigationSelectDelayMs);
        return window;
    };
    // Limits the search for cut texts to the header; the rest of the window is rendered but not
    // judged here.
    const auto header = [](QWidget& window) { return window.findChild<QWidget*>(QStringLiteral("detailHeader")); };
    const ScreenShots::Checked shots = ScreenShots::renderChecked(QStringLiteral("detail-header-late"), make, QSize(1000, 700), header);
    EXPECT_TRUE(shots.clipped.isEmpty()) << shots.clipped.join(QLatin1Char('\n')).toStdString();
    // Lifts the popover out of its view as pillPopover does in the first test: detach it, make it
    // a plain widget, then let it own the hidden view.
    const auto popover = [&]() -> QWidget* {
        auto* host = new TranscriptionDetailView(late, appState);
        host->findChild<QAbstractButton*>(QStringLiteral("meetingDateButton"))->click();
        auto* shown = host->findChild<QWidget*>(QStringLiteral("datePopover"));
        shown->setAttribute(Qt::WA_DeleteOnClose, false);
        shown->setParent(nullptr);
        shown->setWindowFlags(Qt::Widget);
        host->setParent(shown);
        host->hide();
        return shown;
    };
    const ScreenShots::Checked popovers = ScreenShots::renderChecked(QStringLiteral("detail-date-popover-late"), popover);
    EXPECT_TRUE(popovers.clipped.isEmpty()) << popovers.clipped.join(QLatin1Char('\n')).toStdString();
}

// In a library that saves nothing any more, the edit is refused with its
// reason, as the library's menu refuses its edits, instead of looking done:
// found while the title is typed, at its save; found before, the title
// offers no field at all and says why.
TEST_F(DetailToolbarAndHeaderTest, TitleIsEditedInPlace)
{
    const QString savesNothing
        = QStringLiteral("Die Bibliotheksdatei ist beschädigt: Änderungen an der Bibliothek werden nicht mehr gespeichert.");
    // The order of the two rounds matters. The damage is marked on the shared container and is not
    // undone here, so the sound round has to come first, and the part after the loop relies on the
    // mark still being set.
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged while typing" : "sound library");
        auto t = meeting(QStringLiteral("Alt"), QStringLiteral("complete"));
        open(t);
        QTest::mouseClick(find<QWidget>(QStringLiteral("detailTitleArea")), Qt::LeftButton);
        auto* field = find<QLineEdit>(QStringLiteral("titleField"));
        ASSERT_TRUE(field->isVisible());
        // Marked after the click has opened the field. Set any earlier, the title area would be
        // disabled and there would be no typing to interrupt.
        if (damaged)
            DatabaseService::shared().modelContainer().markDamaged(QStringLiteral("a page of the test"));
        field->clear();
        // The blanks around the word are typed on purpose: the saved title is expected without
        // them.
        QTest::keyClicks(field, QStringLiteral("  Neu  "));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(t->title(), damaged ? QStringLiteral("Alt") : QStringLiteral("Neu"));
        EXPECT_FALSE(field->isVisible());
        // With no error set, value_or() yields an empty string, so one comparison covers both
        // rounds.
        EXPECT_EQ(appState.lastError().value_or(QString()), damaged ? savesNothing : QString());
    }
    // A view opened after the damage. Its title area is disabled from the start and carries as its
    // tooltip the same sentence that the refused save reported.
    auto t = meeting(QStringLiteral("Alt"), QStringLiteral("complete"));
    open(t);
    auto* area = find<QWidget>(QStringLiteral("detailTitleArea"));
    EXPECT_FALSE(area->isEnabled());
    EXPECT_EQ(area->toolTip(), savesNothing);
    QTest::mouseClick(area, Qt::LeftButton);
    EXPECT_FALSE(find<QLineEdit>(QStringLiteral("titleField"))->isVisible());
}

TEST_F(DetailToolbarAndHeaderTest, QuickExportAsksBeforeReplacingAForeignNote)
{
    QTemporaryDir vault;
    UserDefaults::standard().setString(SettingsKeys::exportObsidianVaultPath, vault.path());
    auto t = meeting(QStringLiteral("Runde"), QStringLiteral("complete"));
    // The name the export would choose itself: the meeting's date, then its title. Only with
    // exactly this name does the file stand in the way.
    const QString note = QDir(vault.path()).filePath(QStringLiteral("2024-05-03 - Runde.md"));
    QFile f(note);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("fremd");
    f.close();
    open(t);
    // The click is aimed near the left edge, at the button's main part, which starts the quick
    // export. The part that opens the menu is at the other end.
    QTest::mouseClick(find<QToolButton>(QStringLiteral("exportMenuButton")), Qt::LeftButton, {}, QPoint(10, 10));
    QMessageBox* box = waitForBox(QStringLiteral("toolbarOverwriteDialog"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Datei existiert bereits"));
    EXPECT_TRUE(box->text().contains(QStringLiteral("'2024-05-03 - Runde.md'")));
    press(box, QStringLiteral("Abbrechen"));
    EXPECT_FALSE(view->model().toolbarOverwriteRequest());
    // The dialog alone does not prove that nothing was written, so the file is read back and has
    // to hold its old bytes.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("fremd"));
}

TEST_F(DetailToolbarAndHeaderTest, CompanyPopoverCreatesAndLinks)
{
    auto t = meeting(QStringLiteral("Runde"), QStringLiteral("complete"));
    open(t);
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("companyPill")), Qt::LeftButton);
    CustomerPickerPopover* popover = nullptr;
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return (popover = view->findChild<CustomerPickerPopover*>()) && popover->isVisible(); }, 3000));
    // The empty notice depends on a library without any customer, so none is created before the
    // popover opens.
    EXPECT_TRUE(popover->findChild<QWidget*>(QStringLiteral("customerPickerEmpty"))->isVisible());
    EXPECT_EQ(ScreenShots::clippedTexts(popover), QStringList());
    QTest::mouseClick(popover->findChild<QAbstractButton*>(QStringLiteral("newCustomerButton")), Qt::LeftButton);
    QTest::keyClicks(popover->findChild<QLineEdit*>(QStringLiteral("newCustomerName")), QStringLiteral("  Muster AG "));
    QTest::mouseClick(popover->findChild<QAbstractButton*>(QStringLiteral("createCustomerButton")), Qt::LeftButton);
    ASSERT_EQ(t->customers().size(), 1);
    EXPECT_EQ(t->customers().front()->name(), QStringLiteral("Muster AG"));
    // The pill belongs to the view that was already open, so its text has to follow the new link
    // without a reopening.
    EXPECT_EQ(find<QAbstractButton>(QStringLiteral("companyPill"))->text(), QStringLiteral("Muster AG"));
}

TEST_F(DetailToolbarAndHeaderTest, EmptyTranscriptOffersItsActions)
{
    QTemporaryFile audio;
    ASSERT_TRUE(audio.open());
    auto t = meeting(QStringLiteral("Neu"), QStringLiteral("failed"), false);
    // The actions work on the recording, so the meeting points to a file that exists for the whole
    // test.
    t->setAudioURL(QUrl::fromLocalFile(audio.fileName()));
    open(t);
    for (const char* name : {"transcribeNowButton", "transcribeAsWorkshopButton", "trimFirstButton", "excerptButton"})
        EXPECT_TRUE(shown(QString::fromUtf8(name))) << name;
    // As narrow as the detail column of the default window: the row breaks,
    // no title is shortened.
    view->resize(MainWindowView::detailMinWidth, 680);
    const QStringList clipped = ScreenShots::clippedTexts(find<QWidget>(QStringLiteral("emptyStateActions")));
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(u", ").toStdString();
    // This flag belongs to the application, not to this meeting, whose status stays failed. While
    // it is set, the empty transcript offers no start.
    appState.setIsTranscribing(true);
    EXPECT_FALSE(shown(QStringLiteral("emptyStateActions")));
}

// An import waits for its balance check with the status it was created with;
// it waits all the same, so the toolbar offers Cancel and the empty transcript
// no second start. A Cancel then holds: nothing is uploaded when the balance comes.
TEST_F(DetailToolbarAndHeaderTest, AnImportWaitingForItsBalanceCanBeCancelled)
{
    FakeBackend fake;
    fake.exportAsBackendURL();
    fake.addAccount(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), QStringLiteral("user-7"));
    ASSERT_TRUE(TestEnvironment::signIn());
    // Keeps back the answer to the balance request until release() is called. The import therefore
    // stands still at that point for as long as the test needs, without any guess at timing.
    HeldBalance balance(fake);
    QTemporaryDir folder;
    const QString audio = folder.filePath(QStringLiteral("Interview.mp3"));
    QFile file(audio);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'a'));
    file.close();

    appState.startTranscription(audio, QStringLiteral("Interview"), std::nullopt, std::nullopt, false);
    // The recording is claimed before it can be found in the library, so the search below has to
    // wait for that to finish.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !appState.pipeline().isClaiming(); }));
    const auto found = ctx.fetch<Transcription>([](const Transcription& t) { return t.title() == QLatin1String("Interview"); });
    ASSERT_EQ(found.size(), 1u);
    const auto t = found.front();
    open(t);
    // Cancelling before the request has gone out would test a different moment. One request asked
    // and not yet answered is the state in question.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return balance.asked() == 1; }));
    // The status alone does not show that the import is waiting. This is why the toolbar and the
    // empty transcript cannot go by it alone.
    EXPECT_EQ(t->statusRaw(), QStringLiteral("recording"));
    EXPECT_TRUE(shown(QStringLiteral("cancelJobButton")));
    EXPECT_FALSE(shown(QStringLiteral("transcribeNowButton")));
    ScreenShots::render(QStringLiteral("detail-import-waiting"), [&] { return new TranscriptionDetailView(t, appState); },
        QSize(960, 420));

    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("cancelJobButton")), Qt::LeftButton);
    EXPECT_EQ(t->statusRaw(), QStringLiteral("failed"));
    // A cancelled import ends as failed with this message, and that status is what brings the
    // retry button back.
    EXPECT_EQ(t->errorMessage(), QStringLiteral("Manuell abgebrochen"));
    EXPECT_FALSE(shown(QStringLiteral("cancelJobButton")));
    EXPECT_TRUE(shown(QStringLiteral("retryButton")));

    balance.release();
    // The log line is written once the late answer has met the cancelled import, so the wait ends
    // as soon as that has happened.
    TestEnvironment::waitUntil([&] { return TestEnvironment::readLog().contains(QStringLiteral("inzwischen abgebrochen")); }, 5000);
    // The predicate is never true, so this simply lets events run for 300 ms. An upload started by
    // mistake gets that time to reach the backend before the requests are counted.
    TestEnvironment::waitUntil([] { return false; }, 300);
    EXPECT_EQ(t->statusRaw(), QStringLiteral("failed"));
    // Signing in and the balance check leave requests of their own, so the list is not expected to
    // be empty. It may just hold none to the upload or transcription paths.
    for (const FakeBackend::Request& q : fake.requests())
        EXPECT_FALSE(q.path.startsWith(QLatin1String("/api/transcribe")) || q.path.startsWith(QLatin1String("/storage")))
            << q.path.toStdString();
}
