// Every entry of the real main window that offers an action which costs
// money or writes out of a meeting (the library's context menu and its
// Delete key, the detail view's toolbar and more-menu, the transcript tab's
// buttons, the export tab with its button and Return), walked on three
// meetings: one that keeps the job of a quit, one being transcribed (and
// then cancelled), one whose transcript the damaged library file cannot
// give. The entries are read from the widgets and menus as they are; each
// offered one is chosen with real mouse and key events, each question
// answered with Return, and the fake backend on 127.0.0.1 and the vault
// count what reached them.
#include "app/AppState.h"
#include "app/SidebarSection.h"
#include "app/WindowIdentifiers.h"
#include "core/SettingsKeys.h"
#include "models/Transcription.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/WindowRegistry.h"
#include "services/export/ObsidianExportService.h"
#include "services/store/DatabaseService.h"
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

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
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

// Every entry the walk meets, by object name: the action it offers, or none
// for an entry that neither costs nor writes out (listed, so that a new
// entry must be placed here before the walk passes).
const QHash<QString, QString> kOffers {
    {QStringLiteral("librarySummary"), QStringLiteral("summary")},
    {QStringLiteral("libraryTranscribeAsWorkshop"), QStringLiteral("as workshop")},
    {QStringLiteral("libraryToggleProcessed"), QStringLiteral("mark")},
    {QStringLiteral("libraryDelete"), QStringLiteral("delete")},
    {QStringLiteral("exportMenuButton"), QStringLiteral("export")},
    {QStringLiteral("retryButton"), QStringLiteral("transcribe")},
    {QStringLiteral("workshopButton"), QStringLiteral("as workshop")},
    {QStringLiteral("reTranscribe"), QStringLiteral("re-transcribe")},
    {QStringLiteral("toggleProcessed"), QStringLiteral("mark")},
    {QStringLiteral("deleteTranscription"), QStringLiteral("delete")},
    {QStringLiteral("transcribeNowButton"), QStringLiteral("transcribe")},
    {QStringLiteral("transcribeAsWorkshopButton"), QStringLiteral("as workshop")},
    {QStringLiteral("exportButton"), QStringLiteral("export")},
    {QStringLiteral("exportCopyAgentPrompt"), QStringLiteral("agent prompt")},
};
const QSet<QString> kOffersNone {QStringLiteral("libraryChangeDate"), QStringLiteral("libraryRevealAudio"),
    QStringLiteral("libraryConvertToWorkshop"), QStringLiteral("libraryRevertWorkshop"), QStringLiteral("assignSpeakersButton"),
    QStringLiteral("editSpeakersButton"), QStringLiteral("cancelJobButton"), QStringLiteral("moreMenuButton"),
    QStringLiteral("revealRecording"), QStringLiteral("trimAudio"), QStringLiteral("revertWorkshop"), QStringLiteral("hidePublikum"),
    QStringLiteral("convertToWorkshop"), QStringLiteral("trimFirstButton"), QStringLiteral("excerptButton")};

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

    // Notes an entry: offered or disabled with its reason.
    void meet(const QString& name, bool enabled, const QString& toolTip)
    {
        EXPECT_TRUE(kOffers.contains(name) || kOffersNone.contains(name)) << "an entry the walk does not know: " << name.toStdString();
        if (kOffers.contains(name) && !enabled)
            EXPECT_FALSE(toolTip.isEmpty()) << name.toStdString() << " is disabled without a reason";
        met << name + (enabled ? QString() : QStringLiteral(" (disabled)"));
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

    struct Entry {
        QString name;
        bool enabled;
        // Empty when it only repeats the entry's text.
        QString toolTip;
    };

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
                if (a->isSeparator() || a->menu())
                    continue;
                seen << Entry {a->objectName(), a->isEnabled(), a->toolTip() == a->text() ? QString() : a->toolTip()};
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
    void walkRowMenu(const QString& title)
    {
        QStringList names;
        for (const Entry& e : rowMenu(title)) {
            names << e.name;
            meet(e.name, e.enabled, e.toolTip);
        }
        ASSERT_FALSE(names.isEmpty()) << "no context menu";
        for (const QString& name : names) {
            if (!kOffers.contains(name))
                continue;
            rowMenu(title, name);
            ASSERT_TRUE(answerQuestionsWithReturn());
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
        for (QAbstractButton* b : in->findChildren<QAbstractButton*>())
            if (b->isVisible() && !b->objectName().isEmpty() && (kOffers.contains(b->objectName()) || kOffersNone.contains(b->objectName())))
                out << b;
        return out;
    }

    void pressEach(const QList<QAbstractButton*>& buttons)
    {
        QStringList names;
        for (QAbstractButton* b : buttons) {
            meet(b->objectName(), b->isEnabled(), b->toolTip());
            names << b->objectName();
        }
        for (const QString& name : names) {
            if (!kOffers.contains(name) || !detail())
                continue;
            auto* b = detail()->findChild<QAbstractButton*>(name);
            if (!b || !b->isVisible() || !b->isEnabled())
                continue;
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
            ASSERT_TRUE(answerQuestionsWithReturn());
        }
    }

    // The detail view: the toolbar, its more-menu, the transcript tab's
    // buttons, the export tab's button, the agent prompt and Return there.
    void walkDetail(const std::shared_ptr<Transcription>& t)
    {
        ASSERT_NO_FATAL_FAILURE(showDetail(t));
        showTab(DetailTab::transcript);
        pressEach(shownButtons(detail()));
        if (!detail())
            return;
        auto* more = detail()->findChild<QToolButton*>(QStringLiteral("moreMenuButton"));
        ASSERT_TRUE(more);
        QStringList names;
        for (const Entry& e : inPopup([&] { more->showMenu(); })) {
            names << e.name;
            meet(e.name, e.enabled, e.toolTip);
        }
        for (const QString& name : names) {
            if (!kOffers.contains(name) || !detail())
                continue;
            inPopup([&] { detail()->findChild<QToolButton*>(QStringLiteral("moreMenuButton"))->showMenu(); }, name);
            ASSERT_TRUE(answerQuestionsWithReturn());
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
        ASSERT_NO_FATAL_FAILURE(walkRowMenu(keptTitle));
        ASSERT_NO_FATAL_FAILURE(pressDeleteOn(keptTitle));
        ASSERT_NO_FATAL_FAILURE(walkDetail(kept));
        settle();
        EXPECT_TRUE(met.contains(QStringLiteral("libraryTranscribeAsWorkshop"))) << met.join(u", ").toStdString();
        EXPECT_TRUE(met.contains(QStringLiteral("retryButton"))) << met.join(u", ").toStdString();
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
        ASSERT_NO_FATAL_FAILURE(walkRowMenu(runningTitle));
        ASSERT_NO_FATAL_FAILURE(walkDetail(running));
        settle();
        EXPECT_TRUE(met.contains(QStringLiteral("exportButton (disabled)"))) << met.join(u", ").toStdString();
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
        ASSERT_NO_FATAL_FAILURE(walkRowMenu(damagedTitle));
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
                 "exportButton (disabled)"})
            EXPECT_TRUE(met.contains(QString::fromLatin1(name))) << name << ": " << met.join(u", ").toStdString();
        settle();
        const Reached after = reached(fake);
        EXPECT_TRUE(after == before) << after;
        EXPECT_TRUE(rowOf(damagedTitle).isValid()) << "the meeting looks deleted";
    }
}
