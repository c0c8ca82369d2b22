// Every control a mouse can press, in every window and sheet of the real
// program, is reached by the keyboard and pressed by it: found by walking
// each screen with the Tab key, not by a list of the controls.
#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "core/SettingsKeys.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/UserDefaults.h"
#include "platform/audio/MicrophonePermission.h"
#include "presentation/profilereview/ReviewSheetModel.h"
#include "presentation/workshop/CustomerToggleListModel.h"
#include "services/store/DatabaseService.h"
#include "support/AudioTestUtil.h"
#include "support/ManualClock.h"
#include "support/SpeakerFixtures.h"
#include "support/TestEnvironment.h"
#include "support/ui/HeldKey.h"
#include "views/AppWindowRegistry.h"
#include "views/HalvoraApp.h"
#include "views/companies/CustomerListView.h"
#include "views/mainwindow/transcription/TranscriptEditorView.h"
#include "views/recorder/RecorderView.h"
#include "views/review/ImportReviewWrapper.h"
#include "views/review/PostRecordingReviewSheet.h"
#include "views/shared/ReturnKeyClick.h"
#include "views/shared/Theme.h"
#include "views/speakers/SpeakerCardFrame.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {
struct Launched {
    ManualClock clock;
    ManualClock::Scope scope {clock};
    bool onboarded;
    HalvoraApp app;

    // Not `onboarded`: a first start, in the set-up wizard.
    explicit Launched(bool onboarded = true)
        : onboarded((UserDefaults::standard().setBool(SettingsKeys::onboardingCompleted, onboarded), onboarded))
    {
        MicrophonePermission::setStatusForTesting(MicrophoneAuthorizationStatus::authorized);
        // The program's own style, as main() installs it: it decides which widgets take the keyboard too.
        Theme::shared().install();
        app.delegate().terminate = [](int) { };
        app.delegate().exportDatabaseDump = [] { };
        app.launch();
        clock.advance(1000);
    }
    QMainWindow* main() const { return qobject_cast<QMainWindow*>(app.windows().window(QStringLiteral("main"))); }
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            clock.advance(500);
            QApplication::processEvents();
        }
    }
};

// A pop-up (the tray's panel) takes the keys without becoming the active window.
bool activate(QWidget* window)
{
    const auto active = [window] { return QApplication::activeWindow() == window || QApplication::activePopupWidget() == window; };
    for (int i = 0; i < 5 && !active(); ++i) {
        window->raise();
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window);
        QApplication::processEvents();
    }
    return active();
}

QString describe(const QWidget* w)
{
    QString text;
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text().isEmpty() ? b->toolTip() : b->text();
    QString out = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ')
        + (w->objectName().isEmpty() && w->parentWidget() ? QStringLiteral("in ") + w->parentWidget()->objectName() : w->objectName());
    if (!text.isEmpty())
        out += QStringLiteral(" \"") + text.left(40) + QLatin1Char('"');
    return out;
}

// Qt's own parts of a composite control (a field's icon, a calendar's month
// arrows, a scroll bar): reached through the control they belong to.
bool partOfAQtControl(const QWidget* w)
{
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QLineEdit*>(p) || qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QCalendarWidget*>(p)
            || qobject_cast<const QScrollBar*>(p) || qobject_cast<const QTabBar*>(p))
            return true;
    return false;
}

// What a mouse can press: a shown, enabled button (a tab, a chip's mark, a
// symbol), a list with rows to choose, or anything else whose code shows the
// pointing hand over it (a drop zone a click opens), in this window.
bool pressable(const QWidget* w, const QWidget* window)
{
    if (w->window() != window || !w->isVisible() || !w->isEnabled() || partOfAQtControl(w))
        return false;
    if (w->property(FocusedControlKeys::equivalentKey).isValid())
        return false;
    if (qobject_cast<const QAbstractButton*>(w))
        return true;
    if (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor)
        return true;
    if (const auto* list = qobject_cast<const QAbstractItemView*>(w)) {
        const QAbstractItemModel* rows = list->model();
        if (!rows)
            return false;
        for (int r = 0; r < rows->rowCount(); ++r)
            if (rows->flags(rows->index(r, 0)) & Qt::ItemIsEnabled)
                return true;
    }
    return false;
}

// Sees a key that a button let pass on its way up to the button's parents
// (where a dialog would press its default button), and keeps it from them.
class PassedKeys : public QObject {
public:
    explicit PassedKeys(QObject* button)
        : button_(button)
    {
    }
    bool passed = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && watched != button_) {
            passed = true;
            return true;
        }
        return false;
    }

private:
    QObject* button_;
};

// Return on the button presses it. Quietly: its signals are held, so what it
// would do is not done, and a switch is set back.
bool returnPresses(QAbstractButton* b)
{
    const bool checked = b->isChecked();
    b->setFocus(Qt::TabFocusReason);
    QSignalBlocker quiet(b);
    PassedKeys watch(b);
    qApp->installEventFilter(&watch);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(b, &press);
    qApp->removeEventFilter(&watch);
    if (b->isCheckable())
        b->setChecked(checked);
    return !watch.passed;
}

// Walks `window` with Tab from where its keyboard is, as a user does, and
// lists each control a mouse can press that the walk never gave the
// keyboard to, each field that kept the Tab key, and each button that let
// Return pass.
QStringList unreachedIn(QWidget* window)
{
    QStringList problems;
    if (!activate(window))
        return {QStringLiteral("the window did not become the active one")};
    QSet<QWidget*> reached;
    if (!QApplication::focusWidget() || QApplication::focusWidget()->window() != window)
        QTest::keyClick(window, Qt::Key_Tab);
    for (int step = 0; step < 400; ++step) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus || focus->window() != window) {
            problems << QStringLiteral("the keyboard left the window");
            break;
        }
        if (reached.contains(focus))
            break;
        reached.insert(focus);
        // The arrows lead from a button to the others of its group (one
        // choice of several takes the Tab key only for the chosen one).
        if (auto* b = qobject_cast<QAbstractButton*>(focus); b && (b->autoExclusive() || b->group())) {
            for (const Qt::Key arrow : {Qt::Key_Right, Qt::Key_Down}) {
                QTest::keyClick(QApplication::focusWidget(), arrow);
                if (QWidget* moved = QApplication::focusWidget(); moved && moved->window() == window)
                    reached.insert(moved);
            }
            focus->setFocus(Qt::TabFocusReason);
        }
        // A date field's Tab goes from its day to its month and year first.
        for (int press = 0; press < 4 && QApplication::focusWidget() == focus; ++press) {
            QTest::keyClick(focus, Qt::Key_Tab);
            QApplication::processEvents();
            if (!qobject_cast<QAbstractSpinBox*>(focus))
                break;
        }
        if (QApplication::focusWidget() == focus) {
            QWidget* behind = nullptr;
            for (QWidget* next = focus->nextInFocusChain(); next != focus && !behind; next = next->nextInFocusChain())
                if (next->window() == window && next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus))
                    behind = next;
            // The window's one stop (a list still loading beside it) rightly keeps the keyboard.
            if (!behind)
                break;
            problems << QStringLiteral("keeps the Tab key: ") + describe(focus);
            // Go on past it, to see what lies behind.
            behind->setFocus(Qt::TabFocusReason);
        }
    }
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!pressable(w, window))
            continue;
        const bool wasReached = reached.contains(w) || (w->focusProxy() && reached.contains(w->focusProxy()));
        if (!wasReached) {
            problems << QStringLiteral("no key reaches: ") + describe(w);
            continue;
        }
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && !returnPresses(b))
            problems << QStringLiteral("Return passes by: ") + describe(w);
    }
    // A scroll area draws no ring; with nothing to scroll no key acts there
    // either, and the keyboard stops unseen. Its controls are stops of their own.
    for (QWidget* w : std::as_const(reached))
        if (auto* area = qobject_cast<QScrollArea*>(w);
            area && area->verticalScrollBar()->maximum() == 0 && area->horizontalScrollBar()->maximum() == 0)
            problems << QStringLiteral("an unseen stop where no key acts: ") + describe(w);
    problems.sort();
    return problems;
}

std::string report(const QMap<QString, QStringList>& found)
{
    QStringList lines;
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        lines << it.key() + QStringLiteral(":\n  ") + it.value().join(QStringLiteral("\n  "));
    return lines.join(QLatin1Char('\n')).toStdString();
}

std::shared_ptr<Transcription> meetingWithAudio(const QString& title)
{
    const QString audio = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Aufnahmen/") + title + QStringLiteral(".m4a")),
        QStringLiteral("sine=frequency=440:duration=2"));
    auto company = Customer::create(QStringLiteral("Acme GmbH"));
    DatabaseService::shared().modelContext().insert(company);
    auto anna = StoredParticipant::create(QStringLiteral("Anna Berger"), std::nullopt, std::nullopt, company.get());
    DatabaseService::shared().modelContext().insert(anna);
    auto t = Transcription::create(title, QDateTime::currentDateTime(), QStringLiteral("de"));
    t->setUtterances({
        Utterance(QStringLiteral("A"), QStringLiteral("Guten Morgen zusammen."), 0, 1),
        Utterance(QStringLiteral("B"), QStringLiteral("Die Zahlen liegen vor."), 1, 2),
    });
    t->setAudioURL(QUrl::fromLocalFile(audio));
    DatabaseService::shared().modelContext().insert(t);
    t->setCustomers({company.get()});
    SpeakerFixtures::assign(t.get(), {{QStringLiteral("A"), anna.get()}, {QStringLiteral("B"), nullptr}});
    t->setStatus(TranscriptionStatus::complete);
    DatabaseService::shared().save();
    return t;
}
}

TEST(KeyboardReachTest, EveryControlOfEveryScreenIsReachedAndPressedByKeys)
{
    Launched l;
    AppState& state = l.app.appState();
    const auto meeting = meetingWithAudio(QStringLiteral("Budgetrunde"));
    l.settle();

    QMap<QString, QStringList> found;
    const auto walk = [&](const QString& screen, QWidget* window) {
        ASSERT_NE(window, nullptr) << screen.toStdString();
        const QStringList problems = unreachedIn(window);
        if (!problems.isEmpty())
            found.insert(screen, problems);
    };

    // A sheet the program opens: walked, then Escape closes it (or asks
    // first, in a question of its own in front).
    const auto walkSheet = [&](const QString& screen, const std::function<void()>& open) {
        const auto shownDialogs = [] {
            QSet<QWidget*> out;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<QDialog*>(w) && w->isVisible())
                    out.insert(w);
            return out;
        };
        const QSet<QWidget*> before = shownDialogs();
        open();
        l.settle();
        QSet<QWidget*> opened = shownDialogs() - before;
        ASSERT_EQ(opened.size(), 1) << screen.toStdString();
        QPointer<QWidget> sheet = *opened.begin();
        walk(screen, sheet);
        ASSERT_TRUE(activate(sheet)) << screen.toStdString();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        l.settle();
        const QSet<QWidget*> after = shownDialogs() - before;
        if (sheet && sheet->isVisible() && after.size() == 1)
            found[screen] << QStringLiteral("Escape leaves it open");
        for (QWidget* w : after)
            delete w;
        delete sheet;
        l.settle();
    };
    // The button that opens a sheet, pressed as a user who holds Return two
    // seconds does: the sheet opens once and takes none of the repeats (it
    // is walked as it came, and Escape closes it, never a question the
    // repeats raised in it).
    const auto click = [&](const char* name) {
        return [&l, name] {
            auto* b = l.main()->findChild<QAbstractButton*>(QString::fromLatin1(name));
            ASSERT_TRUE(b && b->isVisible()) << name;
            ASSERT_TRUE(activate(l.main()));
            b->setFocus(Qt::TabFocusReason);
            const auto sheetShown = [] {
                QWidget* active = QApplication::activeWindow();
                return active && qobject_cast<QDialog*>(active);
            };
            UiTest::KeyScript keys;
            keys.hold(Qt::Key_Return, 60, sheetShown);
            ASSERT_TRUE(keys.run(30000, true)) << name;
            ASSERT_TRUE(sheetShown()) << name << ": the held Return opened nothing, or the repeats closed it";
        };
    };

    // The main window, section by section, and the sheets each opens.
    for (const SidebarSection section : {SidebarSection::welcome, SidebarSection::library, SidebarSection::prompts,
             SidebarSection::participants, SidebarSection::customers, SidebarSection::audioMerge,
             SidebarSection::transcriptMerge, SidebarSection::settings, SidebarSection::workshop}) {
        state.setPendingSidebarSection(section);
        l.settle();
        walk(SidebarSections::rawValue(section), l.main());
        if (section == SidebarSection::participants)
            walkSheet(QStringLiteral("New person"), click("addParticipantButton"));
        if (section == SidebarSection::customers) {
            walkSheet(QStringLiteral("New company"), click("addCustomerButton"));
            walkSheet(QStringLiteral("Company delete question"), [&] { l.main()->findChild<CustomerListView*>()->deleteCustomers({0}); });
        }
        if (section == SidebarSection::settings) {
            walkSheet(QStringLiteral("Sign-in"), click("signInButton"));
            auto* tabs = l.main()->findChild<QTabWidget*>(QStringLiteral("settingsTabs"));
            ASSERT_NE(tabs, nullptr);
            for (int i = 1; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                l.settle();
                walk(QStringLiteral("Settings ") + tabs->tabText(i), l.main());
            }
            tabs->setCurrentIndex(0);
        }
    }
    // A meeting's detail, tab by tab.
    state.setPendingSidebarSection(SidebarSection::library);
    state.setNavigateToTranscription(meeting);
    l.settle();
    for (const char* tab : {"Transkript", "Analyse", "Export"}) {
        auto* button = l.main()->findChild<QAbstractButton*>(QStringLiteral("detailTab.") + QLatin1String(tab));
        ASSERT_NE(button, nullptr) << tab;
        button->click();
        l.settle();
        walk(QStringLiteral("Detail ") + QLatin1String(tab), l.main());
        if (QLatin1String(tab) == QLatin1String("Transkript"))
            walkSheet(QStringLiteral("Correction pair"), [&] { emit l.main()->findChild<TranscriptEditorView*>()->addCorrectionPairRequested(); });
    }

    // A meeting with its audio and no transcript yet: its actions in place of the rows.
    {
        auto bare = Transcription::create(QStringLiteral("Ohne Transkript"), QDateTime::currentDateTime(), QStringLiteral("de"));
        bare->setAudioURL(*meeting->audioURL());
        DatabaseService::shared().modelContext().insert(bare);
        bare->setStatus(TranscriptionStatus::failed);
        DatabaseService::shared().save();
        state.setNavigateToTranscription(bare);
        l.settle();
        auto* button = l.main()->findChild<QAbstractButton*>(QStringLiteral("detailTab.Transkript"));
        ASSERT_NE(button, nullptr);
        button->click();
        l.settle();
        const auto buttons = l.main()->findChildren<QAbstractButton*>(QStringLiteral("transcribeNowButton"));
        ASSERT_TRUE(std::any_of(buttons.begin(), buttons.end(), [](const QAbstractButton* b) { return b->isVisible(); }))
            << "the meeting without a transcript shows no actions";
        walk(QStringLiteral("Detail without a transcript"), l.main());
    }

    // The windows beside it.
    l.app.windows().open(QStringLiteral("recorder-window"));
    l.settle();
    walk(QStringLiteral("Recorder"), l.app.windows().window(QStringLiteral("recorder-window")));
    l.app.windows().window(QStringLiteral("recorder-window"))->close();
    state.setSpeakerAssignmentTranscription(meeting);
    l.app.windows().open(QStringLiteral("speaker-assignment"));
    l.settle();
    walk(QStringLiteral("Speaker assignment"), l.app.windows().window(QStringLiteral("speaker-assignment")));
    if (QWidget* speakers = l.app.windows().window(QStringLiteral("speaker-assignment")))
        delete speakers;
    l.app.windows().open(QStringLiteral("voice-memos"));
    l.settle();
    walk(QStringLiteral("Voice memos, none found"), l.app.windows().window(QStringLiteral("voice-memos")));
    delete l.app.windows().window(QStringLiteral("voice-memos"));
    // The voice memos of a folder, listed: its rows are ticked by keys.
    AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Sprachmemos/Standup.m4a")), QStringLiteral("sine=frequency=440:duration=2"));
    UserDefaults::standard().setString(SettingsKeys::voiceMemosCustomFolderPath, AudioTestUtil::home(QStringLiteral("Sprachmemos")));
    l.app.windows().open(QStringLiteral("voice-memos"));
    QWidget* memos = l.app.windows().window(QStringLiteral("voice-memos"));
    ASSERT_NE(memos, nullptr);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        l.settle();
        auto* scanning = memos->findChild<QWidget*>(QStringLiteral("scanRunning"));
        auto* list = memos->findChild<QAbstractItemView*>(QStringLiteral("memoList"));
        return list && list->isVisible() && list->model()->rowCount() == 1 && scanning && !scanning->isVisible();
    }, 60000));
    walk(QStringLiteral("Voice memos"), memos);
    // A memo ticked by keys, and the import it enables reached in its turn.
    auto* memoList = memos->findChild<QAbstractItemView*>(QStringLiteral("memoList"));
    auto* import = memos->findChild<QAbstractButton*>(QStringLiteral("importButton"));
    ASSERT_TRUE(activate(memos));
    memoList->setFocus(Qt::TabFocusReason);
    memoList->setCurrentIndex(memoList->model()->index(0, 0));
    QTest::keyClick(memoList, Qt::Key_Space);
    EXPECT_TRUE(import->isEnabled()) << "Space ticked no memo";
    if (import->isEnabled())
        walk(QStringLiteral("Voice memos, one ticked"), memos);
    delete memos;

    // The sheets over the main window.
    {
        const QString wav = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Import/Kundentermin.wav")),
            QStringLiteral("sine=frequency=440:duration=2"));
        QPointer<QWidget> sheet = ImportReviewWrapper::present(state, wav, l.main());
        l.settle();
        walk(QStringLiteral("Import form"), sheet);
        delete sheet;
    }
    walkSheet(QStringLiteral("Save form"), [&] { PostRecordingReviewSheet::present(state, l.main()); });
    {
        auto context = std::make_shared<ReviewSheetContext>();
        context->transcriptionID = meeting->id();
        context->meetingTitle = meeting->title();
        auto anna = DatabaseService::shared().fetchAllParticipants().front();
        context->diffsByParticipant = {{anna, {{QStringLiteral("add"), QStringLiteral("Bevorzugt kurze Mails"), QStringLiteral("Stil")},
                                                  {QStringLiteral("add"), QStringLiteral("Spielt Tennis"), QStringLiteral("Privat")}}}};
        state.setReviewSheetContext(context);
        l.settle();
        QDialog* review = nullptr;
        for (QDialog* d : l.main()->findChildren<QDialog*>())
            if (d->isVisible())
                review = d;
        walk(QStringLiteral("Profile review"), review);
        state.setReviewSheetContext(nullptr);
        l.settle();
    }

    // The tray's panel, a pop-up of its own beside the main window.
    l.app.showTrayPopup();
    l.settle();
    QPointer<QWidget> trayPanel = QApplication::activePopupWidget();
    ASSERT_TRUE(trayPanel && qobject_cast<RecorderView*>(trayPanel));
    walk(QStringLiteral("Tray panel"), trayPanel);
    trayPanel->close();

    EXPECT_TRUE(found.isEmpty()) << report(found);
}

// A first start: the set-up wizard in the main window, step by step.
TEST(KeyboardReachTest, EveryStepOfTheSetUpWizardIsReachedAndPressedByKeys)
{
    Launched l(false);
    QWidget* wizard = l.main()->findChild<QWidget*>(QStringLiteral("onboardingWizard"));
    ASSERT_TRUE(wizard && wizard->isVisible());
    auto* next = wizard->findChild<QAbstractButton*>(QStringLiteral("nextButton"));
    ASSERT_NE(next, nullptr);
    QMap<QString, QStringList> found;
    for (int step = 0; step < 3; ++step) {
        l.settle();
        const QStringList problems = unreachedIn(l.main());
        if (!problems.isEmpty())
            found.insert(QStringLiteral("Wizard step ") + QString::number(step + 1), problems);
        if (!next->isVisible())
            break;
        ASSERT_TRUE(next->isEnabled()) << step;
        next->click();
    }
    EXPECT_TRUE(found.isEmpty()) << report(found);
}

// "Diese Zuordnung bestätigen" pressed by keyboard closes the speaker window;
// back in the main window the keyboard is where the user left it, on the
// meeting's toolbar, not at the start of the sidebar.
TEST(KeyboardReachTest, AfterTheSpeakersAreConfirmedTheKeyboardIsBackOnTheMeeting)
{
    Launched l;
    AppState& state = l.app.appState();
    const auto meeting = meetingWithAudio(QStringLiteral("Budgetrunde"));
    meeting->setStatus(TranscriptionStatus::needsSpeakerAssignment);
    DatabaseService::shared().save();
    state.setPendingSidebarSection(SidebarSection::library);
    state.setNavigateToTranscription(meeting);
    l.settle();
    ASSERT_TRUE(activate(l.main()));
    auto* assign = l.main()->findChild<QAbstractButton*>(QStringLiteral("assignSpeakersButton"));
    ASSERT_TRUE(assign && assign->isVisible());
    assign->setFocus(Qt::TabFocusReason);
    QTest::keyClick(assign, Qt::Key_Return);
    l.settle();
    QPointer<QWidget> speakers = l.app.windows().window(QStringLiteral("speaker-assignment"));
    ASSERT_NE(speakers, nullptr);
    ASSERT_TRUE(activate(speakers));
    // The window opens with the keyboard on its first speaker, never on the
    // confirmation: the user goes there.
    ASSERT_TRUE(qobject_cast<SpeakerCardFrame*>(QApplication::focusWidget())) << describe(QApplication::focusWidget()).toStdString();
    auto* confirm = speakers->findChild<QAbstractButton*>(QStringLiteral("confirmButton"));
    ASSERT_NE(confirm, nullptr);
    confirm->setFocus(Qt::TabFocusReason);
    QTest::keyClick(confirm, Qt::Key_Return);
    l.settle();
    EXPECT_FALSE(speakers && speakers->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowActive(l.main()) || activate(l.main()));
    QWidget* keyboard = QApplication::focusWidget();
    ASSERT_NE(keyboard, nullptr);
    EXPECT_FALSE(l.main()->findChild<QWidget*>(QStringLiteral("sidebar"))->isAncestorOf(keyboard))
        << describe(keyboard).toStdString();
    EXPECT_TRUE(l.main()->findChild<QWidget*>(QStringLiteral("detailToolbar"))->isAncestorOf(keyboard))
        << describe(keyboard).toStdString();
}

// A list's rows by keyboard: Tab brings the keyboard to the list, the arrows
// move through its rows and Space or Return does the row's thing (here the
// workshop's companies, chosen and let go); letters go on to the window
// rather than searching the list.
TEST(KeyboardReachTest, AListsRowsAreWalkedByArrowsAndPressedByReturnOrSpace)
{
    Launched l;
    auto acme = Customer::create(QStringLiteral("Acme GmbH"));
    auto zeta = Customer::create(QStringLiteral("Zeta AG"));
    DatabaseService::shared().modelContext().insert(acme);
    DatabaseService::shared().modelContext().insert(zeta);
    DatabaseService::shared().save();
    l.app.appState().setPendingSidebarSection(SidebarSection::workshop);
    l.settle();
    ASSERT_TRUE(activate(l.main()));
    auto* list = l.main()->findChild<QAbstractItemView*>(QStringLiteral("companyList"));
    ASSERT_TRUE(list && list->isVisible() && list->model()->rowCount() >= 2);
    const auto chosen = [list](int row) { return list->model()->index(row, 0).data(CustomerToggleListModel::SelectedRole).toBool(); };
    for (int step = 0; step < 60 && QApplication::focusWidget() != list; ++step)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), list);
    ASSERT_EQ(list->currentIndex().row(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 1);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(chosen(1));
    EXPECT_FALSE(chosen(0));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(chosen(1));
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(chosen(0));
    QTest::keyClicks(list, QStringLiteral("z"));
    EXPECT_EQ(list->currentIndex().row(), 0) << "a letter searched the list";
}

// The menu bar by keyboard: Alt alone or F10 gives it the keyboard on its
// first menu, and Escape hands the keyboard back.
TEST(KeyboardReachTest, AltOrF10OpensTheMenuBar)
{
    Launched l;
    l.settle();
    QMenuBar* bar = l.main()->menuBar();
    ASSERT_TRUE(bar && !bar->actions().isEmpty());
    const auto reached = [bar] {
        QWidget* popup = QApplication::activePopupWidget();
        return bar->activeAction() != nullptr || (popup && qobject_cast<QMenu*>(popup));
    };
    for (const Qt::Key key : {Qt::Key_Alt, Qt::Key_F10}) {
        ASSERT_TRUE(activate(l.main()));
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : l.main();
        if (key == Qt::Key_Alt) {
            QTest::keyPress(target, key, Qt::AltModifier);
            QTest::keyRelease(target, key, Qt::NoModifier);
        } else {
            QTest::keyClick(target, key);
        }
        QApplication::processEvents();
        EXPECT_TRUE(reached()) << QKeySequence(key).toString().toStdString();
        for (int i = 0; i < 3 && reached(); ++i) {
            QWidget* at = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget();
            QTest::keyClick(at ? at : bar, Qt::Key_Escape);
            QApplication::processEvents();
        }
        EXPECT_FALSE(reached()) << "Escape left the menu bar open";
    }
}
