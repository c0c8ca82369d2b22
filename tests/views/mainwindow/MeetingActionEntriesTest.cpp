// Every entry of the real main window that offers an action of the gate
// (the library's context menu and its Delete key, the detail view's toolbar
// and more-menu, the transcript tab's buttons, the analysis tab's chips and
// run menu, the export tab with its button and Return), walked on three
// meetings: one that keeps the job of a quit, one being transcribed (and
// then cancelled), one whose transcript the damaged library file cannot
// give. The entries are read from the widgets and menus as they are, each
// naming the action it offers (MeetingActionGate::entryProperty): its
// enabled state and its reason must be the gate's verdict for that action
// now. Each offered one is chosen with real mouse and key events; the
// question it puts must be the gate's, and is answered with Return; the fake
// backend on 127.0.0.1 and the vault count what reached them.
#include "app/AppState.h"
#include "app/SidebarSection.h"
#include "app/WindowIdentifiers.h"
#include "core/SettingsKeys.h"
#include "localization/LocalizationService.h"
#include "models/Transcription.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/WindowRegistry.h"
#include "services/export/ObsidianExportService.h"
#include "services/store/DatabaseService.h"
#include "services/store/MeetingActionGate.h"
#include "support/AudioTestUtil.h"
#include "support/DamagedPages.h"
#include "support/FakeBackend.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/StoreRestarts.h"
#include "support/TestEnvironment.h"
#include "support/ui/ShowActive.h"
#include "views/AppWindowRegistry.h"
#include "views/mainwindow/MainWindowView.h"
#include "views/mainwindow/transcription/DetailTabButton.h"
#include "views/mainwindow/transcription/TranscriptionDetailView.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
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

// The entries the walk meets that offer no action of the gate (listed, so
// that a new entry must either name its action or be placed here before the
// walk passes).
const QSet<QString> kOffersNone {QStringLiteral("libraryRevealAudio"), QStringLiteral("assignSpeakersButton"),
    QStringLiteral("editSpeakersButton"), QStringLiteral("cancelJobButton"), QStringLiteral("moreMenuButton"),
    QStringLiteral("revealRecording"), QStringLiteral("hidePublikum"), QStringLiteral("excerptButton")};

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
    bool choosesNow(MeetingAction action) const { return action != MeetingAction::edit && startsTheJob(action) == jobsPass; }

    void SetUp() override
    {
        WindowRegistry::setShared(&windows);
        fake.exportAsBackendURL();
        fake.addAccount(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), QStringLiteral("user-7"));
        fake.setBalanceCents(5000);
        // A job once started keeps running at the backend.
        fake.setReply(kStatus, FakeBackend::Reply::json({{"status", "processing"}}));
        ASSERT_TRUE(TestEnvironment::signIn());
        audio = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Aufnahmen/Termin.m4a")),
            QStringLiteral("sine=frequency=440:duration=2"));
        QDir().mkpath(vault());
        UserDefaults::standard().setString(SettingsKeys::exportObsidianVaultPath, vault());
    }

    void TearDown() override
    {
        closeWindow();
        WindowRegistry::setShared(nullptr);
    }

    void openWindow()
    {
        appState = std::make_unique<AppState>(std::make_unique<IdleRecorder>());
        window = std::make_unique<MainWindowView>(*appState);
        // The main window the notices of refused actions go to.
        windows.adopt(window.get(), WindowIdentifiers::mainWindow);
        ASSERT_TRUE(UiTest::showActive(*window, {1400, 860}));
        appState->setPendingSidebarSection(SidebarSection::library);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return list() != nullptr; }, 3000));
    }

    void closeWindow()
    {
        window.reset();
        appState.reset();
    }

    std::shared_ptr<Transcription> insert(const QString& title, const QString& status)
    {
        auto t = Transcription::create(title, QDateTime(QDate(2026, 3, 2), QTime(9, 30)), QStringLiteral("de"));
        t->setAudioURL(QUrl::fromLocalFile(audio));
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
        if (!e.action) {
            EXPECT_TRUE(kOffersNone.contains(name)) << "an entry that names no action of the gate: " << name.toStdString();
            return;
        }
        const QString& toolTip = e.toolTip;
        const MeetingActionVerdict verdict = *e.verdict;
        // A run of this meeting that an earlier entry started and whose job
        // has not answered yet holds the toolbar's paid entries, saying so;
        // the gate reads the meeting, which still shows its last status then
        // (how long depends on the fake backend's reply, on a loaded machine).
        if (!enabled && verdict.mayRun() && plain(toolTip) == localized("Warte bis die aktuelle Transkription abgeschlossen ist"))
            return;
        EXPECT_EQ(enabled, verdict.mayRun()) << name.toStdString() << ": " << verdict.refusal.value_or(QString()).toStdString();
        if (verdict.refusal)
            EXPECT_EQ(plain(toolTip).toStdString(), verdict.refusal->toStdString()) << name.toStdString();
    }

    // Every question of the gate about the current meeting.
    QStringList gateQuestions() const
    {
        QStringList out;
        for (int a = 0; a <= int(MeetingAction::trim); ++a)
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
        for (const Entry& e : entries)
            // Each one, whatever it starts: the library's menu is walked once.
            if (e.action && e.enabled && *e.action != MeetingAction::edit)
                ASSERT_NO_FATAL_FAILURE(choose(e.name, *e.action, [&] { rowMenu(title, e.name); }));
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
        for (QAbstractButton* b : in->findChildren<QAbstractButton*>())
            if (b->isVisible() && !b->objectName().isEmpty() && (offered(b) || kOffersNone.contains(b->objectName())))
                out << b;
        return out;
    }

    void pressEach(const QList<QAbstractButton*>& buttons)
    {
        // A reply of the fake backend moves the meeting at a moment of its
        // own, and the view follows on its next frame: the entries are read
        // once the view has caught up with the gate. An entry that never
        // agrees with it still fails below.
        TestEnvironment::waitUntil([&] {
            clock.advance(100);
            return std::all_of(buttons.begin(), buttons.end(), [&](QAbstractButton* b) {
                const auto verdict = verdictFor(b);
                return !verdict || b->isEnabled() == verdict->mayRun();
            });
        }, 2000);
        QList<Entry> entries;
        for (QAbstractButton* b : buttons) {
            entries << Entry {b->objectName(), offered(b), b->isEnabled(), b->toolTip(), verdictFor(b)};
            meet(entries.last());
        }
        for (const Entry& e : entries) {
            if (!e.action || !choosesNow(*e.action) || !detail())
                continue;
            auto* b = detail()->findChild<QAbstractButton*>(e.name);
            if (!b || !b->isVisible() || !b->isEnabled())
                continue;
            ASSERT_NO_FATAL_FAILURE(choose(e.name, *e.action, [&] {
                QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
                // A chip acts after its click.
                QApplication::processEvents();
            }));
        }
    }

    // The detail view: the toolbar, its more-menu, the transcript tab's
    // buttons, the export tab's button, the agent prompt and Return there.
    void walkDetail(const std::shared_ptr<Transcription>& t)
    {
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
        pressEach(shownButtons(detail()));
        if (!detail())
            return;
        auto* more = detail()->findChild<QToolButton*>(QStringLiteral("moreMenuButton"));
        ASSERT_TRUE(more);
        const QList<Entry> entries = inPopup([&] { more->showMenu(); });
        for (const Entry& e : entries)
            meet(e);
        for (const Entry& e : entries) {
            if (!e.action || !e.enabled || !choosesNow(*e.action) || !detail())
                continue;
            ASSERT_NO_FATAL_FAILURE(choose(e.name, *e.action, [&] {
                inPopup([&] { detail()->findChild<QToolButton*>(QStringLiteral("moreMenuButton"))->showMenu(); }, e.name);
            }));
        }
        if (!detail())
            return;
        // The analysis tab: its chips, and its run menu where it opens.
        showTab(DetailTab::analysis);
        pressEach(shownButtons(detail()));
        if (!detail())
            return;
        if (auto* run = detail()->findChild<QAbstractButton*>(QStringLiteral("analysisRunMenu")); run && run->isVisible() && run->isEnabled()) {
            const auto openRun = [&] { QTest::mouseClick(run, Qt::LeftButton); };
            const QList<Entry> runEntries = inPopup(openRun);
            for (const Entry& e : runEntries)
                meet(e);
            for (const Entry& e : runEntries)
                if (e.action && e.enabled && choosesNow(*e.action) && detail())
                    ASSERT_NO_FATAL_FAILURE(choose(e.name, *e.action, [&] { inPopup(openRun, e.name); }));
        }
        if (!detail())
            return;
        showTab(DetailTab::exportTab);
        pressEach(shownButtons(detail()));
        if (!detail())
            return;
        QTest::keyClick(detail(), Qt::Key_Return);
        ASSERT_TRUE(answerQuestionsWithReturn());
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
    const QString runningTitle = QStringLiteral("Wochenrunde");
    const auto running = insert(runningTitle, QStringLiteral("failed"));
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
        appState->cancelTranscription(kept);
    }

    // 2. A meeting being transcribed, then cancelled: no note is written
    // from it and no second job starts.
    met.clear();
    {
        SCOPED_TRACE("transcribing");
        appState->transcribeExisting(running);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            clock.advance(1000);
            return running->status() == TranscriptionStatus::transcribing && fake.requestCount(kStart) == 1;
        }, 10000)) << running->statusRaw().toStdString();
        const Reached before = reached(fake);
        ASSERT_NO_FATAL_FAILURE(walkRowMenu(running));
        ASSERT_NO_FATAL_FAILURE(walkDetail(running));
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
        showTab(DetailTab::exportTab);
        auto* exportTab = detail()->findChild<QWidget*>(QStringLiteral("ExportView"));
        ASSERT_TRUE(exportTab);
        pressEach(shownButtons(exportTab));
        QTest::keyClick(detail(), Qt::Key_Return);
        ASSERT_TRUE(answerQuestionsWithReturn());
        EXPECT_TRUE(met.contains(QStringLiteral("exportButton (disabled)"))) << met.join(u", ").toStdString();
        after = reached(fake);
        EXPECT_TRUE(after.notes == before.notes) << "a cancelled transcription leaves no note: " << after;
    }
    closeWindow();

    // 3. A meeting whose transcript the library file cannot give: nothing
    // is charged, its good note stays as it was, and a mark or a deletion,
    // which the library could not keep, is refused with its reason.
    met.clear();
    const QString damagedTitle = QStringLiteral("Quartalsgespräch Muster AG");
    {
        auto damaged = Transcription::create(damagedTitle, QDateTime(QDate(2026, 3, 4), QTime(9, 30)), QStringLiteral("de"));
        QString text;
        for (int i = 0; i < 4000; ++i)
            text += QString::fromLatin1(kMarker) + QString::number(i) + QLatin1Char(' ');
        damaged->setAudioURL(QUrl::fromLocalFile(audio));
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
    for (const auto& t : DatabaseService::shared().fetchAllTranscriptions())
        if (t->title() == damagedTitle)
            damaged = t;
    ASSERT_TRUE(damaged);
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
}
