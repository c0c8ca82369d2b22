// Every entry of the real windows (the library's context menu and its
// Delete key, the detail view's toolbar and more-menu, the transcript tab's
// buttons, the analysis tab's chips and run menu, the export tab with its
// button and Return, the speaker window, the workshop screen; on the
// complete meeting also the main window's menu bar, its sidebar with its
// menu and rows, and the library's buttons with their menus), walked on six
// meetings: one that keeps the job of a quit, one being transcribed (and
// then cancelled), a complete one with its transcript and a failed one
// without a job in the healthy library, one whose transcript the damaged
// library file cannot give, and one that keeps a job in that damaged
// library. The entries are read from the widgets and menus as they are. One
// that names the action it offers (MeetingActionGate::entryProperty) has the
// gate's enabled state and reason for that action now; it is chosen with
// real mouse and key events, the question it puts must be the gate's, and is
// answered with Return. One that names none is chosen all the same, its
// dialogs and windows closed with Escape and its file dialogs rejected: it
// must put no question of the gate, and on the meeting being transcribed, on
// the complete and the failed one (where the actions may run; the vault is
// emptied before each such entry, so a note it wrote would show) and on the
// one that keeps a job in the damaged library it must change nothing at all
// (no request at the fake backend on 127.0.0.1, the store, its log and every
// audio and vault file byte for byte as they were, nothing copied, the kept
// job kept). A window an entry opens is walked the same way, once the entry
// that opened it is proved.
#include "app/AppState.h"
#include "app/SidebarSection.h"
#include "app/WindowIdentifiers.h"
#include "app/analysis/MeetingSummaryService.h"
#include "core/SettingsKeys.h"
#include "localization/LocalizationService.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/WindowRegistry.h"
#include "presentation/speakers/SpeakerAssignmentViewModel.h"
#include "presentation/workshop/WorkshopStartViewModel.h"
#include "services/analysis/MeetingSummaryStarter.h"
#include "services/export/ObsidianExportService.h"
#include "services/store/DatabaseService.h"
#include "services/store/MeetingActionGate.h"
#include "support/AudioTestUtil.h"
#include "support/CapturingUrlOpener.h"
#include "support/DamagedPages.h"
#include "support/FakeBackend.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/SpeakerFixtures.h"
#include "support/StoreRestarts.h"
#include "support/TestEnvironment.h"
#include "support/ui/ScreenShots.h"
#include "support/ui/ShowActive.h"
#include "views/AppWindowRegistry.h"
#include "views/HalvoraCommands.h"
#include "views/mainwindow/MainWindowView.h"
#include "views/mainwindow/library/LibraryDatePopover.h"
#include "views/mainwindow/transcription/DetailTabButton.h"
#include "views/mainwindow/transcription/TranscriptionDetailView.h"
#include "views/recorder/RecorderView.h"
#include "views/recorder/VoiceMemoPickerSheet.h"
#include "views/speakers/MainSpeakerPromptSheet.h"
#include "views/speakers/SpeakerAssignmentWindow.h"
#include "views/workshop/WorkshopStartView.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QCryptographicHash>
#include <QDir>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenuBar>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {
const QString kStart = QStringLiteral("/api/transcribe/start");
const QString kStatus = QStringLiteral("/api/transcribe/status");
const QByteArray kMarker = "Zeile-des-Transkripts-";

QString vault() { return TestEnvironment::home() + QStringLiteral("/Notizen"); }

// What reached the backend and the vault.
struct Reached {
    int uploads = 0;
    int jobs = 0;
    int analyses = 0;
    // The vault's notes by name, each with a hash of its bytes.
    QMap<QString, QByteArray> notes;
    bool operator==(const Reached&) const = default;
};

Reached reached(const FakeBackend& fake)
{
    Reached r;
    for (const FakeBackend::Request& q : fake.requests()) {
        if (q.path.startsWith(QLatin1String("/storage/upload/")) || q.path == QLatin1String("/legacy/upload"))
            ++r.uploads;
        else if (q.path == kStart)
            ++r.jobs;
        else if (q.path == QLatin1String("/api/analyze") || q.path == QLatin1String("/api/review"))
            ++r.analyses;
    }
    const QDir dir(vault());
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        QFile f(dir.filePath(name));
        r.notes.insert(name, f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray());
    }
    return r;
}

std::ostream& operator<<(std::ostream& os, const Reached& r)
{
    return os << r.uploads << " uploads, " << r.jobs << " jobs, " << r.analyses << " analyses, notes "
              << QStringList(r.notes.keys()).join(u", ").toStdString();
}

QString storePath() { return Paths::xdgDataHome() + QStringLiteral("/Halvora/Halvora.store"); }

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("absent");
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex().left(16);
}

std::optional<MeetingAction> offered(const QObject* entry)
{
    const QVariant v = entry->property(MeetingActionGate::entryProperty);
    return v.isValid() ? std::optional<MeetingAction>(MeetingAction(v.toInt())) : std::nullopt;
}

// An entry that starts the meeting's job, after which the meeting is in
// flight and the entries of the meeting as it was are gone.
bool startsTheJob(MeetingAction action) { return action == MeetingAction::transcribe || action == MeetingAction::reTranscribe; }

// A tooltip as the user reads it.
QString plain(const QString& toolTip)
{
    if (!Qt::mightBeRichText(toolTip))
        return toolTip;
    QTextDocument d;
    d.setHtml(toolTip);
    return d.toPlainText();
}

class MeetingActionEntriesTest : public ::testing::Test {
protected:
    ManualClock clock;
    ManualClock::Scope scope {clock};
    FakeBackend fake;
    AppWindowRegistry windows;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<MainWindowView> window;
    // The main window as the application builds it: the screen in a window
    // with the menu bar of the application's commands.
    std::unique_ptr<QMainWindow> host;
    std::unique_ptr<HalvoraCommands> commands;
    QString audio;
    // Each entry met: its name, whether it was offered, its tooltip.
    QStringList met;
    // The meeting whose entries are walked.
    std::shared_ptr<Transcription> current;
    // The detail view is walked twice: first choosing every entry but those
    // that start the job, then those.
    bool jobsPass = false;

    // Whether the walk chooses an entry of this action now: an edit opens a
    // picker or a dialog of its own and starts nothing the backend or the
    // vault sees.
    // A cancel ends the run the walk looks at: the test cancels at its end.
    bool choosesNow(MeetingAction action) const
    {
        if (startsNoRun && (startsTheJob(action) || action == MeetingAction::transcribeAsWorkshop))
            return false;
        return action != MeetingAction::edit && action != MeetingAction::cancel && startsTheJob(action) == jobsPass;
    }

    CapturingUrlOpener opener;
    QString workshopAudio;
    // The meeting on which an entry that names no action must change nothing.
    std::shared_ptr<Transcription> proving;
    // The entries that named no action and were chosen.
    QStringList inert;
    // Inside the walk of the speaker window: its entries open no other.
    bool inSpeakerWindow = false;
    // The meeting proved is one whose actions may all run: what an entry of
    // the gate started lands before the next entry is proved, and the vault
    // is emptied before each entry that names none, so a note it wrote would
    // meet no question of its own and show as a new file.
    bool actionsRun = false;
    // The entries that start a run are not chosen: the meeting stays one on
    // which every other action may run (they are chosen on the others).
    bool startsNoRun = false;
    // An entry of the gate was chosen since the last proof.
    bool acted = false;

    void SetUp() override
    {
        WindowRegistry::setShared(&windows);
        fake.exportAsBackendURL();
        fake.addAccount(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), QStringLiteral("user-7"));
        fake.setBalanceCents(5000);
        // A job once started keeps running at the backend.
        fake.setReply(kStatus, FakeBackend::Reply::json({{"status", "processing"}}));
        // A summary asked for arrives: the meeting keeps one.
        fake.setReply(QStringLiteral("/api/analyze"),
            FakeBackend::Reply::json({{"result", "{\"summary\":\"Das Projekt ist abgenommen.\"}"}}));
        ASSERT_TRUE(TestEnvironment::signIn());
        audio = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Aufnahmen/Termin.m4a")),
            QStringLiteral("sine=frequency=440:duration=2"));
        QDir().mkpath(vault());
        UserDefaults::standard().setString(SettingsKeys::exportObsidianVaultPath, vault());
        workshopAudio = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Aufnahmen/Workshop.m4a")),
            QStringLiteral("sine=frequency=330:duration=2"));
        // A confirmed assignment hands its meeting to the summary, as the
        // application does at its start.
        MeetingSummaryStarter::setHandler([](const QUuid& id, AppState* state) {
            MeetingSummaryService::performAutoSummary(id, DatabaseService::shared().modelContext(), state);
        });
        windows.registerScene(WindowIdentifiers::recorderWindow, [this]() -> QWidget* { return new RecorderView(*appState, true); });
        windows.registerScene(WindowIdentifiers::voiceMemos, [] { return new VoiceMemoPickerSheet([](const QStringList&) { }); });
        windows.registerScene(WindowIdentifiers::speakerAssignment, [this]() -> QWidget* {
            auto* w = new SpeakerAssignmentWindow(*appState);
            w->resize(900, 700);
            return w;
        });
    }

    void TearDown() override
    {
        closeWindow();
        MeetingSummaryStarter::setHandler({});
        WindowRegistry::setShared(nullptr);
    }

    void openWindow()
    {
        appState = std::make_unique<AppState>(std::make_unique<IdleRecorder>());
        window = std::make_unique<MainWindowView>(*appState);
        host = std::make_unique<QMainWindow>();
        host->setCentralWidget(window.get());
        commands = std::make_unique<HalvoraCommands>(*appState);
        QMenu* appMenu = host->menuBar()->addMenu(QStringLiteral("Halvora"));
        appMenu->setObjectName(QStringLiteral("applicationMenu"));
        commands->addMenus(*host->menuBar(), *appMenu);
        // The main window the notices of refused actions go to.
        windows.adopt(host.get(), WindowIdentifiers::mainWindow);
        ASSERT_TRUE(UiTest::showActive(*host, {1400, 900}));
        appState->setPendingSidebarSection(SidebarSection::library);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return list() != nullptr; }, 3000));
    }

    void closeWindow()
    {
        // A speaker window closed by the walk is only hidden: it would follow
        // the state it was made with.
        QList<QPointer<SpeakerAssignmentWindow>> speakers;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<SpeakerAssignmentWindow*>(w))
                speakers << s;
        for (const auto& s : speakers)
            delete s.data();
        if (host)
            host->takeCentralWidget();
        host.reset();
        window.reset();
        commands.reset();
        if (appState && appState->isRecording())
            appState->stopRecording();
        appState.reset();
    }

    // A copy of the recording of a meeting's own: no two meetings name one file.
    QString ownCopy()
    {
        const QString copy = AudioTestUtil::home(QStringLiteral("Aufnahmen/Termin-%1.m4a").arg(++copies));
        EXPECT_TRUE(QFile::copy(audio, copy));
        return copy;
    }
    int copies = 0;

    std::shared_ptr<Transcription> insert(const QString& title, const QString& status)
    {
        auto t = Transcription::create(title, QDateTime(QDate(2026, 3, 2), QTime(9, 30)), QStringLiteral("de"));
        t->setAudioURL(QUrl::fromLocalFile(ownCopy()));
        t->setDuration(2);
        t->setStatusRaw(status);
        DatabaseService::shared().modelContext().insert(t);
        EXPECT_TRUE(DatabaseService::shared().save());
        return t;
    }

    QListView* list() const { return window->findChild<QListView*>(QStringLiteral("libraryList")); }

    QModelIndex rowOf(const QString& title) const
    {
        QAbstractItemModel* m = list()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data(Qt::DisplayRole).toString() == title)
                return m->index(r, 0);
        return {};
    }

    struct Entry {
        QString name;
        std::optional<MeetingAction> action;
        bool enabled;
        // Empty when it only repeats the entry's text.
        QString toolTip;
        std::optional<MeetingActionVerdict> verdict;
    };

    // The gate's verdict on the action an entry names, read when the entry
    // is: a job that goes on moves the meeting meanwhile.
    std::optional<MeetingActionVerdict> verdictFor(const QObject* entry) const
    {
        const auto action = offered(entry);
        return action ? std::optional<MeetingActionVerdict>(MeetingActionGate::now(*action, *current)) : std::nullopt;
    }

    // Notes an entry: an entry that offers an action of the gate is enabled
    // exactly when the gate lets that action run, and a disabled one says
    // the gate's reason.
    void meet(const Entry& e)
    {
        const QString& name = e.name;
        const bool enabled = e.enabled;
        met << name + (enabled ? QString() : QStringLiteral(" (disabled)"));
        // One that names none is chosen and proved inert where it is met.
        if (!e.action)
            return;
        const QString& toolTip = e.toolTip;
        const MeetingActionVerdict verdict = *e.verdict;
        EXPECT_EQ(enabled, verdict.mayRun()) << name.toStdString() << ": " << verdict.refusal.value_or(QString()).toStdString();
        if (verdict.refusal)
            EXPECT_EQ(plain(toolTip).toStdString(), verdict.refusal->toStdString()) << name.toStdString();
    }

    // Every question of the gate about the current meeting.
    QStringList gateQuestions() const
    {
        QStringList out;
        for (int a = 0; a <= int(MeetingAction::cancel); ++a)
            if (const auto q = MeetingActionGate::now(MeetingAction(a), *current).question)
                out << *q;
        return out;
    }

    // Chooses an entry with `choose` and answers what it asks with Return:
    // the gate's question is put exactly where the gate has one.
    void choose(const QString& name, MeetingAction action, const std::function<void()>& chooseIt)
    {
        const auto question = MeetingActionGate::now(action, *current).question;
        const QStringList others = gateQuestions();
        QStringList asked;
        acted = true;
        chooseIt();
        ASSERT_TRUE(answerQuestionsWithReturn(&asked)) << name.toStdString();
        QStringList texts;
        for (const QString& a : asked)
            texts << a.section(QLatin1Char(':'), 1);
        if (question)
            EXPECT_TRUE(texts.contains(*question)) << name.toStdString() << " did not ask: " << asked.join(u" | ").toStdString();
        else
            for (const QString& q : others)
                EXPECT_FALSE(texts.contains(q)) << name.toStdString() << " asked another action's question";
    }

    // Answers each question that opened with Return, as a user who reads
    // nothing does; false when one did not close.
    bool answerQuestionsWithReturn(QStringList* asked = nullptr)
    {
        for (int round = 0; round < 4; ++round) {
            QApplication::processEvents();
            QMessageBox* box = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                    box = b;
            if (!box)
                return true;
            if (asked)
                *asked << box->objectName() + QLatin1Char(':') + box->informativeText();
            QTest::keyClick(box, Qt::Key_Return);
            if (!TestEnvironment::waitUntil([&] { return !box->isVisible(); }, 2000))
                return false;
        }
        return true;
    }

    // Opens a popup menu with `open`, notes its entries and, when `choose`
    // names one that is enabled, chooses it by the keyboard.
    QList<Entry> inPopup(const std::function<void()>& open, const QString& choose = QString())
    {
        QList<Entry> seen;
        QTimer::singleShot(0, window.get(), [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            QAction* chosen = nullptr;
            for (QAction* a : menu->actions()) {
                // A line of help in a menu is no entry.
                if (a->isSeparator() || a->menu() || (a->objectName().isEmpty() && !a->isEnabled()))
                    continue;
                seen << Entry {a->objectName(), offered(a), a->isEnabled(), a->toolTip() == a->text() ? QString() : a->toolTip(),
                    verdictFor(a)};
                if (!choose.isEmpty() && a->objectName() == choose && a->isEnabled())
                    chosen = a;
            }
            if (!chosen) {
                menu->close();
                return;
            }
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        open();
        // A menu that pops up without a loop of its own.
        QApplication::processEvents();
        QApplication::processEvents();
        return seen;
    }

    QList<Entry> rowMenu(const QString& title, const QString& choose = QString())
    {
        return inPopup([&] {
            const QModelIndex row = rowOf(title);
            if (row.isValid())
                emit list()->customContextMenuRequested(list()->visualRect(row).center());
        }, choose);
    }

    // The library's context menu: each entry noted, each offered one chosen.
    void walkRowMenu(const std::shared_ptr<Transcription>& t)
    {
        current = t;
        const QString title = t->title();
        const QList<Entry> entries = rowMenu(title);
        ASSERT_FALSE(entries.isEmpty()) << "no context menu";
        for (const Entry& e : entries)
            meet(e);
        for (const Entry& e : entries) {
            // Each one, whatever it starts: the library's menu is walked once.
            if (e.action && e.enabled && *e.action != MeetingAction::edit && *e.action != MeetingAction::cancel
                && (!startsNoRun || choosesNow(*e.action)))
                ASSERT_NO_FATAL_FAILURE(choose(e.name, *e.action, [&] { rowMenu(title, e.name); }));
            else if (!e.action && e.enabled)
                ASSERT_NO_FATAL_FAILURE(chooseInert(e.name, [&] { rowMenu(title, e.name); }));
        }
    }

    // The Delete key on the selected row.
    void pressDeleteOn(const QString& title)
    {
        list()->setCurrentIndex(rowOf(title));
        list()->setFocus();
        QTest::keyClick(list(), Qt::Key_Delete);
        ASSERT_TRUE(answerQuestionsWithReturn());
    }

    TranscriptionDetailView* detail() const
    {
        auto* d = window->findChild<TranscriptionDetailView*>();
        return d && d->isVisible() ? d : nullptr;
    }

    void showDetail(const std::shared_ptr<Transcription>& t)
    {
        appState->setNavigateToTranscription(t);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            clock.advance(100);
            return detail() != nullptr;
        }, 3000));
    }

    void showTab(DetailTab tab)
    {
        for (auto* b : detail()->findChildren<DetailTabButton*>())
            if (b->tab() == tab)
                QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
    }

    QList<QAbstractButton*> shownButtons(QWidget* in) const
    {
        QList<QAbstractButton*> out;
        if (!in)
            return out;
        for (QAbstractButton* b : in->findChildren<QAbstractButton*>())
            if (b->isVisible() && !b->objectName().isEmpty())
                out << b;
        return out;
    }

    // The shown buttons of the widget `in` names, found again whenever they
    // are read: a view that follows its meeting builds some of them anew.
    void pressEach(const std::function<QWidget*()>& in, std::optional<DetailTab> tab = std::nullopt)
    {
        // A reply of the fake backend moves the meeting at a moment of its
        // own, and the view follows on its next frame: the entries are read
        // once the view has caught up with the gate. An entry that never
        // agrees with it still fails below.
        TestEnvironment::waitUntil([&] {
            clock.advance(100);
            const QList<QAbstractButton*> buttons = shownButtons(in());
            return std::all_of(buttons.begin(), buttons.end(), [&](QAbstractButton* b) {
                const auto verdict = verdictFor(b);
                return !verdict || b->isEnabled() == verdict->mayRun();
            });
        }, 2000);
        // A second round takes the entries an entry of the first one showed
        // (the export's success box with its agent prompt and file manager).
        QStringList seen;
        for (int round = 0; round < 2; ++round) {
            if (round > 0 && tab && detail())
                showTab(*tab);
            QList<Entry> entries;
            for (QAbstractButton* b : shownButtons(in())) {
                if (seen.contains(b->objectName()))
                    continue;
                seen << b->objectName();
                entries << Entry {b->objectName(), offered(b), b->isEnabled(), b->toolTip(), verdictFor(b)};
                meet(entries.last());
            }
            for (const Entry& e : entries) {
                if (e.action && !choosesNow(*e.action))
                    continue;
                // The one that names none once, in the pass that starts no job.
                if (!e.action && jobsPass)
                    continue;
                // An entry before may have shown another tab or left the meeting.
                if (!e.action && !detail())
                    ASSERT_NO_FATAL_FAILURE(showDetail(current));
                if (!detail())
                    continue;
                if (tab)
                    showTab(*tab);
                const QString name = e.name;
                const auto button = [this, name]() -> QAbstractButton* {
                    auto* b = detail() ? detail()->findChild<QAbstractButton*>(name) : nullptr;
                    return b && b->isVisible() && b->isEnabled() ? b : nullptr;
                };
                if (!button())
                    continue;
                // Found again when pressed: the proof before waits for what
                // an earlier entry started, and the view may rebuild meanwhile.
                const auto click = [&] {
                    if (QAbstractButton* b = button())
                        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
                    // A chip acts after its click.
                    QApplication::processEvents();
                };
                if (e.action)
                    ASSERT_NO_FATAL_FAILURE(choose(e.name, *e.action, click));
                else
                    ASSERT_NO_FATAL_FAILURE(chooseInert(e.name, click));
            }
        }
    }

    // The detail view: the toolbar, its more-menu, the transcript tab's
    // buttons, the export tab's button, the agent prompt and Return there.
    void walkDetail(const std::shared_ptr<Transcription>& t)
    {
        // A tab shown the first time fills in what the meeting lacks (the
        // attendees the calendar named): that is no entry's doing.
        ASSERT_NO_FATAL_FAILURE(showDetail(t));
        for (const DetailTab tab : {DetailTab::analysis, DetailTab::exportTab, DetailTab::transcript})
            showTab(tab);
        for (const bool jobs : {false, true}) {
            jobsPass = jobs;
            ASSERT_NO_FATAL_FAILURE(walkDetailOnce(t));
        }
        jobsPass = false;
    }

    void walkDetailOnce(const std::shared_ptr<Transcription>& t)
    {
        current = t;
        ASSERT_NO_FATAL_FAILURE(showDetail(t));
        showTab(DetailTab::transcript);
        ASSERT_NO_FATAL_FAILURE(pressEach([&] { return detail(); }, DetailTab::transcript));
        if (!detail())
            return;
        auto* more = detail()->findChild<QToolButton*>(QStringLiteral("moreMenuButton"));
        ASSERT_TRUE(more);
        const QList<Entry> entries = inPopup([&] { more->showMenu(); });
        for (const Entry& e : entries)
            meet(e);
        for (const Entry& e : entries) {
            if (!e.enabled || (e.action ? !choosesNow(*e.action) : jobsPass))
                continue;
            if (!detail())
                ASSERT_NO_FATAL_FAILURE(showDetail(current));
            const auto chooseIt = [&] {
                inPopup([&] { detail()->findChild<QToolButton*>(QStringLiteral("moreMenuButton"))->showMenu(); }, e.name);
            };
            if (e.action)
                ASSERT_NO_FATAL_FAILURE(choose(e.name, *e.action, chooseIt));
            else
                ASSERT_NO_FATAL_FAILURE(chooseInert(e.name, chooseIt));
        }
        if (!detail())
            return;
        // The analysis tab: its chips, and its run menu where it opens.
        showTab(DetailTab::analysis);
        ASSERT_NO_FATAL_FAILURE(pressEach([&] { return detail(); }, DetailTab::analysis));
        if (!detail())
            return;
        if (auto* run = detail()->findChild<QAbstractButton*>(QStringLiteral("analysisRunMenu")); run && run->isVisible() && run->isEnabled()) {
            const auto openRun = [&] { QTest::mouseClick(run, Qt::LeftButton); };
            const QList<Entry> runEntries = inPopup(openRun);
            for (const Entry& e : runEntries)
                meet(e);
            for (const Entry& e : runEntries) {
                if (!e.enabled || !detail() || (e.action ? !choosesNow(*e.action) : jobsPass))
                    continue;
                if (e.action)
                    ASSERT_NO_FATAL_FAILURE(choose(e.name, *e.action, [&] { inPopup(openRun, e.name); }));
                else
                    ASSERT_NO_FATAL_FAILURE(chooseInert(e.name, [&] { inPopup(openRun, e.name); }));
            }
        }
        if (!detail())
            return;
        showTab(DetailTab::exportTab);
        ASSERT_NO_FATAL_FAILURE(pressEach([&] { return detail(); }, DetailTab::exportTab));
        if (!detail())
            return;
        QTest::keyClick(detail(), Qt::Key_Return);
        ASSERT_TRUE(answerQuestionsWithReturn());
    }

    // What an entry that names no action of the gate must leave as it was.
    struct Untouched {
        qsizetype requests = 0;
        QMap<QString, QByteArray> files;
        std::optional<QString> keptJob;
        // What a copy would have carried out of the meeting.
        QString clipboard;
    };

    Untouched untouched() const
    {
        Untouched u;
        u.requests = fake.requests().size();
        QStringList paths {storePath(), storePath() + QStringLiteral("-wal")};
        // Every meeting's recording.
        const QDir recordings(AudioTestUtil::home(QStringLiteral("Aufnahmen")));
        for (const QString& name : recordings.entryList(QDir::Files | QDir::Hidden))
            paths << recordings.filePath(name);
        for (const QString& name : QDir(vault()).entryList(QDir::Files | QDir::Hidden))
            paths << QDir(vault()).filePath(name);
        for (const QString& path : paths)
            u.files.insert(path, bytesOf(path));
        u.keptJob = proving ? proving->cloudJobId() : std::nullopt;
        u.clipboard = QGuiApplication::clipboard()->text();
        return u;
    }

    static QList<QWidget*> shownWindows()
    {
        QList<QWidget*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                out << w;
        return out;
    }

    SpeakerAssignmentWindow* speakerWindow() const
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<SpeakerAssignmentWindow*>(w); s && s->isVisible())
                return s;
        return nullptr;
    }

    // Closes what opened since `before`: a menu, Escape to a dialog or a
    // window (a file dialog is rejected). The message boxes' texts go to
    // `asked`.
    void closeOpened(const QList<QWidget*>& before, QStringList* asked)
    {
        for (int round = 0; round < 8; ++round) {
            QApplication::processEvents();
            if (QWidget* popup = QApplication::activePopupWidget()) {
                popup->close();
                continue;
            }
            QPointer<QWidget> opened;
            for (QWidget* w : shownWindows())
                if (!before.contains(w))
                    opened = w;
            if (!opened)
                return;
            if (auto* box = qobject_cast<QMessageBox*>(opened); box && asked)
                *asked << box->informativeText() << box->text();
            // A dialog's own entries that name an action are met as well.
            if (current)
                for (QAbstractButton* b : opened->findChildren<QAbstractButton*>())
                    if (offered(b))
                        meet(entryOf(b));
            if (auto* files = qobject_cast<QFileDialog*>(opened)) {
                files->reject();
                continue;
            }
            QTest::keyClick(opened->focusWidget() ? opened->focusWidget() : opened.data(), Qt::Key_Escape);
            QApplication::processEvents();
            if (opened && opened->isVisible()) {
                if (auto* d = qobject_cast<QDialog*>(opened))
                    d->reject();
                else
                    opened->close();
            }
        }
    }

    // Chooses an entry that names no action of the gate with `press`. It must
    // put none of the gate's questions; on the meeting proved it must change
    // nothing. A speaker window it opens is walked before it closes.
    void chooseInert(const QString& name, const std::function<void()>& press)
    {
        QApplication::processEvents();
        if (acted && proving && actionsRun)
            quiet();
        acted = false;
        if (actionsRun && proving)
            for (const QString& name : QDir(vault()).entryList(QDir::Files | QDir::Hidden))
                QFile::remove(QDir(vault()).filePath(name));
        QGuiApplication::clipboard()->setText(QStringLiteral("vor dem Eintrag"));
        const Untouched before = untouched();
        const QList<QWidget*> shown = shownWindows();
        const QStringList questions = current ? gateQuestions() : QStringList();
        QStringList asked;
        // An entry whose dialog waits in a loop of its own is answered there.
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            for (QWidget* w : shownWindows())
                if (!shown.contains(w) && (qobject_cast<QDialog*>(w) || qobject_cast<QMenu*>(w))) {
                    closer.stop();
                    closeOpened(shown, &asked);
                    return;
                }
        });
        closer.start();
        press();
        closer.stop();
        QApplication::processEvents();
        inert << name;
        // Proved before the window it opened is walked: the entries there
        // that name an action may act.
        const bool opensSpeakers = !inSpeakerWindow && speakerWindow() && !shown.contains(speakerWindow());
        if (!opensSpeakers)
            closeOpened(shown, &asked);
        ASSERT_NO_FATAL_FAILURE(prove(name, before));
        if (opensSpeakers) {
            ASSERT_NO_FATAL_FAILURE(walkSpeakerWindow(press));
            closeOpened(shown, &asked);
        }
        for (const QString& q : questions)
            EXPECT_FALSE(asked.contains(q)) << name.toStdString() << " names no action of the gate but asks its question: "
                                            << q.toStdString();
    }

    // Until what was started has landed: nothing reaches the backend or the
    // files any more.
    void quiet()
    {
        Untouched last = untouched();
        for (int round = 0, still = 0; round < 40 && still < 3; ++round) {
            clock.advance(500);
            TestEnvironment::waitUntil([] { return false; }, 20);
            const Untouched now = untouched();
            still = now.requests == last.requests && now.files == last.files && MeetingSummaryService::laufendeJobs().isEmpty()
                ? still + 1
                : 0;
            last = now;
        }
    }

    // On the meeting proved, nothing changed since `before`.
    void prove(const QString& name, const Untouched& before)
    {
        if (!proving)
            return;
        QApplication::processEvents();
        const Untouched after = untouched();
        QStringList reached;
        for (qsizetype i = before.requests; i < fake.requests().size(); ++i)
            reached << fake.requests().at(i).path;
        EXPECT_TRUE(reached.isEmpty()) << name.toStdString() << " names no action of the gate but reached the backend: "
                                       << reached.join(u", ").toStdString();
        for (auto it = before.files.begin(); it != before.files.end(); ++it)
            EXPECT_EQ(after.files.value(it.key()), it.value())
                << name.toStdString() << " names no action of the gate but changed " << it.key().toStdString();
        QStringList appeared;
        for (const QString& path : after.files.keys())
            if (!before.files.contains(path))
                appeared << path;
        EXPECT_TRUE(appeared.isEmpty()) << name.toStdString() << " names no action of the gate but wrote "
                                        << appeared.join(u", ").toStdString();
        EXPECT_EQ(after.keptJob, before.keptJob) << name.toStdString() << " let go of the kept job";
        EXPECT_EQ(after.clipboard.toStdString(), before.clipboard.toStdString())
            << name.toStdString() << " names no action of the gate but copied out of the meeting";
    }

    QList<QAbstractButton*> shownButtonsOf(QWidget* in) const
    {
        QList<QAbstractButton*> out;
        for (QAbstractButton* b : in->findChildren<QAbstractButton*>())
            if (b->isVisible() && !b->objectName().isEmpty() && b->window() == in->window())
                out << b;
        return out;
    }

    // The speaker window of the current meeting, opened by `open`: each entry
    // met, each offered one that may run chosen, each other one chosen in a
    // window as it opens (one that closes the window opens it again).
    void walkSpeakerWindow(const std::function<void()>& open)
    {
        inSpeakerWindow = true;
        auto done = qScopeGuard([&] { inSpeakerWindow = false; });
        SpeakerAssignmentWindow* w = speakerWindow();
        ASSERT_TRUE(w);
        QList<Entry> entries;
        for (QAbstractButton* b : shownButtonsOf(w)) {
            entries << entryOf(b);
            meet(entries.last());
        }
        ASSERT_TRUE(std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return e.action.has_value(); }))
            << "the speaker window offers no action of the gate";
        for (const Entry& e : entries) {
            if (!speakerWindow()) {
                open();
                QApplication::processEvents();
            }
            ASSERT_TRUE(speakerWindow()) << "the speaker window did not open again";
            const QString name = e.name;
            const auto button = [this, name]() -> QAbstractButton* {
                auto* b = speakerWindow() ? speakerWindow()->findChild<QAbstractButton*>(name) : nullptr;
                return b && b->isVisible() && b->isEnabled() ? b : nullptr;
            };
            if (!button())
                continue;
            const auto click = [button] {
                if (QAbstractButton* b = button())
                    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
            };
            if (!e.action)
                ASSERT_NO_FATAL_FAILURE(chooseInert(QStringLiteral("speakers:") + e.name, click));
            else if (choosesNow(*e.action))
                ASSERT_NO_FATAL_FAILURE(choose(e.name, *e.action, click));
        }
        closeSpeakerWindow();
    }

    Entry entryOf(QAbstractButton* b) const
    {
        return Entry {b->objectName(), offered(b), b->isEnabled(), b->toolTip(), verdictFor(b)};
    }

    // Escape, and an assignment left unconfirmed discarded.
    void closeSpeakerWindow()
    {
        for (int round = 0; round < 3 && speakerWindow(); ++round) {
            auto* alert = speakerWindow()->findChild<QMessageBox*>(QStringLiteral("unsavedChangesAlert"));
            if (alert && alert->isVisible())
                alert->findChild<QAbstractButton*>(QStringLiteral("alertDiscardButton"))->click();
            else if (auto* view = speakerWindow()->assignmentView())
                QTest::keyClick(view, Qt::Key_Escape);
            QApplication::processEvents();
        }
        EXPECT_FALSE(speakerWindow()) << "the speaker window stayed open";
    }

    // The workshop screen, before a file is picked and with one picked (the
    // start would run): each of its entries, found by walking it, chosen.
    void walkWorkshop()
    {
        const auto screen = [&] { return window->findChild<WorkshopStartView*>(); };
        const auto show = [&] {
            appState->setPendingSidebarSection(SidebarSection::workshop);
            return TestEnvironment::waitUntil([&] { return screen() && screen()->isVisible(); }, 3000);
        };
        ASSERT_TRUE(show());
        auto* model = window->findChild<WorkshopStartViewModel*>();
        ASSERT_TRUE(model);
        QStringList names;
        for (const bool picked : {false, true}) {
            if (picked) {
                model->handleImportResult({workshopAudio});
                ASSERT_TRUE(TestEnvironment::waitUntil([&] { return model->pickedURL().has_value(); }, 60000));
                model->setMode(WorkshopStartViewModel::WorkshopMode::open);
                QApplication::processEvents();
            }
            QStringList pass;
            for (QAbstractButton* b : shownButtonsOf(screen())) {
                pass << b->objectName();
                EXPECT_FALSE(offered(b)) << b->objectName().toStdString() << ": the workshop starts no action on a stored meeting";
            }
            for (const QString& name : pass) {
                if (!screen())
                    ASSERT_TRUE(show());
                const auto button = [&screen, name]() -> QAbstractButton* {
                    auto* b = screen() ? screen()->findChild<QAbstractButton*>(name) : nullptr;
                    return b && b->isVisible() ? b : nullptr;
                };
                if (!button())
                    continue;
                ASSERT_NO_FATAL_FAILURE(chooseInert(QStringLiteral("workshop:") + name, [button] {
                    if (QAbstractButton* b = button())
                        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
                }));
            }
            names << pass;
        }
        for (const char* name : {"chooseFileButton", "otherFileButton", "trimFirstButton", "startButton"})
            EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name << ": " << names.join(u", ").toStdString();
        appState->setPendingSidebarSection(SidebarSection::library);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return list() != nullptr && list()->isVisible(); }, 3000));
    }

    // A menu opened with `open`: each entry met, and chosen as the walk
    // chooses (by its place: the library's menus name few of their entries).
    void walkMenu(const QString& where, const std::function<void()>& open)
    {
        QList<Entry> entries;
        QStringList texts;
        QTimer::singleShot(0, window.get(), [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* a : menu->actions()) {
                if (a->isSeparator() || a->menu() || !a->isVisible())
                    continue;
                entries << Entry {a->objectName().isEmpty() ? a->text() : a->objectName(), offered(a), a->isEnabled(),
                    a->toolTip() == a->text() ? QString() : a->toolTip(), verdictFor(a)};
            }
            menu->close();
        });
        open();
        QApplication::processEvents();
        QApplication::processEvents();
        ASSERT_FALSE(entries.isEmpty()) << where.toStdString() << ": no menu";
        for (int i = 0; i < entries.size(); ++i) {
            const Entry& e = entries.at(i);
            meet(e);
            if (!e.enabled || (e.action && !choosesNow(*e.action)))
                continue;
            const auto chooseIt = [&, i] {
                QTimer::singleShot(0, window.get(), [i] {
                    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    if (!menu)
                        return;
                    QList<QAction*> shown;
                    for (QAction* a : menu->actions())
                        if (!a->isSeparator() && !a->menu() && a->isVisible())
                            shown << a;
                    if (i >= shown.size() || !shown.at(i)->isEnabled()) {
                        menu->close();
                        return;
                    }
                    menu->setActiveAction(shown.at(i));
                    QTest::keyClick(menu, Qt::Key_Return);
                });
                open();
                QApplication::processEvents();
                QApplication::processEvents();
            };
            const QString name = where + QLatin1Char(':') + e.name;
            if (e.action)
                ASSERT_NO_FATAL_FAILURE(choose(name, *e.action, chooseIt));
            else
                ASSERT_NO_FATAL_FAILURE(chooseInert(name, chooseIt));
            // A recording the entry started is stopped by the same entry.
            if (appState->isRecording())
                ASSERT_NO_FATAL_FAILURE(chooseInert(name + QStringLiteral(" (stop)"), chooseIt));
        }
    }

    // The main window's own entries, found by walking its menu bar, its
    // sidebar (its menu and its rows) and the library's buttons with their
    // menus: none offers an action on a stored meeting, and each is chosen
    // and proved like the others.
    void walkMainWindowEntries()
    {
        appState->setPendingSidebarSection(SidebarSection::library);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return list() != nullptr && list()->isVisible(); }, 3000));
        for (QAction* top : host->menuBar()->actions()) {
            const QPointer<QMenu> menu = top->menu();
            if (!menu)
                continue;
            ASSERT_NO_FATAL_FAILURE(walkMenu(menu->objectName(), [&] {
                if (menu)
                    menu->popup(host->mapToGlobal(QPoint(20, 30)));
            }));
        }
        for (const char* in : {"sidebar", "transcriptionListView"}) {
            const QString root = QString::fromLatin1(in);
            const auto rootWidget = [&] { return host->findChild<QWidget*>(root); };
            QStringList names;
            for (QAbstractButton* b : shownButtons(rootWidget()))
                names << b->objectName();
            for (const QString& name : names) {
                appState->setPendingSidebarSection(SidebarSection::library);
                QApplication::processEvents();
                const auto button = [&] {
                    QWidget* r = rootWidget();
                    auto* b = r ? r->findChild<QAbstractButton*>(name) : nullptr;
                    return b && b->isVisible() && b->isEnabled() ? b : nullptr;
                };
                QAbstractButton* b = button();
                if (!b)
                    continue;
                meet(entryOf(b));
                auto* tool = qobject_cast<QToolButton*>(b);
                if (tool && tool->menu()) {
                    ASSERT_NO_FATAL_FAILURE(walkMenu(name, [&] {
                        if (auto* t = qobject_cast<QToolButton*>(button()))
                            t->showMenu();
                    }));
                    continue;
                }
                const auto click = [&] {
                    if (QAbstractButton* again = button())
                        QTest::mouseClick(again, Qt::LeftButton, {}, QPoint(6, again->height() / 2));
                };
                if (const auto action = offered(b))
                    ASSERT_NO_FATAL_FAILURE(choose(name, *action, click));
                else
                    ASSERT_NO_FATAL_FAILURE(chooseInert(name, click));
            }
        }
        // The sidebar's rows, each chosen with the mouse.
        const auto sidebarList = [&] { return host->findChild<QListView*>(QStringLiteral("sidebarList")); };
        ASSERT_TRUE(sidebarList());
        const int rows = sidebarList()->model()->rowCount();
        for (int row = 0; row < rows; ++row) {
            const QString name = QStringLiteral("sidebarRow:") + sidebarList()->model()->index(row, 0).data().toString();
            ASSERT_NO_FATAL_FAILURE(chooseInert(name, [&, row] {
                QListView* l = sidebarList();
                const QModelIndex index = l->model()->index(row, 0);
                QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualRect(index).center());
            }));
        }
        appState->setPendingSidebarSection(SidebarSection::library);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return list() != nullptr && list()->isVisible(); }, 3000));
    }

    // Lets a job that was started reach the backend.
    void settle()
    {
        for (int i = 0; i < 6; ++i) {
            clock.advance(1000);
            QApplication::processEvents();
        }
        TestEnvironment::waitUntil([] { return false; }, 300);
    }

    QString shownError() const
    {
        auto* text = window->findChild<QLabel*>(QStringLiteral("errorBannerText"));
        return window->findChild<QWidget*>(QStringLiteral("errorBanner"))->property("presented").toBool() && text ? text->text()
                                                                                                               : QString();
    }
};
}

TEST_F(MeetingActionEntriesTest, NoEntryStartsWhatTheGateRefusesOrUnasked)
{
    // 1. A meeting that keeps the job of a quit: the transcribe entries
    // continue it, the workshop entries ask first and Return keeps it.
    const QString keptTitle = QStringLiteral("Kundentermin nach dem Beenden");
    const auto kept = insert(keptTitle, QStringLiteral("failed"));
    kept->setErrorMessage(QStringLiteral("Unterbrochen: Halvora wurde beendet, bevor die Transkription fertig war."));
    kept->setCloudJobId(QStringLiteral("job-laeuft"));
    // Its speakers were not told apart: the transcript tab opens the speaker
    // window whatever the meeting's state.
    kept->setSpeakerAttributionUnreliable(true);
    const QString runningTitle = QStringLiteral("Wochenrunde");
    const auto running = insert(runningTitle, QStringLiteral("failed"));
    running->setSpeakerAttributionUnreliable(true);
    const QString completeTitle = QStringLiteral("Projektabschluss Muster AG");
    const auto complete = insert(completeTitle, QStringLiteral("complete"));
    complete->setTranscriptText(QStringLiteral("A: Das Projekt ist abgenommen."));
    complete->setUtterances({Utterance(QStringLiteral("A"), QStringLiteral("Das Projekt ist abgenommen."), 0, 2)});
    complete->setSummary(QStringLiteral("Das Projekt ist abgenommen."));
    // Its speaker was assigned once: the speaker window has its mappings.
    auto jonas = StoredParticipant::create(QStringLiteral("Jonas Brandt"), std::nullopt, std::nullopt, nullptr);
    DatabaseService::shared().modelContext().insert(jonas);
    SpeakerFixtures::assign(complete.get(), {{QStringLiteral("A"), jonas.get()}});
    const QString failedTitle = QStringLiteral("Abgebrochene Abstimmung");
    const auto failed = insert(failedTitle, QStringLiteral("failed"));
    failed->setErrorMessage(QStringLiteral("Der Server hat die Transkription abgelehnt."));
    ASSERT_TRUE(DatabaseService::shared().save());
    ASSERT_NO_FATAL_FAILURE(openWindow());
    fake.clearLog();
    {
        SCOPED_TRACE("keeps a job");
        const Reached before = reached(fake);
        QStringList asked;
        ASSERT_NO_FATAL_FAILURE(walkRowMenu(kept));
        ASSERT_NO_FATAL_FAILURE(pressDeleteOn(keptTitle));
        ASSERT_NO_FATAL_FAILURE(walkDetail(kept));
        settle();
        for (const char* name : {"libraryTranscribeAsWorkshop", "retryButton", "trimAudio", "trimFirstButton",
                 "suggestSummaryChip (disabled)", "summaryEntry (disabled)"})
            EXPECT_TRUE(met.contains(QString::fromLatin1(name))) << name << ": " << met.join(u", ").toStdString();
        const Reached after = reached(fake);
        EXPECT_EQ(after.uploads, 0) << after;
        EXPECT_EQ(after.jobs, 0) << after;
        EXPECT_EQ(after.analyses, 0) << after;
        EXPECT_TRUE(after.notes == before.notes) << after;
        EXPECT_GT(fake.requestCount(kStatus), 0) << "the kept job was continued";
        EXPECT_EQ(kept->cloudJobId(), QStringLiteral("job-laeuft"));
        EXPECT_TRUE(inert.contains(QStringLiteral("speakers:cancelButton"))) << inert.join(u", ").toStdString();
        appState->cancelTranscription(kept);
    }

    // 2. A meeting being transcribed, then cancelled: no note is written
    // from it and no second job starts.
    met.clear();
    inert.clear();
    {
        SCOPED_TRACE("transcribing");
        // A speaker window open before the run starts follows the meeting:
        // its confirmation, which marks the meeting and starts its summary,
        // is refused with the gate's reason once the meeting is transcribed.
        current = running;
        ASSERT_NO_FATAL_FAILURE(showDetail(running));
        showTab(DetailTab::transcript);
        auto* openAssignment = detail()->findChild<QAbstractButton*>(QStringLiteral("openAssignmentButton"));
        ASSERT_TRUE(openAssignment);
        QTest::mouseClick(openAssignment, Qt::LeftButton);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return speakerWindow() != nullptr; }, 3000));
        const auto confirm = [&] { return speakerWindow()->findChild<QAbstractButton*>(QStringLiteral("confirmButton")); };
        ASSERT_TRUE(confirm());
        meet(entryOf(confirm()));
        appState->transcribeExisting(running);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            clock.advance(1000);
            return running->status() == TranscriptionStatus::transcribing && fake.requestCount(kStart) == 1;
        }, 10000)) << running->statusRaw().toStdString();
        ASSERT_TRUE(speakerWindow());
        EXPECT_FALSE(confirm()->isEnabled());
        ScreenShots::render(QStringLiteral("speaker-assignment-while-transcribed"),
            [&] { return new SpeakerAssignmentWindow(*appState); }, QSize(900, 700));
        meet(entryOf(confirm()));
        // Its own way in, past the button, refuses as well.
        {
            const Untouched before = untouched();
            speakerWindow()->assignmentView()->model().saveMappings();
            QApplication::processEvents();
            EXPECT_EQ(running->status(), TranscriptionStatus::transcribing);
            EXPECT_EQ(untouched().files, before.files) << "the confirmation wrote into a meeting being transcribed";
        }
        closeSpeakerWindow();
        const Reached before = reached(fake);
        proving = running;
        ASSERT_NO_FATAL_FAILURE(walkRowMenu(running));
        ASSERT_NO_FATAL_FAILURE(walkDetail(running));
        ASSERT_NO_FATAL_FAILURE(walkWorkshop());
        proving = nullptr;
        for (const char* name : {"speakers:cancelButton", "workshop:startButton", "workshop:otherFileButton", "revealRecording"})
            EXPECT_TRUE(inert.contains(QString::fromLatin1(name))) << name << ": " << inert.join(u", ").toStdString();
        settle();
        for (const char* name : {"exportButton (disabled)", "suggestSummaryChip (disabled)", "summaryEntry (disabled)"})
            EXPECT_TRUE(met.contains(QString::fromLatin1(name))) << name << ": " << met.join(u", ").toStdString();
        Reached after = reached(fake);
        EXPECT_EQ(after.uploads, before.uploads) << after;
        EXPECT_EQ(after.jobs, before.jobs) << after;
        EXPECT_TRUE(after.notes == before.notes) << after;

        appState->cancelTranscription(running);
        ASSERT_EQ(running->status(), TranscriptionStatus::failed);
        met.clear();
        ASSERT_NO_FATAL_FAILURE(showDetail(running));
        showTab(DetailTab::exportTab);
        auto* exportTab = detail()->findChild<QWidget*>(QStringLiteral("ExportView"));
        ASSERT_TRUE(exportTab);
        pressEach([&] { return detail() ? detail()->findChild<QWidget*>(QStringLiteral("ExportView")) : nullptr; });
        QTest::keyClick(detail(), Qt::Key_Return);
        ASSERT_TRUE(answerQuestionsWithReturn());
        EXPECT_TRUE(met.contains(QStringLiteral("exportButton (disabled)"))) << met.join(u", ").toStdString();
        after = reached(fake);
        EXPECT_TRUE(after.notes == before.notes) << "a cancelled transcription leaves no note: " << after;
    }

    // 3. A complete meeting with its transcript in a healthy library, where
    // every action may run: an entry that lost the name of its action would
    // act here, and must not.
    met.clear();
    inert.clear();
    {
        SCOPED_TRACE("complete in a healthy library");
        ASSERT_TRUE(MeetingActionGate::now(MeetingAction::exportNote, *complete).mayRun());
        proving = complete;
        actionsRun = startsNoRun = true;
        auto reset = qScopeGuard([&] {
            proving = nullptr;
            actionsRun = startsNoRun = false;
        });
        ASSERT_NO_FATAL_FAILURE(walkRowMenu(complete));
        ASSERT_NO_FATAL_FAILURE(pressDeleteOn(completeTitle));
        ASSERT_NO_FATAL_FAILURE(walkDetail(complete));
        // A failed one without a job, where a new transcription and the trim
        // may run.
        proving = failed;
        ASSERT_TRUE(MeetingActionGate::now(MeetingAction::transcribe, *failed).mayRun());
        ASSERT_NO_FATAL_FAILURE(walkRowMenu(failed));
        ASSERT_NO_FATAL_FAILURE(walkDetail(failed));
        EXPECT_FALSE(failed->cloudJobId()) << "an entry started a job";
        proving = complete;
        current = complete;
        ASSERT_NO_FATAL_FAILURE(walkMainWindowEntries());
        for (const char* name : {"exportButton", "exportMenuButton", "librarySummary", "libraryDelete"})
            EXPECT_TRUE(met.contains(QString::fromLatin1(name))) << name << ": " << met.join(u", ").toStdString();
        for (const char* name : {"libraryRevealAudio", "revealRecording"})
            EXPECT_TRUE(inert.contains(QString::fromLatin1(name))) << name << ": " << inert.join(u", ").toStdString();
        EXPECT_TRUE(rowOf(completeTitle).isValid()) << "Return deleted the meeting";
        for (const char* name : {"applicationMenu:settingsCommand", "recordingMenu:newRecordingCommand",
                 "recordingMenu:toggleRecordingCommand", "editMenu:searchLibraryCommand", "sidebarMenuButton:sidebarMenuSettings",
                 "libraryAddMenu:Audio importieren", "librarySortMenu:Absteigend", "sidebarRow:Einstellungen"})
            EXPECT_TRUE(inert.contains(QString::fromLatin1(name))) << name << ": " << inert.join(u", ").toStdString();
    }
    closeWindow();

    // 3. A meeting whose transcript the library file cannot give: nothing
    // is charged, its good note stays as it was, and a mark or a deletion,
    // which the library could not keep, is refused with its reason.
    met.clear();
    const QString damagedTitle = QStringLiteral("Quartalsgespräch Muster AG");
    const QString keptDamagedTitle = QStringLiteral("Jahresplanung nach dem Beenden");
    const QString keynoteTitle = QStringLiteral("Keynote Vertriebstag");
    {
        // A keynote whose speakers wait for the user: its speaker window
        // offers to merge a label into the main speaker.
        auto mara = StoredParticipant::create(QStringLiteral("Mara Keller"), std::nullopt, std::nullopt, nullptr);
        DatabaseService::shared().modelContext().insert(mara);
        DatabaseService::shared().modelContext().insert(
            StoredParticipant::create(localized("Publikum"), std::nullopt, std::nullopt, nullptr));
        auto keynote = insert(keynoteTitle, QStringLiteral("needsSpeakerAssignment"));
        keynote->setIsWorkshopMode(true);
        keynote->setAutoDetectSpeakers(false);
        keynote->setUtterances({Utterance(QStringLiteral("A"), QStringLiteral("Willkommen zum Vertriebstag."), 0, 1.5),
            Utterance(QStringLiteral("B"), QStringLiteral("Eine Frage aus dem Saal."), 1.5, 2)});
        keynote->setAttendees({mara.get()});
        keynote->setSummary(QStringLiteral("Die Keynote steht."));
        SpeakerFixtures::assign(keynote.get(), {{QStringLiteral("A"), mara.get()}, {QStringLiteral("B"), nullptr}});
        auto keeps = insert(keptDamagedTitle, QStringLiteral("failed"));
        keeps->setErrorMessage(QStringLiteral("Unterbrochen: Halvora wurde beendet, bevor die Transkription fertig war."));
        keeps->setCloudJobId(QStringLiteral("job-im-beschaedigten"));
        keeps->setSpeakerAttributionUnreliable(true);
        auto damaged = Transcription::create(damagedTitle, QDateTime(QDate(2026, 3, 4), QTime(9, 30)), QStringLiteral("de"));
        QString text;
        for (int i = 0; i < 4000; ++i)
            text += QString::fromLatin1(kMarker) + QString::number(i) + QLatin1Char(' ');
        damaged->setAudioURL(QUrl::fromLocalFile(ownCopy()));
        damaged->setDuration(2);
        damaged->setStatusRaw(QStringLiteral("complete"));
        damaged->setTranscriptText(text);
        damaged->setUtterances({Utterance(QStringLiteral("A"), text, 0, 2)});
        damaged->setSummary(QStringLiteral("Das Budget steht."));
        DatabaseService::shared().modelContext().insert(damaged);
        const auto note = ObsidianExportService::exportTranscription(*damaged, vault(), false);
        ASSERT_TRUE(note);
        ASSERT_TRUE(DatabaseService::shared().save());
        ASSERT_NO_FATAL_FAILURE(StoreRestarts::quitAndFinishOneTimeWork());
        ASSERT_GT(DamagedPages::overwriteOverflowPagesHolding(Paths::xdgDataHome() + QStringLiteral("/Halvora/Halvora.store"), kMarker), 0);
        ASSERT_FALSE(DatabaseService::start());
    }
    std::shared_ptr<Transcription> damaged;
    std::shared_ptr<Transcription> keepsDamaged;
    std::shared_ptr<Transcription> keynote;
    for (const auto& t : DatabaseService::shared().fetchAllTranscriptions()) {
        if (t->title() == keynoteTitle)
            keynote = t;
        if (t->title() == damagedTitle)
            damaged = t;
        if (t->title() == keptDamagedTitle)
            keepsDamaged = t;
    }
    ASSERT_TRUE(damaged);
    ASSERT_TRUE(keepsDamaged);
    ASSERT_TRUE(keynote);
    ASSERT_NO_FATAL_FAILURE(openWindow());
    fake.clearLog();
    {
        SCOPED_TRACE("damaged");
        const Reached before = reached(fake);
        const QString savesNothing
            = QStringLiteral("Die Bibliotheksdatei ist beschädigt: Änderungen an der Bibliothek werden nicht mehr gespeichert.");
        ASSERT_NO_FATAL_FAILURE(walkRowMenu(damaged));
        for (const char* name : {"librarySummary (disabled)", "libraryToggleProcessed (disabled)", "libraryDelete (disabled)"})
            EXPECT_TRUE(met.contains(QString::fromLatin1(name))) << name << ": " << met.join(u", ").toStdString();
        // The Delete key: no question, the reason, and the row stays.
        appState->setLastError(std::nullopt);
        ASSERT_NO_FATAL_FAILURE(pressDeleteOn(damagedTitle));
        EXPECT_EQ(appState->lastError().value_or(QString()).toStdString(), savesNothing.toStdString());
        EXPECT_EQ(shownError().toStdString(), savesNothing.toStdString());
        EXPECT_TRUE(rowOf(damagedTitle).isValid());
        ASSERT_NO_FATAL_FAILURE(walkDetail(damaged));
        for (const char* name : {"exportMenuButton (disabled)", "toggleProcessed (disabled)", "deleteTranscription (disabled)",
                 "trimAudio (disabled)", "meetingDateButton (disabled)", "languagePill (disabled)", "exportButton (disabled)"})
            EXPECT_TRUE(met.contains(QString::fromLatin1(name))) << name << ": " << met.join(u", ").toStdString();
        settle();
        const Reached after = reached(fake);
        EXPECT_TRUE(after == before) << after;
        EXPECT_TRUE(rowOf(damagedTitle).isValid()) << "the meeting looks deleted";
    }

    // 4. A meeting that keeps a job in the damaged library: nothing is
    // charged, its job stays kept, and no entry that names no action changes
    // a byte.
    met.clear();
    inert.clear();
    {
        SCOPED_TRACE("keeps a job in a damaged library");
        const Reached before = reached(fake);
        proving = keepsDamaged;
        ASSERT_NO_FATAL_FAILURE(walkRowMenu(keepsDamaged));
        ASSERT_NO_FATAL_FAILURE(walkDetail(keepsDamaged));
        ASSERT_NO_FATAL_FAILURE(walkWorkshop());
        proving = nullptr;
        for (const char* name : {"confirmButton (disabled)", "alertConfirmButton (disabled)", "retryButton (disabled)",
                 "libraryTranscribeAsWorkshop (disabled)"})
            EXPECT_TRUE(met.contains(QString::fromLatin1(name))) << name << ": " << met.join(u", ").toStdString();
        for (const char* name : {"speakers:cancelButton", "workshop:startButton", "libraryRevealAudio"})
            EXPECT_TRUE(inert.contains(QString::fromLatin1(name))) << name << ": " << inert.join(u", ").toStdString();
        settle();
        const Reached after = reached(fake);
        EXPECT_TRUE(after == before) << after;
        EXPECT_EQ(keepsDamaged->cloudJobId(), QStringLiteral("job-im-beschaedigten"));
    }

    // 5. The keynote waiting for its speakers, in the damaged library: its
    // speaker window, opened from the toolbar, refuses the merge into the
    // main speaker (it would rewrite the transcript at once, which the
    // library no longer keeps) and the confirmation.
    met.clear();
    inert.clear();
    {
        SCOPED_TRACE("keynote in a damaged library");
        const Reached before = reached(fake);
        current = proving = keynote;
        ASSERT_NO_FATAL_FAILURE(showDetail(keynote));
        ASSERT_NO_FATAL_FAILURE(pressEach([&] { return detail() ? detail()->findChild<QWidget*>(QStringLiteral("detailToolbar")) : nullptr; }));
        for (const char* name : {"mergeToMainSpeakerButton (disabled)", "confirmButton (disabled)"})
            EXPECT_TRUE(met.contains(QString::fromLatin1(name))) << name << ": " << met.join(u", ").toStdString();
        EXPECT_TRUE(inert.contains(QStringLiteral("assignSpeakersButton"))) << inert.join(u", ").toStdString();
        // The merge's own way in, past its button, refuses as well.
        const auto transcript = keynote->transcriptText();
        appState->setSpeakerAssignmentTranscription(keynote);
        windows.open(WindowIdentifiers::speakerAssignment);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return speakerWindow() != nullptr; }, 3000));
        ScreenShots::render(QStringLiteral("speaker-assignment-keynote-damaged-library"),
            [&] { return new SpeakerAssignmentWindow(*appState); }, QSize(900, 700));
        speakerWindow()->assignmentView()->model().mergeLabelToMainSpeaker(QStringLiteral("B"));
        EXPECT_EQ(keynote->transcriptText(), transcript) << "the merge rewrote the transcript the library no longer keeps";
        closeSpeakerWindow();
        proving = nullptr;
        settle();
        const Reached after = reached(fake);
        EXPECT_EQ(after.uploads, before.uploads) << after;
        EXPECT_EQ(after.jobs, before.jobs) << after;
        EXPECT_EQ(after.analyses, before.analyses) << after;
    }
}

namespace {
const QString kReadableTitle = QStringLiteral("Kurze Abstimmung");
const QString kKeynoteTitle = QStringLiteral("Keynote ohne Hauptsprecher");
const QString kDamagedTitle = QStringLiteral("Quartalsgespräch Muster AG");

// A dialog reached from an entry of the gate stays open while the library
// turns out damaged: its confirmation follows the gate, says why, and the
// action it starts refuses all the same.
class DamageWhileADialogIsOpen : public MeetingActionEntriesTest {
protected:
    std::shared_ptr<Transcription> readable;
    std::shared_ptr<Transcription> keynote;
    std::shared_ptr<Transcription> damaged;

    // The library file is damaged where one meeting's transcript lies; the
    // damage is not known until that transcript is read.
    void openLibraryWithUnseenDamage()
    {
        auto r = insert(kReadableTitle, QStringLiteral("complete"));
        r->setTranscriptText(QStringLiteral("A: Wir verschieben den Termin.\n\nB: Gut."));
        r->setUtterances({Utterance(QStringLiteral("A"), QStringLiteral("Wir verschieben den Termin."), 0, 1),
            Utterance(QStringLiteral("B"), QStringLiteral("Gut."), 1, 2)});
        auto k = insert(kKeynoteTitle, QStringLiteral("needsSpeakerAssignment"));
        k->setIsWorkshopMode(true);
        k->setAutoDetectSpeakers(false);
        k->setUtterances({Utterance(QStringLiteral("A"), QStringLiteral("Willkommen zum Vertriebstag."), 0, 1.5),
            Utterance(QStringLiteral("B"), QStringLiteral("Eine Frage aus dem Saal."), 1.5, 2)});
        auto d = insert(kDamagedTitle, QStringLiteral("complete"));
        QString text;
        for (int i = 0; i < 4000; ++i)
            text += QString::fromLatin1(kMarker) + QString::number(i) + QLatin1Char(' ');
        d->setTranscriptText(text);
        ASSERT_TRUE(DatabaseService::shared().save());
        ASSERT_NO_FATAL_FAILURE(StoreRestarts::quitAndFinishOneTimeWork());
        ASSERT_GT(DamagedPages::overwriteOverflowPagesHolding(storePath(), kMarker), 0);
        ASSERT_FALSE(DatabaseService::start());
        for (const auto& t : DatabaseService::shared().fetchAllTranscriptions()) {
            if (t->title() == kReadableTitle)
                readable = t;
            if (t->title() == kKeynoteTitle)
                keynote = t;
            if (t->title() == kDamagedTitle)
                damaged = t;
        }
        ASSERT_TRUE(readable && keynote && damaged);
        ASSERT_NO_FATAL_FAILURE(openWindow());
        ASSERT_FALSE(DatabaseService::shared().damage());
    }

    // Reading the damaged transcript is what finds the damage.
    void findTheDamage()
    {
        damaged->transcriptText();
        QApplication::processEvents();
        ASSERT_TRUE(DatabaseService::shared().damage());
    }

    // `confirm` is disabled and says the gate's reason for `action` now.
    void expectRefused(QAbstractButton* confirm, MeetingAction action, const Transcription& t)
    {
        ASSERT_TRUE(confirm);
        const auto refusal = MeetingActionGate::now(action, t).refusal;
        ASSERT_TRUE(refusal);
        EXPECT_FALSE(confirm->isEnabled()) << confirm->objectName().toStdString();
        EXPECT_EQ(plain(confirm->toolTip()).toStdString(), refusal->toStdString()) << confirm->objectName().toStdString();
    }

    // A confirmation that missed the damage is pressed all the same: what it
    // starts refuses with the gate's reason.
    void pressStale(QAbstractButton* confirm)
    {
        appState->setLastError(std::nullopt);
        confirm->setEnabled(true);
        QTest::mouseClick(confirm, Qt::LeftButton);
        QApplication::processEvents();
    }

    QString savesNothing() const
    {
        return QStringLiteral("Die Bibliotheksdatei ist beschädigt: Änderungen an der Bibliothek werden nicht mehr gespeichert.");
    }
};
}

TEST_F(DamageWhileADialogIsOpen, TheLibraryDatePopoverSavesNothing)
{
    ASSERT_NO_FATAL_FAILURE(openLibraryWithUnseenDamage());
    current = readable;
    const QDateTime before = readable->meetingDate();
    rowMenu(kReadableTitle, QStringLiteral("libraryChangeDate"));
    QPointer<QAbstractButton> save = window->findChild<QAbstractButton*>(QStringLiteral("libraryDateSave"));
    ASSERT_TRUE(save && save->isVisible());
    EXPECT_TRUE(save->isEnabled());
    meet(entryOf(save));
    ASSERT_NO_FATAL_FAILURE(findTheDamage());
    ASSERT_TRUE(save);
    ASSERT_NO_FATAL_FAILURE(expectRefused(save, MeetingAction::edit, *readable));
    meet(entryOf(save));
    auto* calendar = window->findChild<QCalendarWidget*>(QStringLiteral("libraryDatePicker"));
    ASSERT_TRUE(calendar);
    calendar->setSelectedDate(QDate(2026, 3, 20));
    pressStale(save);
    EXPECT_EQ(readable->meetingDate(), before);
    EXPECT_EQ(appState->lastError().value_or(QString()).toStdString(), savesNothing().toStdString());
    ScreenShots::render(QStringLiteral("library-date-popover-damaged-library"), [&]() -> QWidget* {
        return new LibraryDatePopover(QDate(2026, 3, 10), {}, [&] { return std::optional<QString>(savesNothing()); });
    });
}

TEST_F(DamageWhileADialogIsOpen, TheLibraryWorkshopDialogConvertsNothing)
{
    ASSERT_NO_FATAL_FAILURE(openLibraryWithUnseenDamage());
    current = readable;
    rowMenu(kReadableTitle, QStringLiteral("libraryConvertToWorkshop"));
    QPointer<QMessageBox> box = window->findChild<QMessageBox*>(QStringLiteral("libraryWorkshopDialog"));
    ASSERT_TRUE(box && box->isVisible());
    const auto choices = [&] {
        return QList<QAbstractButton*> {box->findChild<QAbstractButton*>(QStringLiteral("libraryWorkshopOpen")),
            box->findChild<QAbstractButton*>(QStringLiteral("libraryWorkshopKeynote"))};
    };
    for (QAbstractButton* b : choices()) {
        ASSERT_TRUE(b);
        EXPECT_TRUE(b->isEnabled());
        meet(entryOf(b));
    }
    ASSERT_NO_FATAL_FAILURE(findTheDamage());
    ASSERT_TRUE(box);
    for (QAbstractButton* b : choices()) {
        ASSERT_NO_FATAL_FAILURE(expectRefused(b, MeetingAction::edit, *readable));
        meet(entryOf(b));
    }
    pressStale(choices().last());
    EXPECT_FALSE(readable->isWorkshopMode());
    EXPECT_FALSE(speakerWindow()) << "the refused conversion opened the speaker window";
    EXPECT_EQ(appState->lastError().value_or(QString()).toStdString(), savesNothing().toStdString());
}

TEST_F(DamageWhileADialogIsOpen, TheMainSpeakerSheetTakesNobody)
{
    ASSERT_NO_FATAL_FAILURE(openLibraryWithUnseenDamage());
    current = keynote;
    appState->setSpeakerAssignmentTranscription(keynote);
    windows.open(WindowIdentifiers::speakerAssignment);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        return speakerWindow() && speakerWindow()->findChild<QAbstractButton*>(QStringLiteral("confirmMainSpeakerButton"));
    }, 3000));
    QPointer<QAbstractButton> confirm = speakerWindow()->findChild<QAbstractButton*>(QStringLiteral("confirmMainSpeakerButton"));
    auto* name = speakerWindow()->findChild<QLineEdit*>(QStringLiteral("promptNameField"));
    ASSERT_TRUE(name);
    QTest::keyClicks(name, QStringLiteral("Mara Keller"));
    ASSERT_TRUE(confirm);
    EXPECT_TRUE(confirm->isEnabled());
    const qsizetype people = DatabaseService::shared().modelContext().fetch<StoredParticipant>().size();
    ASSERT_NO_FATAL_FAILURE(findTheDamage());
    ASSERT_TRUE(confirm);
    ASSERT_NO_FATAL_FAILURE(expectRefused(confirm, MeetingAction::edit, *keynote));
    ScreenShots::render(QStringLiteral("main-speaker-prompt-damaged-library"),
        [&]() -> QWidget* { return new MainSpeakerPromptSheet(speakerWindow()->assignmentView()->model()); });
    pressStale(confirm);
    EXPECT_TRUE(keynote->attendees().isEmpty());
    EXPECT_EQ(DatabaseService::shared().modelContext().fetch<StoredParticipant>().size(), people);
    EXPECT_EQ(appState->lastError().value_or(QString()).toStdString(), savesNothing().toStdString());
}
