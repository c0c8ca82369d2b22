// A meeting whose stored transcript the library file can no longer give: the
// real store file with the pages of that transcript overwritten, opened the
// way a start opens it, shown by the real detail screen, with the fake
// backend on 127.0.0.1 watching for anything that would be charged.
#include "app/AppState.h"
#include "app/analysis/MeetingSummaryService.h"
#include "core/SettingsKeys.h"
#include "localization/LocalizationService.h"
#include "models/Transcription.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/SqliteDatabase.h"
#include "services/export/ObsidianExportService.h"
#include "services/export/TranscriptExportCoordinator.h"
#include "services/store/DatabaseService.h"
#include "services/store/MeetingActionGate.h"
#include "support/AudioTestUtil.h"
#include "support/DamagedPages.h"
#include "support/FailingReads.h"
#include "support/FakeBackend.h"
#include "support/IdleRecorder.h"
#include "support/StoreRestarts.h"
#include "support/TestEnvironment.h"
#include "support/ui/ScreenShots.h"
#include "support/ui/ShowActive.h"
#include "views/mainwindow/MainWindowView.h"
#include "views/mainwindow/transcription/CustomerPickerPopover.h"
#include "views/mainwindow/transcription/DetailTabButton.h"
#include "views/mainwindow/transcription/TranscriptionDetailView.h"
#include "views/review/ImportReviewWrapper.h"
#include "views/shared/BriselBadge.h"
#include "views/shared/BriselEmptyState.h"
#include "views/shared/KitLabel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <optional>

#include <gtest/gtest.h>

namespace {
QString storeFile() { return Paths::xdgDataHome() + QStringLiteral("/Halvora/Halvora.store"); }

QString vault() { return TestEnvironment::home() + QStringLiteral("/Notizen"); }

const QString kDamagedTitle = QStringLiteral("Quartalsgespräch Muster AG");
const QString kAbsentTitle = QStringLiteral("Erstgespräch Beta Logistik");
const QString kReadableTitle = QStringLiteral("Kurze Abstimmung");
// Long enough to fill dozens of overflow pages, each of which holds the marker.
const QByteArray kMarker = "Zeile-des-Transkripts-";
const QString kUnreadable
    = QStringLiteral("Das Transkript dieses Meetings kann nicht gelesen werden: die Bibliotheksdatei ist beschädigt.");
const QString kStoreDamaged = QStringLiteral("Die Bibliotheksdatei ist beschädigt: kostenpflichtige Schritte starten nicht, "
                                             "weil ihr Ergebnis nicht gespeichert werden könnte.");

QString longTranscript()
{
    QString text;
    for (int i = 0; i < 4000; ++i)
        text += QString::fromLatin1(kMarker) + QString::number(i) + QLatin1Char(' ');
    return text;
}

using StoreRestarts::restart;

// Three meetings with their audio, closed as a clean quit leaves them: one
// with a long transcript, one that was never transcribed, one with a short
// transcript that stays readable.
void writeLibrary(const QString& audio)
{
    ASSERT_FALSE(DatabaseService::start());
    DatabaseService& db = DatabaseService::shared();
    const QDateTime when(QDate(2026, 3, 2), QTime(9, 30), Qt::UTC);
    auto damaged = Transcription::create(kDamagedTitle, when, QStringLiteral("de"));
    damaged->setAudioURL(QUrl::fromLocalFile(audio));
    damaged->setDuration(3);
    damaged->setStatusRaw(QStringLiteral("complete"));
    damaged->setTranscriptText(longTranscript());
    damaged->setRawTranscriptText(longTranscript());
    damaged->setUtterances({Utterance(QStringLiteral("A"), longTranscript(), 0, 3)});
    // Stored behind the transcript in its row: its damaged pages take them along.
    damaged->setSummary(QStringLiteral("Das Budget für das dritte Quartal steht."));
    damaged->setReviewItems({TranscriptReviewItem(QStringLiteral("Herr Möller sagt zu"), QStringLiteral("Müller"), 0.6,
        QStringLiteral("Müller oder Möller?"), TranscriptReviewItem::State::Pending, TranscriptReviewItem::Kind::Person,
        std::nullopt)});
    damaged->setCloudJobId(QStringLiteral("job-7"));
    damaged->setCompressBeforeUpload(true);
    db.modelContext().insert(damaged);
    // Exported while it was whole: a good note stands in the vault.
    QDir().mkpath(vault());
    UserDefaults::standard().setString(SettingsKeys::exportObsidianVaultPath, vault());
    const auto note = ObsidianExportService::exportTranscription(*damaged, vault(), false);
    ASSERT_TRUE(note);
    damaged->setLastExportedURL(QUrl::fromLocalFile(note.value()));
    damaged->setLastExportedAt(when);
    auto absent = Transcription::create(kAbsentTitle, when.addDays(1), QStringLiteral("de"));
    absent->setAudioURL(QUrl::fromLocalFile(audio));
    absent->setDuration(3);
    absent->setStatusRaw(QStringLiteral("failed"));
    db.modelContext().insert(absent);
    auto readable = Transcription::create(kReadableTitle, when.addDays(2), QStringLiteral("de"));
    readable->setAudioURL(QUrl::fromLocalFile(audio));
    readable->setStatusRaw(QStringLiteral("complete"));
    readable->setTranscriptText(QStringLiteral("A: Wir verschieben den Termin auf Donnerstag."));
    db.modelContext().insert(readable);
    ASSERT_TRUE(db.save());
    StoreRestarts::quitAndFinishOneTimeWork();
}

int damageTranscriptPages() { return DamagedPages::overwriteOverflowPagesHolding(storeFile(), kMarker); }

std::shared_ptr<Transcription> meetingTitled(const QString& title)
{
    for (const auto& t : DatabaseService::shared().fetchAllTranscriptions())
        if (t->title() == title)
            return t;
    return nullptr;
}

// What reached the backend that is charged or leads to a charge.
QStringList paidRequests(const FakeBackend& fake)
{
    QStringList paths;
    for (const FakeBackend::Request& q : fake.requests())
        if (q.path.startsWith(QLatin1String("/api/transcribe")) || q.path.startsWith(QLatin1String("/storage"))
            || q.path.startsWith(QLatin1String("/legacy")) || q.path == QLatin1String("/api/analyze")
            || q.path == QLatin1String("/api/review"))
            paths << q.path;
    return paths;
}

class DamagedTranscriptTest : public ::testing::Test {
protected:
    FakeBackend fake;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<TranscriptionDetailView> view;

    std::optional<FailingReads> failingDisk;

    // The pages of the long transcript are overwritten; or, where a case
    // asks, left whole but answering every read with an I/O error (a failing
    // disk, a network home gone stale).
    virtual bool ioErrorInstead() const { return false; }

    void SetUp() override
    {
        const QString audio = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Aufnahmen/Termin.m4a")),
            QStringLiteral("sine=frequency=440:duration=3"));
        writeLibrary(audio);
        if (ioErrorInstead()) {
            const auto [from, to] = FailingReads::overflowPageHolding(storeFile(), kMarker);
            ASSERT_GT(from, 0) << "no page of the transcript was found";
            // Watched from the opening on: the values are read on the store's own connection.
            failingDisk.emplace(FailingReads::Connections::alsoTheStores);
            failingDisk->failNext(storeFile(), 1 << 30, from, to);
        } else {
            ASSERT_GT(damageTranscriptPages(), 0) << "no page of the transcript was found";
        }
        const auto opened = DatabaseService::start();
        ASSERT_FALSE(opened) << opened->toStdString();
        appState = std::make_unique<AppState>(std::make_unique<IdleRecorder>());

        fake.exportAsBackendURL();
        fake.addAccount(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), QStringLiteral("user-7"));
        ASSERT_TRUE(TestEnvironment::signIn());
    }

    void open(const std::shared_ptr<Transcription>& t)
    {
        view = std::make_unique<TranscriptionDetailView>(t, *appState);
        ASSERT_TRUE(UiTest::showActive(*view, {960, 680}));
    }

    QWidget* shown(const QString& name) const
    {
        auto* w = view->findChild<QWidget*>(name);
        return w && w->isVisible() ? w : nullptr;
    }

    void showTab(DetailTab tab)
    {
        for (auto* b : view->findChildren<DetailTabButton*>())
            if (b->tab() == tab)
                QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
    }

    // A screen of its own for a picture, showing the tab.
    QWidget* detailOnTab(const std::shared_ptr<Transcription>& t, DetailTab tab) const
    {
        auto* detail = new TranscriptionDetailView(t, *appState);
        for (auto* b : detail->findChildren<DetailTabButton*>())
            if (b->tab() == tab)
                b->click();
        return detail;
    }

    // A user who sees the button presses it.
    void pressIfOffered(const QString& name)
    {
        if (auto* b = qobject_cast<QAbstractButton*>(shown(name)); b && b->isEnabled())
            QTest::mouseClick(b, Qt::LeftButton);
    }

    // Waits long enough for an upload to begin, had anything started one;
    // the last thing the user was told is the refusal.
    void expectNothingCharged(const QString& toldWhy)
    {
        TestEnvironment::waitUntil([this] { return !paidRequests(fake).isEmpty(); }, 1500);
        const QStringList paid = paidRequests(fake);
        EXPECT_TRUE(paid.isEmpty()) << paid.join(u' ').toStdString();
        EXPECT_EQ(appState->lastError().value_or(QString()).toStdString(), toldWhy.toStdString());
    }
};
}

// The damaged meeting says its transcript cannot be read, never that it has
// none, and offers no transcription: a result bought now could not be kept.
TEST_F(DamagedTranscriptTest, AnUnreadableTranscriptIsShownAsDamagedAndNothingIsCharged)
{
    const auto t = meetingTitled(kDamagedTitle);
    ASSERT_TRUE(t);
    open(t);

    EXPECT_TRUE(DatabaseService::shared().damage()) << "the read met the damage and reported it";
    auto* notice = qobject_cast<BriselEmptyState*>(shown(QStringLiteral("transcriptUnreadable")));
    EXPECT_TRUE(notice) << "the transcript is shown as absent";
    if (notice) {
        EXPECT_EQ(notice->titleLabel()->text().toStdString(), "Transkript beschädigt");
        EXPECT_EQ(notice->messageLabel()->text().toStdString(), kUnreadable.toStdString());
    }
    EXPECT_FALSE(shown(QStringLiteral("transcriptAbsent")));

    pressIfOffered(QStringLiteral("transcribeNowButton"));
    EXPECT_FALSE(shown(QStringLiteral("transcribeNowButton")));
    // Around the screen, as the retry of an error notice or a second window would.
    appState->transcribeExisting(t);
    appState->retryTranscription(t);
    expectNothingCharged(kUnreadable);

    ScreenShots::render(QStringLiteral("detail-transcript-damaged"), [&] { return new TranscriptionDetailView(t, *appState); },
        QSize(960, 520));
}

// Another meeting of the damaged store still has its audio and no transcript:
// its paid buttons stay in place, disabled, and say why; no road around them
// starts a charged job either.
TEST_F(DamagedTranscriptTest, WhileTheStoreIsDamagedNoPaidStepStartsAndTheButtonsSayWhy)
{
    // Reading the damaged transcript is what finds the damage.
    meetingTitled(kDamagedTitle)->utterances();
    ASSERT_TRUE(DatabaseService::shared().damage());
    const auto t = meetingTitled(kAbsentTitle);
    ASSERT_TRUE(t);
    open(t);

    const QString& reason = kStoreDamaged;
    EXPECT_TRUE(shown(QStringLiteral("transcriptAbsent")));
    for (const char* name : {"transcribeNowButton", "transcribeAsWorkshopButton", "retryButton"}) {
        auto* b = shown(QString::fromUtf8(name));
        ASSERT_TRUE(b) << name;
        EXPECT_FALSE(b->isEnabled()) << name;
        EXPECT_EQ(b->toolTip().toStdString(), reason.toStdString()) << name;
    }
    auto* note = qobject_cast<QLabel*>(shown(QStringLiteral("paidStepRefusal")));
    EXPECT_TRUE(note);
    if (note)
        EXPECT_EQ(note->text().toStdString(), reason.toStdString());

    pressIfOffered(QStringLiteral("transcribeNowButton"));
    pressIfOffered(QStringLiteral("retryButton"));
    appState->transcribeExisting(t);
    appState->retryTranscription(t);
    appState->startTranscription(t->audioURL()->toLocalFile(), QStringLiteral("Import"), QStringLiteral("de"), std::nullopt, false);
    // A readable meeting is not summarised either: the summary could not be kept.
    std::optional<Result<void, QString>> summary;
    MeetingSummaryService::regenerateSummary(meetingTitled(kReadableTitle)->id(), DatabaseService::shared().modelContext(),
        appState.get(), [&](Result<void, QString> r) { summary = std::move(r); });
    TestEnvironment::waitUntil([&] { return summary.has_value(); }, 3000);
    EXPECT_TRUE(summary && !*summary && summary->error() == reason);
    expectNothingCharged(reason);

    ScreenShots::render(QStringLiteral("detail-paid-steps-refused"), [&] { return new TranscriptionDetailView(t, *appState); },
        QSize(960, 520));
}

namespace {
QString fileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
}

// The header's own edits of a meeting (title, date, language, expected
// speakers, its companies) change its values: once the library is found damaged, none is
// offered, each says why, and a click on the title opens no field.
TEST_F(DamagedTranscriptTest, TheHeaderOffersNoEditThatTheLibraryCouldNotKeep)
{
    const QString savesNothing
        = QStringLiteral("Die Bibliotheksdatei ist beschädigt: Änderungen an der Bibliothek werden nicht mehr gespeichert.");
    const auto t = meetingTitled(kAbsentTitle);
    ASSERT_TRUE(t);
    const std::optional<qint64> expected = t->speakersExpected();
    open(t);
    const struct {
        const char* name;
        const char* offered; // the tooltip while it may be edited
    } edits[] = {
        {"detailTitleArea", "Klicken zum Bearbeiten"},
        {"meetingDateButton", "Datum ändern"},
        {"languagePill", ""},
        {"speakerPill", "Erwartete Sprecheranzahl ändern"},
        {"companyPill", ""},
    };
    // Nothing has met the damage yet: each is offered.
    for (const auto& e : edits) {
        QWidget* w = shown(QString::fromLatin1(e.name));
        ASSERT_TRUE(w) << e.name;
        EXPECT_TRUE(w->isEnabled()) << e.name;
        EXPECT_EQ(w->toolTip().toStdString(), e.offered) << e.name;
        EXPECT_EQ(w->property(MeetingActionGate::entryProperty).toInt(), int(MeetingAction::edit)) << e.name;
    }

    // Reading the damaged transcript finds the damage; the open header follows.
    meetingTitled(kDamagedTitle)->utterances();
    ASSERT_TRUE(DatabaseService::shared().damage());
    QApplication::processEvents();
    for (const auto& e : edits) {
        QWidget* w = shown(QString::fromLatin1(e.name));
        ASSERT_TRUE(w) << e.name;
        EXPECT_FALSE(w->isEnabled()) << e.name;
        EXPECT_EQ(w->toolTip().toStdString(), savesNothing.toStdString()) << e.name;
    }
    // A hand on the title and the pill, through the window.
    for (const char* name : {"detailTitle", "speakerPill", "companyPill"}) {
        QWidget* w = shown(QString::fromLatin1(name));
        ASSERT_TRUE(w) << name;
        QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {}, w->mapTo(view.get(), w->rect().center()));
    }
    QApplication::processEvents();
    EXPECT_FALSE(shown(QStringLiteral("titleField"))) << "the title field opened";
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()
            && (w->objectName() == QLatin1String("expectedCountPopover") || qobject_cast<CustomerPickerPopover*>(w)))
            << "a popover opened: " << w->objectName().toStdString();
    EXPECT_EQ(t->title(), kAbsentTitle);
    EXPECT_EQ(t->speakersExpected(), expected);

    ScreenShots::render(QStringLiteral("detail-header-damaged-library"), [&] { return new TranscriptionDetailView(t, *appState); },
        QSize(960, 360));
}

// The damaged meeting's transcript, summary, review items, kept job and
// compression choice all lie behind the damaged pages. Each is shown as
// damaged, none as absent, and nothing of the meeting leaves the program:
// the good note in the vault stays as it was.
TEST_F(DamagedTranscriptTest, NothingOfADamagedMeetingIsWrittenOutAndEachValueSaysItIsDamaged)
{
    const auto t = meetingTitled(kDamagedTitle);
    ASSERT_TRUE(t);
    const QString note = t->lastExportedURL()->toLocalFile();
    const QString goodNote = fileText(note);
    ASSERT_TRUE(goodNote.contains(QStringLiteral("Das Budget für das dritte Quartal steht."))) << goodNote.toStdString();
    QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
    open(t);

    // Empty values and small numbers live in the row's header and stay
    // readable; everything with a body behind the damaged pages does not.
    EXPECT_EQ(t->unreadableValues(), (QList<Transcription::Attr> {Transcription::TranscriptText, Transcription::RawTranscriptText,
                                         Transcription::Summary, Transcription::ReviewItemsData, Transcription::UtterancesData,
                                         Transcription::CloudJobId}));
    auto* badge = qobject_cast<BriselBadge*>(shown(QStringLiteral("statusBadge")));
    ASSERT_TRUE(badge) << "the status badge";
    EXPECT_EQ(badge->text().toStdString(), "Beschädigt");
    auto* quickExport = qobject_cast<QAbstractButton*>(shown(QStringLiteral("exportMenuButton")));
    ASSERT_TRUE(quickExport);
    EXPECT_FALSE(quickExport->isEnabled());
    EXPECT_TRUE(quickExport->toolTip().contains(kUnreadable)) << quickExport->toolTip().toStdString();

    // The export tab: a second export is refused with its reason, by the
    // mouse and by the keyboard.
    showTab(DetailTab::exportTab);
    auto* exportButton = qobject_cast<QAbstractButton*>(shown(QStringLiteral("exportButton")));
    ASSERT_TRUE(exportButton);
    EXPECT_EQ(exportButton->text().toStdString(), "Erneut exportieren");
    EXPECT_FALSE(exportButton->isEnabled());
    EXPECT_TRUE(exportButton->toolTip().contains(kUnreadable));
    EXPECT_TRUE(shown(QStringLiteral("exportUnreadableRow")));
    auto* copy = qobject_cast<QAbstractButton*>(shown(QStringLiteral("exportCopyAgentPrompt")));
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->isEnabled());
    QTest::mouseClick(exportButton, Qt::LeftButton);
    QTest::mouseClick(copy, Qt::LeftButton);
    QTest::keyClick(view.get(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(view->findChild<QMessageBox*>(QStringLiteral("exportOverwriteDialog")));
    ScreenShots::render(QStringLiteral("detail-export-damaged"), [&] { return detailOnTab(t, DetailTab::exportTab); }, QSize(960, 620));
    // Around the screen: the one door every export takes refuses too.
    const auto again = ObsidianExportService::exportTranscription(*t, vault(), true);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, ExportError::Kind::unreadable);
    EXPECT_EQ(again.error().description(), kUnreadable);
    EXPECT_FALSE(TranscriptExportCoordinator::maybeCopyAgentPrompt(note, *t, true));
    EXPECT_EQ(fileText(note), goodNote) << "the good note was replaced";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("vorher"));

    // The analysis tab: the summary and the review items are damaged, not
    // missing, and nothing offers to make them anew.
    showTab(DetailTab::analysis);
    EXPECT_TRUE(shown(QStringLiteral("summaryUnreadable")));
    EXPECT_TRUE(shown(QStringLiteral("reviewUnreadable")));
    EXPECT_FALSE(shown(QStringLiteral("analysisEmptyState"))) << "\"Noch keine Analysen\" for a summary that exists";
    EXPECT_FALSE(shown(QStringLiteral("suggestSummaryChip")));
    ScreenShots::render(QStringLiteral("detail-analysis-damaged"), [&] { return detailOnTab(t, DetailTab::analysis); }, QSize(960, 520));
}

// A readable meeting of the damaged store: the start hint's chips are paid
// steps, disabled with their reason; the save and import forms keep
// "Automatisch transkribieren" off and say why.
TEST_F(DamagedTranscriptTest, PaidChipsAndAutomaticTranscriptionAreOffWithTheirReason)
{
    meetingTitled(kDamagedTitle)->utterances();
    ASSERT_TRUE(DatabaseService::shared().damage());
    open(meetingTitled(kReadableTitle));
    showTab(DetailTab::analysis);
    auto* chip = qobject_cast<QAbstractButton*>(shown(QStringLiteral("suggestSummaryChip")));
    ASSERT_TRUE(chip);
    EXPECT_FALSE(chip->isEnabled());
    EXPECT_TRUE(chip->toolTip().contains(kStoreDamaged));
    auto* why = qobject_cast<QLabel*>(shown(QStringLiteral("analysisPaidStepRefusal")));
    ASSERT_TRUE(why);
    EXPECT_EQ(why->text(), kStoreDamaged);
    QTest::mouseClick(chip, Qt::LeftButton);

    const QString audio = AudioTestUtil::home(QStringLiteral("Aufnahmen/Termin.m4a"));
    std::unique_ptr<ImportReviewWrapper> form(new ImportReviewWrapper(*appState, audio, PostRecordingReviewModel::storeCompaniesByName(),
        PostRecordingReviewModel::storePeopleByName()));
    form->show();
    auto* automatic = form->findChild<QAbstractButton*>(QStringLiteral("transcribeSwitch"));
    ASSERT_TRUE(automatic);
    EXPECT_FALSE(automatic->isChecked());
    EXPECT_FALSE(automatic->isEnabled());
    auto* refusal = form->findChild<QLabel*>(QStringLiteral("transcribeRefusal"));
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(refusal->isVisible());
    EXPECT_EQ(refusal->text(), kStoreDamaged);
    TestEnvironment::waitUntil([this] { return !paidRequests(fake).isEmpty(); }, 1000);
    EXPECT_EQ(paidRequests(fake), QStringList());
}

// In the main window the damage notice has a band of its own at the top:
// the sidebar's status line and the export button stay in view.
TEST_F(DamagedTranscriptTest, TheDamageNoticeCoversNeitherTheStatusLineNorTheExportButton)
{
    MainWindowView window(*appState);
    window.resize(1200, 760);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto t = meetingTitled(kDamagedTitle);
    t->utterances();
    ASSERT_TRUE(DatabaseService::shared().damage());
    appState->setNavigateToTranscription(t);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        auto* detail = window.findChild<TranscriptionDetailView*>();
        return detail && detail->isVisible();
    }, 3000));
    for (auto* b : window.findChildren<DetailTabButton*>())
        if (b->tab() == DetailTab::exportTab)
            QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();

    auto* band = window.findChild<QWidget*>(QStringLiteral("storeDamageNotice"));
    ASSERT_TRUE(band && band->isVisible());
    auto* text = window.findChild<QLabel*>(QStringLiteral("storeDamageNoticeText"));
    EXPECT_TRUE(text->text().contains(DatabaseService::databaseURL()));
    EXPECT_FALSE(window.findChild<QWidget*>(QStringLiteral("errorBanner"))->property("presented").toBool())
        << "the notice floats over the columns as well";
    const auto frame = [&](QWidget* w) { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); };
    for (const char* name : {"sidebarStoreStatus", "exportButton"}) {
        auto* w = window.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_TRUE(w && w->isVisible()) << name;
        EXPECT_FALSE(frame(band).intersects(frame(w))) << name;
        EXPECT_TRUE(window.rect().contains(frame(w))) << name;
        QWidget* atCentre = window.childAt(frame(w).center());
        EXPECT_TRUE(atCentre == w || w->isAncestorOf(atCentre)) << name << " is covered";
    }
    // The notice was raised in German; a window made after a switch to
    // English still shows it in its band only, not floated as well.
    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    MainWindowView later(*appState);
    EXPECT_FALSE(later.findChild<QWidget*>(QStringLiteral("errorBanner"))->property("presented").toBool());
    ScreenShots::render(QStringLiteral("main-window-damaged-meeting"), [&]() -> QWidget* { return new MainWindowView(*appState); },
        QSize(1200, 760));
}

namespace {
class UnreadTranscriptTest : public DamagedTranscriptTest {
protected:
    bool ioErrorInstead() const override { return true; }

    // Every text and tooltip the open detail shows that calls the file damaged.
    QStringList saysDamaged() const
    {
        QStringList found;
        for (QWidget* w : view->findChildren<QWidget*>()) {
            if (!w->isVisible())
                continue;
            QString text = w->toolTip();
            if (auto* label = qobject_cast<QLabel*>(w))
                text += u' ' + label->text();
            if (auto* button = qobject_cast<QAbstractButton*>(w))
                text += u' ' + button->text();
            if (auto* badge = qobject_cast<BriselBadge*>(w))
                text += u' ' + badge->text();
            if (auto* notice = qobject_cast<BriselEmptyState*>(w))
                text += u' ' + notice->titleLabel()->text() + u' ' + notice->messageLabel()->text();
            if (text.contains(QStringLiteral("beschädigt"), Qt::CaseInsensitive))
                found << w->objectName() + QStringLiteral(": ") + text.simplified();
        }
        return found;
    }
};
}

// The same meeting on a sound file whose transcript's first page answers
// every read with an I/O error: each place says what of it could not be read
// from the library file, none that the file is damaged, and still nothing is
// charged or edited.
TEST_F(UnreadTranscriptTest, AValueTheFileDidNotGiveIsSaidAsNotReadNeverAsDamaged)
{
    const QString notRead = QStringLiteral("Das Transkript dieses Meetings ließ sich nicht aus der Bibliotheksdatei lesen.");
    const auto t = meetingTitled(kDamagedTitle);
    ASSERT_TRUE(t);
    open(t);
    ASSERT_GT(FailingReads::failed(), 0) << "the detail did not read the transcript";
    EXPECT_FALSE(DatabaseService::shared().damage()) << "an I/O error is no damage";
    EXPECT_TRUE(DatabaseService::shared().writesStopped());

    auto* notice = qobject_cast<BriselEmptyState*>(shown(QStringLiteral("transcriptUnreadable")));
    ASSERT_TRUE(notice) << "the transcript is shown as absent";
    EXPECT_EQ(notice->titleLabel()->text().toStdString(), "Transkript nicht lesbar");
    EXPECT_EQ(notice->messageLabel()->text().toStdString(), notRead.toStdString());
    auto* badge = qobject_cast<BriselBadge*>(shown(QStringLiteral("statusBadge")));
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->text().toStdString(), "Nicht lesbar");
    EXPECT_EQ(saysDamaged().join(u'\n').toStdString(), "");
    appState->transcribeExisting(t);
    expectNothingCharged(notRead);
    ScreenShots::render(QStringLiteral("detail-transcript-not-read"), [&] { return new TranscriptionDetailView(t, *appState); },
        QSize(960, 520));

    showTab(DetailTab::analysis);
    auto* summary = qobject_cast<QLabel*>(shown(QStringLiteral("summaryUnreadable")));
    auto* review = qobject_cast<QLabel*>(shown(QStringLiteral("reviewUnreadable")));
    ASSERT_TRUE(summary && review);
    EXPECT_EQ(summary->text().toStdString(), "Die Zusammenfassung dieses Meetings ließ sich nicht aus der Bibliotheksdatei lesen.");
    EXPECT_EQ(review->text().toStdString(), "Die Prüfpunkte dieses Meetings ließen sich nicht aus der Bibliotheksdatei lesen.");
    EXPECT_EQ(saysDamaged().join(u'\n').toStdString(), "");
    ScreenShots::render(QStringLiteral("detail-analysis-not-read"), [&] { return detailOnTab(t, DetailTab::analysis); }, QSize(960, 520));

    // Another meeting of the library: its paid steps and its header's edits
    // are refused for the read that failed.
    const auto other = meetingTitled(kAbsentTitle);
    ASSERT_TRUE(other);
    open(other);
    auto* title = shown(QStringLiteral("detailTitleArea"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->toolTip().toStdString(),
        "Die Bibliotheksdatei ließ sich nicht vollständig lesen: Änderungen an der Bibliothek werden nicht mehr gespeichert.");
    auto* retry = shown(QStringLiteral("retryButton"));
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->toolTip().toStdString(),
        "Die Bibliotheksdatei ließ sich nicht vollständig lesen: kostenpflichtige Schritte starten nicht, weil ihr Ergebnis nicht "
        "gespeichert werden könnte.");
    EXPECT_EQ(saysDamaged().join(u'\n').toStdString(), "");
    ScreenShots::render(QStringLiteral("detail-library-not-read"), [&] { return new TranscriptionDetailView(other, *appState); },
        QSize(960, 520));
}
