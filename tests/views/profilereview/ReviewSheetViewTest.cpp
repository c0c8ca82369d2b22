/*
 * Drives the profile review sheet as a user would, by mouse and keyboard, and checks both what the
 * view shows and what a decision leaves in the store and the app state. A Sheet fixture sets up a
 * temporary store, two participants with suggestions and the context that links them; open() must
 * run before the helpers that look inside the view. One test feeds the sheet a text that names a
 * FIFO and an endless device, with a watchdog thread that ends the process if layout hangs. The
 * last test renders screenshots and checks for clipped texts.
 */
#include "app/AppState.h"
#include "models/RejectedSuggestion.h"
#include "models/StoreSchema.h"
#include "models/StoredParticipant.h"
#include "platform/persistence/ModelContainer.h"
#include "presentation/profilereview/ReviewSheetModel.h"
#include "support/FifoTrap.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"
#include "support/ui/ScreenShots.h"
#include "views/profilereview/ReviewSheetRowDelegate.h"
#include "views/profilereview/ReviewSheetView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }

// Accepting this text must store it unchanged, so the tests compare Tom's profile with it as a
// whole, the {Name} placeholder included.
const QString kTemplate = u("# {Name}\n\n## Rolle & Kontext\n- Aktuelle Position\n\n## Notizen\n- Freitext");

// The members build on one another through their initializers, so their declaration order matters:
// the store needs the directory, the participants need the store's context, and makeContext()
// needs the participants and the state. Destruction runs backwards, so the view goes first and the
// directory last.
struct Sheet {
    explicit Sheet(QString initText = kTemplate)
        : tomsInit(std::move(initText))
    {
    }
    // Has to stay ahead of context, whose initializer calls makeContext() and reads this text.
    QString tomsInit;
    QTemporaryDir dir {TestEnvironment::home() + QStringLiteral("/reviewview-XXXXXX")};
    std::unique_ptr<ModelContainer> store = ModelContainer::open(StoreSchema::shared(), dir.path() + u("/Test.store"));
    // A reference into the store, valid only as long as store holds the container.
    ModelContext& ctx = store->mainContext();
    ManualClock clock;
    ManualClock::Scope scope {clock};
    AppState state {std::make_unique<IdleRecorder>()};
    std::shared_ptr<StoredParticipant> anna = person("Anna Berg", "# Anna\n\n## Privat\n- Hund");
    std::shared_ptr<StoredParticipant> tom = person("Tom Roth", "");
    std::shared_ptr<const ReviewSheetContext> context = makeContext();
    std::unique_ptr<ReviewSheetView> view;

    std::shared_ptr<StoredParticipant> person(const char* name, const char* profile)
    {
        auto p = StoredParticipant::create(u(name), std::nullopt, std::nullopt, nullptr);
        p->setProfileMarkdown(u(profile));
        ctx.insert(p);
        return p;
    }
    // Builds the suggestions and also registers them in the state, so a test can tell a finished
    // sheet, which leaves the state's context null, from one that was merely closed.
    std::shared_ptr<const ReviewSheetContext> makeContext()
    {
        auto c = std::make_shared<ReviewSheetContext>();
        c->transcriptionID = QUuid::createUuid();
        c->meetingTitle = u("Kick-off <b>Acme</b>");
        // Each entry gives the kind, the text and the section it belongs to. Anna gets two
        // additions, one for her existing "Privat" section and one for a section her profile
        // lacks; Tom, whose profile is empty, gets a whole text and no section.
        c->diffsByParticipant = {
            {anna, {{u("add"), u("Hat zwei Kinder und spielt am Wochenende gern Tennis im Verein, meistens mit ihrem Bruder."),
                        u("Privat")},
                       {u("add"), u("Bevorzugt kurze Mails"), u("Kommunikationsstil")}}},
            {tom, {{u("init"), tomsInit, std::nullopt}}},
        };
        state.setReviewSheetContext(c);
        return c;
    }
    // Hands out a bare pointer without a parent: open() puts it into view, while the screenshot
    // test passes it on to the renderer.
    ReviewSheetView* make() { return new ReviewSheetView(context, state, ctx); }
    void open()
    {
        view.reset(make());
        view->resize(760, 680);
        view->show();
        QApplication::processEvents();
    }
    // Looks the list up by object name and returns null if it is missing; the helpers below use
    // the result unchecked, so open() has to come first.
    QListView* list() const { return view->findChild<QListView*>(u("reviewList")); }
    QString counter() const { return view->findChild<QLabel*>(u("reviewCounter"))->text(); }
    // Finds a row by the start of its raw text, so tests need not know how headers shift the
    // numbers. The first match wins, and -1 means none, which click() turns into a failure.
    int rowOf(const QString& prefix) const
    {
        for (int r = 0; r < list()->model()->rowCount(); ++r)
            if (list()->model()->index(r, 0).data(ReviewSheetModel::TextRole).toString().startsWith(prefix))
                return r;
        return -1;
    }
    // The ✓ and ✗ are not child widgets to look up, so the click goes to the viewport at the spot
    // the delegate's own geometry gives for them. A failed assertion here leaves only this helper,
    // not the calling test.
    void click(int row, bool accept)
    {
        ASSERT_GE(row, 0);
        const QModelIndex index = list()->model()->index(row, 0);
        // Scroll before measuring: visualRect() is relative to the viewport, so a rectangle taken
        // earlier would point to the wrong place once the list moves.
        list()->scrollTo(index);
        QApplication::processEvents();
        const QRect rect = list()->visualRect(index);
        const auto g = ReviewSheetRowDelegate::geometry(index, rect.topLeft(), rect.width());
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, (accept ? g.accept : g.reject).center());
        QApplication::processEvents();
    }
};
}

TEST(ReviewSheetViewTest, DecisionsCountMergeAndCloseWithAToast)
{
    Sheet s;
    s.open();
    // Two headers and three suggestions: Anna with her two lines, then Tom with his template.
    ASSERT_EQ(s.list()->model()->rowCount(), 5);
    EXPECT_EQ(s.counter(), u("0 akzeptiert, 0 verworfen"));
    auto* preview = s.list()->findChild<QTextEdit*>(u("initPreview"));
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_FALSE(preview->toPlainText().contains(u("#"))) << "the template shows rendered";

    s.click(s.rowOf(u("Hat zwei Kinder")), true);
    EXPECT_EQ(s.counter(), u("1 akzeptiert, 0 verworfen"));
    s.click(s.rowOf(u("Bevorzugt")), false);
    EXPECT_EQ(s.counter(), u("1 akzeptiert, 1 verworfen"));
    EXPECT_TRUE(s.view->isVisible()) << "Tom's template is still open";
    // The new line lands at the top of the existing section, ahead of "- Hund", instead of opening
    // a second "Privat".
    EXPECT_TRUE(s.anna->profileMarkdown().startsWith(u("# Anna\n\n## Privat\n- Hat zwei Kinder")));
    EXPECT_EQ(s.ctx.fetch<RejectedSuggestion>().size(), 1u);

    // The model's text role keeps the raw Markdown, so the row is found by "# {Name}" although the
    // preview shows no "#".
    s.click(s.rowOf(u("# {Name}")), true);
    EXPECT_EQ(s.tom->profileMarkdown(), kTemplate);
    EXPECT_FALSE(s.view->isVisible());
    EXPECT_EQ(s.state.flashToastMessage(), u("2 akzeptiert, 1 verworfen"));
    EXPECT_EQ(s.state.reviewSheetContext(), nullptr);
}

TEST(ReviewSheetViewTest, EscapeAndReturnCloseWithoutAToastAndKeepTheSuggestionsWhenNothingWasDecided)
{
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        // A fresh sheet for each key, since the first key already closes its view.
        Sheet s;
        s.open();
        s.view->activateWindow();
        // Where the sheet opens the keyboard: on "Schließen".
        ASSERT_NE(s.view->focusWidget(), nullptr);
        EXPECT_EQ(s.view->focusWidget()->objectName(), u("reviewDoneButton"));
        QTest::keyClick(s.view->focusWidget(), key);
        QApplication::processEvents();
        EXPECT_FALSE(s.view->isVisible()) << key;
        EXPECT_FALSE(s.state.flashToastMessage()) << key;
        // Closed, not answered: the suggestions stay for the user to come back to.
        ASSERT_NE(s.state.reviewSheetContext(), nullptr) << key;
        EXPECT_EQ(s.state.reviewSheetContext()->diffsByParticipant.size(), 2) << key;
    }
}

// The lines' ✓ and ✗ go by keyboard too: Shift+Tab from "Schließen" reaches
// the lines, the arrows pass the person's header by, Right marks ✗, and
// Space or Return presses what is marked; Return on a line decides it
// rather than closing the sheet.
TEST(ReviewSheetViewTest, TheKeyboardAcceptsAndRejectsLineByLine)
{
    Sheet s;
    s.open();
    s.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.view.get()));
    QTest::keyClick(s.view->focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    // A second step back is taken only if another control lies between the button and the list.
    if (s.view->focusWidget() != s.list())
        QTest::keyClick(s.view->focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(s.view->focusWidget(), s.list());
    EXPECT_EQ(s.list()->currentIndex().row(), s.rowOf(u("Hat zwei Kinder"))) << "the first line, not Anna's header";

    // No arrow was pressed yet, so this also shows that a line starts with ✓ marked.
    QTest::keyClick(s.list(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(s.view->isVisible());
    EXPECT_EQ(s.counter(), u("1 akzeptiert, 0 verworfen"));
    EXPECT_TRUE(s.anna->profileMarkdown().contains(u("Hat zwei Kinder")));

    // The next line is current now; ✗ by Right and Space.
    ASSERT_EQ(s.list()->currentIndex().data(ReviewSheetModel::TextRole).toString(), u("Bevorzugt kurze Mails"));
    QTest::keyClick(s.list(), Qt::Key_Right);
    QTest::keyClick(s.list(), Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_EQ(s.counter(), u("1 akzeptiert, 1 verworfen"));
    EXPECT_EQ(s.ctx.fetch<RejectedSuggestion>().size(), 1u);

    // Down passes Tom's header to his template; Left marks ✓ again.
    QTest::keyClick(s.list(), Qt::Key_Down);
    QTest::keyClick(s.list(), Qt::Key_Left);
    EXPECT_EQ(s.list()->currentIndex().row(), s.rowOf(u("# {Name}")));
    QTest::keyClick(s.list(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(s.tom->profileMarkdown(), kTemplate);
    EXPECT_FALSE(s.view->isVisible()) << "the last decision closes the sheet";
}

// Ends the whole test program when a step holds the main thread past
// `seconds` or grows its memory by half a gigabyte: a read of /dev/zero never
// returns, so no check after it would ever run, and it fills the machine.
class Deadline {
public:
    // The watcher starts with the object and keeps the bare pointer what, so the text must outlive
    // it; a string literal does.
    Deadline(int seconds, const char* what)
        : startBytes_(residentBytes())
        , thread_([this, seconds, what] {
            std::unique_lock lock(mutex_);
            // Counts rounds of at most 100 ms: 8 seconds make 80 rounds, and the round that finds
            // tenths at 80 ends the program.
            for (int tenths = 0; !over_; ++tenths) {
                if (tenths >= seconds * 10) {
                    std::fprintf(stderr, "%s did not end within %d s\n", what, seconds);
                    // Leaves at once without destructors or exit handlers, because the main thread
                    // may be stuck and could not unwind.
                    std::_Exit(1);
                }
                // 512 shifted left by 20 is 536870912 bytes, measured against the size at the
                // start so that memory the program already held does not count.
                if (residentBytes() > startBytes_ + (qint64(512) << 20)) {
                    std::fprintf(stderr, "%s took more than 512 MB\n", what);
                    std::_Exit(1);
                }
                // Waiting gives up the mutex, which lets the destructor set the flag; the
                // predicate ends the wait early then and ignores spurious wakeups.
                done_.wait_for(lock, std::chrono::milliseconds(100), [this] { return over_; });
            }
        })
    {
    }
    ~Deadline()
    {
        {
            // The flag changes under the mutex so the watcher cannot miss it between testing the
            // predicate and going to sleep. The lock is released before join(), or the watcher
            // could never take it back and finish.
            std::lock_guard lock(mutex_);
            over_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

private:
    static qint64 residentBytes()
    {
        QFile statm(u("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly))
            return 0;
        // The second field of statm is the resident size in pages; with 4096-byte pages, 25000
        // pages give 102400000 bytes.
        return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
    }

    qint64 startBytes_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool over_ = false;
    // Declared last so that the mutex, the condition, the flag and the start size exist before the
    // thread begins to use them.
    std::thread thread_;
};

TEST(ReviewSheetViewTest, ProfileTextsOpenNoPathTheyName)
{
    QTemporaryDir dir(TestEnvironment::home() + u("/named-XXXXXX"));
    FifoTrap trap(1000);
    const QString fifo = dir.path() + u("/picture.png");
    const QString linked = dir.path() + u("/linked.png");
    ASSERT_TRUE(trap.make(fifo) && trap.make(linked));
    // A FIFO first: a document that opens it waits for the trap and says so;
    // /dev/zero after it would read for good.
    const QString text = u("# {Name}\n\nNeu: Anna ![x](%1)\n\n![y](file://%2) [Quelle](file://%2)\n\n"
                           "Neu: Anna ![x](/dev/zero)\n\n![z](file:///dev/zero)")
                             .arg(fifo, linked);
    Sheet s(text);
    {
        // The inner block limits the watchdog to opening and painting; its end joins the thread
        // before the remaining checks.
        Deadline deadline(8, "laying out a profile text that names files");
        QElapsedTimer clock;
        clock.start();
        s.open();
        // Grabbing paints the whole view, so a file opened only while drawing would be caught as
        // well.
        const QPixmap shot = s.view->grab();
        EXPECT_FALSE(shot.isNull());
        // Stays below the 1000 given to the trap, so a wait for the trap shows up in the time too.
        EXPECT_LT(clock.elapsed(), 900) << "something waited for a named file";
    }
    auto* preview = s.list()->findChild<QTextEdit*>(u("initPreview"));
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->toPlainText().contains(u("Neu: Anna"))) << "the text itself still shows";
    EXPECT_FALSE(trap.fired()) << "a FIFO named in the text was opened";
}

TEST(ReviewSheetViewTest, Screenshots)
{
    Sheet s;
    // The renderer gets a factory, and s.view stays empty until open() below. The views share one
    // Sheet, which works because nothing here decides a suggestion.
    ScreenShots::render(u("profile-review-sheet"), [&] { return static_cast<QWidget*>(s.make()); }, QSize(760, 680));
    // The keyboard on the first line, its ✗ marked by Right.
    ScreenShots::renderChecked(u("profile-review-sheet-keyboard"), [&] { return static_cast<QWidget*>(s.make()); },
        QSize(760, 680), [](QWidget& screen) -> QWidget* {
            screen.activateWindow();
            (void)QTest::qWaitForWindowActive(&screen);
            auto* list = screen.findChild<QListView*>(u("reviewList"));
            list->setFocus(Qt::TabFocusReason);
            QTest::keyClick(list, Qt::Key_Right);
            QApplication::processEvents();
            return &screen;
        });
    s.open();
    // The message after << is evaluated only on failure, so the second search runs just to name
    // the clipped texts.
    EXPECT_TRUE(ScreenShots::clippedTexts(s.view.get()).isEmpty()) << ScreenShots::clippedTexts(s.view.get()).join(u("\n")).toStdString();
}
