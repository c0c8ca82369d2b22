// A job's start is the program's from the moment it is sent, and a kept job
// is only continued while it is what the user wants. The real detail screen
// with real mouse events through its window, the fake backend on 127.0.0.1
// counting uploads, starts and results, its start answer held where said.
#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "app/ReviewSheetContext.h"
#include "app/analysis/MeetingSummaryService.h"
#include "app/pipeline/TranscriptionPipeline.h"
#include "core/DurationFormatter.h"
#include "core/SettingsKeys.h"
#include "models/CustomPrompt.h"
#include "models/PromptResult.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/UserDefaults.h"
#include "presentation/analysis/AIAnalysisViewModel.h"
#include "presentation/analysis/PromptResultListModel.h"
#include "presentation/attendees/AttendeeSelectorModel.h"
#include "presentation/speakers/SpeakerAssignmentViewModel.h"
#include "services/cloud/AssemblyAIService.h"
#include "services/cloud/CloudAPIService.h"
#include "services/cloud/CloudAuthService.h"
#include "services/analysis/AnalysisCalls.h"
#include "services/analysis/MeetingSummaryStarter.h"
#include "services/audio/MeetingAudio.h"
#include "services/store/DatabaseService.h"
#include "services/store/MeetingActionGate.h"
#include "support/AudioTestUtil.h"
#include "support/FakeBackend.h"
#include "support/HeldAnswer.h"
#include "support/TestEnvironment.h"
#include "support/ui/ShowActive.h"
#include "support/ui/DetailScreenFixture.h"
#include "support/ui/ScreenShots.h"
#include "views/mainwindow/MainWindowView.h"
#include "views/mainwindow/analysis/AIAnalysisView.h"
#include "views/mainwindow/transcription/TranscriptionDetailView.h"
#include "views/shared/BriselDeleteConfirmation.h"
#include "views/shared/SegmentedPicker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {
const QString kUploadURL = QStringLiteral("/api/transcribe/upload-url");
const QString kStart = QStringLiteral("/api/transcribe/start");
const QString kStatus = QStringLiteral("/api/transcribe/status");
const QString kResult = QStringLiteral("/api/transcribe/result");
const QString kCancelled = QStringLiteral("Manuell abgebrochen");

FakeBackend::Reply startedAs(const char* job) { return FakeBackend::Reply::json({{"job_id", job}}); }

// The analyze call answered as a model would: the summary names the one who
// speaks first in the transcript it was sent.
FakeBackend::Reply summaryOfFirstSpeaker(const FakeBackend::Request& r)
{
    const QString sent = r.json().value(QStringLiteral("transcript")).toString();
    const qsizetype anna = sent.indexOf(QStringLiteral("**Anna Berg:**"));
    const qsizetype bernd = sent.indexOf(QStringLiteral("**Bernd Kurz:**"));
    const QString first = anna >= 0 && (bernd < 0 || anna < bernd) ? QStringLiteral("Anna Berg") : QStringLiteral("Bernd Kurz");
    const QString summary =
        QJsonDocument(QJsonObject {{"summary", first + QStringLiteral(" plant das dritte Quartal.")}}).toJson(QJsonDocument::Compact);
    return FakeBackend::Reply::json({{"result", summary}, {"review_items", QJsonArray {}}, {"cost_cents", 2}, {"new_balance_cents", 4998}});
}

class PaidStartTest : public DetailScreenRecordingFixture {
protected:
    // A German meeting whose transcription failed, without a job.
    std::shared_ptr<Transcription> failed(const QString& title)
    {
        auto t = Transcription::create(title, QDateTime(QDate(2026, 3, 2), QTime(9, 30)), QStringLiteral("de"));
        t->setAudioURL(QUrl::fromLocalFile(audio));
        t->setDuration(2);
        t->setStatusRaw(QStringLiteral("failed"));
        t->setErrorMessage(QStringLiteral("Der Server ist gerade ausgelastet."));
        DatabaseService::shared().modelContext().insert(t);
        EXPECT_TRUE(DatabaseService::shared().save());
        return t;
    }

    // The people of the planning meeting: Anna Berg and Bernd Kurz speak in
    // it, Clara Wolf may join it.
    struct People {
        std::shared_ptr<StoredParticipant> anna, bernd, clara;
    };
    static People people()
    {
        People p {StoredParticipant::create(QStringLiteral("Anna Berg"), std::nullopt, std::nullopt, nullptr),
            StoredParticipant::create(QStringLiteral("Bernd Kurz"), std::nullopt, std::nullopt, nullptr),
            StoredParticipant::create(QStringLiteral("Clara Wolf"), std::nullopt, std::nullopt, nullptr)};
        for (const auto& each : {p.anna, p.bernd, p.clara})
            DatabaseService::shared().modelContext().insert(each);
        return p;
    }
    // "Quartalsplanung", transcribed: speaker A says the first line, B the
    // second; mapped, A is Anna and B is Bernd, and both attend. Null when it
    // could not be saved.
    std::shared_ptr<Transcription> planning(const People& p, TranscriptionStatus status, bool mapped = true)
    {
        ModelContext& ctx = DatabaseService::shared().modelContext();
        const auto t = failed(QStringLiteral("Quartalsplanung"));
        t->setUtterances({Utterance(QStringLiteral("A"), QStringLiteral("Wir planen das dritte Quartal."), 0, 1),
            Utterance(QStringLiteral("B"), QStringLiteral("Das Budget steht noch nicht."), 1, 2)});
        t->setRawTranscriptText(QStringLiteral("Wir planen das dritte Quartal. Das Budget steht noch nicht."));
        QList<SpeakerMapping*> mappings;
        for (const auto& [label, person] : {std::pair {"A", p.anna}, std::pair {"B", p.bernd}}) {
            if (!mapped)
                break;
            auto m = SpeakerMapping::create(QString::fromLatin1(label), mappings.size(), person.get());
            ctx.insert(m);
            mappings << m.get();
        }
        t->setSpeakerMappings(mappings);
        t->setAttendees({p.anna.get(), p.bernd.get()});
        t->setTranscriptText(t->generateFormattedTranscript());
        t->setStatus(status);
        return DatabaseService::shared().save() ? t : nullptr;
    }
    // The speaker window opened and saved, its two speakers swapped first
    // when asked.
    void confirmSpeakers(const std::shared_ptr<Transcription>& t, bool swap)
    {
        SpeakerAssignmentViewModel speakers(*appState, t);
        speakers.open();
        if (swap)
            speakers.swapSpeakerAssignments();
        speakers.saveMappings();
    }
    // Clara joins the meeting's people.
    static void addClara(const std::shared_ptr<Transcription>& t, const People& p)
    {
        AttendeeSelectorModel attendees(*t, DatabaseService::shared().modelContext());
        attendees.schreibeAttendees({p.anna->id(), p.bernd->id(), p.clara->id()});
    }

    void click(const char* name)
    {
        QAbstractButton* b = nullptr;
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return (b = shownButton(QString::fromLatin1(name))) && b->isEnabled(); }, 5000))
            << name;
        QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {}, b->mapTo(view.get(), b->rect().center()));
    }
    // The job runs: its status was asked for.
    bool statusPolled()
    {
        return TestEnvironment::waitUntil([&] {
            clock.advance(1000);
            return fake.requestCount(kStatus) > 0;
        }, 20000);
    }
    // English from the header's language pill.
    void switchToEnglish()
    {
        click("languagePill");
        SegmentedPicker* picker = nullptr;
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return (picker = view->window()->findChild<SegmentedPicker*>(QStringLiteral("languagePicker"))); }, 3000));
        picker->activate(1);
    }
    // The start went out and waits at the backend.
    bool startArrived(HeldAnswer& start, int count = 1)
    {
        return TestEnvironment::waitUntil([&] {
            clock.advance(1000);
            return start.asked() >= count;
        }, 20000);
    }
    QMessageBox* box(const char* name) const
    {
        QMessageBox* b = nullptr;
        TestEnvironment::waitUntil([&] { return (b = view->findChild<QMessageBox*>(QString::fromLatin1(name))) && b->isVisible(); }, 3000);
        return b && b->isVisible() ? b : nullptr;
    }
    // The retry's question on a screen of its own, as the user sees it.
    void renderQuestion(const QString& name, const std::shared_ptr<Transcription>& t)
    {
        if (!MeetingActionGate::now(MeetingAction::transcribe, *t).question)
            return ADD_FAILURE() << "no question to render";
        std::vector<std::unique_ptr<TranscriptionDetailView>> screens;
        ScreenShots::render(name, [&]() -> QWidget* {
            screens.push_back(std::make_unique<TranscriptionDetailView>(t, *appState));
            TranscriptionDetailView* screen = screens.back().get();
            screen->resize(960, 680);
            screen->show();
            auto* retry = screen->findChild<QAbstractButton*>(QStringLiteral("retryButton"));
            if (retry)
                retry->click();
            QApplication::processEvents();
            return screen->findChild<QMessageBox*>(QStringLiteral("keptJobQuestion"));
        });
    }
    // "Löschen" from the screen's "…" menu: the question it stores.
    static BriselDeleteConfirmation* askToDelete(TranscriptionDetailView& screen)
    {
        auto* more = screen.findChild<QToolButton*>(QStringLiteral("moreMenuButton"));
        if (!more)
            return nullptr;
        QTimer::singleShot(0, &screen, [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            for (QAction* a : menu ? menu->actions() : QList<QAction*> {})
                if (a->objectName() == QStringLiteral("deleteTranscription") && a->isEnabled()) {
                    menu->setActiveAction(a);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            if (menu)
                menu->close();
        });
        more->showMenu();
        QApplication::processEvents();
        return screen.findChild<BriselDeleteConfirmation*>();
    }
    static void answer(QMessageBox* b, const QString& button)
    {
        for (QAbstractButton* a : b->buttons())
            if (a->text() == button)
                return a->click();
        ADD_FAILURE() << "no button " << button.toStdString();
    }
};
}

// "Abbrechen" while the start is on its way: the start is listened to for as
// long as the request lives, its answer arrives late (the clock runs through
// the request's whole time-out first), the meeting keeps the job it names, as
// a cancelled job is kept, and "Erneut versuchen" fetches its result: one
// upload and one job in all. The cancel's tooltip says that the job goes on
// and is charged.
TEST_F(PaidStartTest, ACancelWhileTheStartIsOnItsWayKeepsTheJobItMakes)
{
    fake.setReply(kStatus, FakeBackend::Reply::json({{"status", "processing"}}));
    auto start = std::make_unique<HeldAnswer>(fake, kStart, startedAs("job-unterwegs"));
    const auto t = failed(QStringLiteral("Kundentermin"));
    open(t);
    click("retryButton");
    ASSERT_TRUE(startArrived(*start));
    EXPECT_TRUE(t->cloudStartUnanswered()) << "the meeting knows that a start is on its way";

    QAbstractButton* cancel = shownButton(QStringLiteral("cancelJobButton"));
    ASSERT_TRUE(cancel);
    EXPECT_TRUE(cancel->toolTip().contains(QStringLiteral("läuft dort weiter und wird berechnet"))) << cancel->toolTip().toStdString();
    // What "Erneut versuchen" does after: fetch a job the server named, ask
    // before a new one where no answer came; never a promise to fetch what
    // nobody named.
    EXPECT_TRUE(cancel->toolTip().contains(QStringLiteral("„Erneut versuchen“ holt dann sein Ergebnis")));
    EXPECT_TRUE(cancel->toolTip().contains(QStringLiteral("Kam auf den Start nie eine Antwort, fragt „Erneut versuchen“")));
    click("cancelJobButton");
    EXPECT_EQ(t->statusRaw(), QStringLiteral("failed"));
    EXPECT_EQ(t->errorMessage(), kCancelled);
    // Any bound of ours shorter than the request's own life drops a job the
    // backend makes and charges.
    for (qint64 waited = 0; waited < CloudAPIService::timeoutMs; waited += 1000) {
        clock.advance(1000);
        QApplication::processEvents();
    }
    EXPECT_TRUE(t->cloudStartUnanswered());

    start->release();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return t->cloudJobId().has_value(); }, 5000)) << "the answer was dropped";
    EXPECT_EQ(t->cloudJobId(), QStringLiteral("job-unterwegs"));
    EXPECT_FALSE(t->cloudStartUnanswered());
    EXPECT_EQ(t->errorMessage(), kCancelled) << "the cancel stands";
    EXPECT_EQ(fake.requestCount(kStatus), 0) << "nobody waits for the job any more";

    start.reset();
    fake.clearScript(kStatus);
    // Fetching the kept job uploads and starts nothing: a balance below the
    // minimum for a new job does not stand in its way.
    fake.setBalanceCents(10);
    click("retryButton");
    ASSERT_TRUE(runToEnd(t)) << t->statusRaw().toStdString();
    EXPECT_FALSE(appState->showInsufficientBalanceAlert()) << "the top-up window opened instead";
    EXPECT_EQ(fake.requestCount(kUploadURL), 1);
    EXPECT_EQ(fake.requestCount(kStart), 1);
    for (const FakeBackend::Request& q : fake.requests(kStatus))
        EXPECT_EQ(q.queryItem(QStringLiteral("job_id")), QStringLiteral("job-unterwegs"));
    EXPECT_EQ(fake.requestCount(kResult), 1);
}

// A start whose answer never comes: the meeting says so, and "Erneut
// versuchen" asks before it pays for a second job. Return keeps the money;
// "Neu transkribieren" starts the second job.
TEST_F(PaidStartTest, AStartNeverAnsweredIsAskedAboutBeforeASecondJob)
{
    auto start = std::make_unique<HeldAnswer>(fake, kStart, startedAs("job-zweiter"));
    const auto t = failed(QStringLiteral("Kundentermin"));
    open(t);
    click("retryButton");
    ASSERT_TRUE(startArrived(*start));
    click("cancelJobButton");
    // The request ends without an answer: the connection is lost.
    start->release(true);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !appState->pipeline().transcriptions().isDraining(); }, 5000))
        << "the wait for the answer has no end";
    EXPECT_FALSE(t->cloudJobId());
    EXPECT_TRUE(t->cloudStartUnanswered());

    const QString question = *MeetingActionGate::now(MeetingAction::transcribe, *t).question;
    EXPECT_TRUE(question.contains(QStringLiteral("zusätzlich berechnet"))) << question.toStdString();
    click("retryButton");
    QMessageBox* asked = box("keptJobQuestion");
    ASSERT_TRUE(asked) << "the retry starts a second job unasked";
    EXPECT_EQ(asked->text(), question);
    ASSERT_TRUE(asked->defaultButton());
    EXPECT_EQ(asked->defaultButton()->text(), QStringLiteral("Abbrechen"));
    for (QAbstractButton* b : asked->buttons())
        EXPECT_NE(b->text(), QStringLiteral("Fortsetzen")) << "there is no job to continue";
    QTest::keyClick(asked, Qt::Key_Return);
    TestEnvironment::waitUntil([] { return false; }, 300);
    EXPECT_EQ(fake.requestCount(kUploadURL), 1) << "Return started a second job";
    // The transcript tab's "Jetzt transkribieren" asks the same.
    click("transcribeNowButton");
    QMessageBox* tabAsks = box("keptJobQuestion");
    ASSERT_TRUE(tabAsks) << "the transcript tab's entry is refused instead of asking";
    EXPECT_EQ(tabAsks->text(), question);
    QTest::keyClick(tabAsks, Qt::Key_Return);
    TestEnvironment::waitUntil([] { return false; }, 300);
    EXPECT_EQ(fake.requestCount(kUploadURL), 1);
    renderQuestion(QStringLiteral("retry-start-unanswered-question"), t);

    start.reset();
    click("retryButton");
    asked = box("keptJobQuestion");
    ASSERT_TRUE(asked);
    answer(asked, QStringLiteral("Neu transkribieren"));
    ASSERT_TRUE(runToEnd(t)) << t->statusRaw().toStdString();
    EXPECT_EQ(fake.requestCount(kUploadURL), 2);
    EXPECT_EQ(fake.requestCount(kStart), 2);
    EXPECT_FALSE(t->cloudStartUnanswered());
}

// "Beenden" while a start is on its way waits for its answer, within the
// quit's bound, and says so in the window while it waits; the work beside
// the user is stopped at once, not after the wait. Answered, the meeting
// keeps the job; unanswered, the quit ends after the bound and the meeting
// says that a start went unanswered.
TEST_F(PaidStartTest, AQuitWaitsForTheStartsAnswerWithinItsBound)
{
    struct Case {
        const char* what;
        bool answered;
    };
    for (const Case c : {Case {"answered", true}, Case {"never answered", false}}) {
        SCOPED_TRACE(c.what);
        fake.clearLog();
        HeldAnswer start(fake, kStart, startedAs("job-beim-beenden"));
        const auto t = failed(QString::fromLatin1(c.what));
        open(t);
        click("retryButton");
        ASSERT_TRUE(startArrived(start));

        AppDelegate delegate;
        delegate.setAppState(appState.get());
        QList<int> exits;
        delegate.terminate = [&](int code) { exits << code; };
        delegate.exportDatabaseDump = nullptr;
        int stops = 0;
        delegate.stopWorkAtQuit = [&] { ++stops; };
        delegate.requestQuit();
        QApplication::processEvents();
        EXPECT_TRUE(exits.isEmpty()) << "the quit dropped the start on its way";
        EXPECT_EQ(stops, 1) << "the work beside the user waits for the wait";
        ASSERT_TRUE(appState->flashToastMessage());
        EXPECT_TRUE(appState->flashToastMessage()->contains(QStringLiteral("wartet kurz auf die Antwort des Servers")))
            << appState->flashToastMessage()->toStdString();
        if (c.answered) {
            start.release();
            ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !exits.isEmpty(); }, 5000));
            EXPECT_EQ(t->cloudJobId(), QStringLiteral("job-beim-beenden"));
            EXPECT_FALSE(t->cloudStartUnanswered());
        } else {
            clock.advance(AppDelegate::startAnswerQuitWaitMs - 1);
            EXPECT_TRUE(exits.isEmpty());
            clock.advance(1);
            EXPECT_EQ(exits, QList<int> {0}) << "the quit takes longer than its bound";
            EXPECT_EQ(stops, 1);
            EXPECT_FALSE(t->cloudJobId());
            EXPECT_TRUE(t->cloudStartUnanswered());
            EXPECT_TRUE(MeetingActionGate::now(MeetingAction::transcribe, *t).question.has_value());
        }
        EXPECT_EQ(fake.requestCount(kStart), 1);
        // Let the job end before the next meeting's run.
        start.release();
        appState->cancelTranscription(t);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            clock.advance(1000);
            return !appState->pipeline().transcriptions().isDraining();
        }, 5000));
        view.reset();
    }
}

// The start's answer comes after the meeting moved on while it was held:
// its audio trimmed to one second, its language changed and a new run asked
// for, a new run asked for as an open workshop. The late job is kept as what
// it is; nothing continues it unasked: "Erneut versuchen" asks, and a new
// run the user asked for uploads anew with the settings of now. The late
// job is never polled, its transcript never stored.
TEST_F(PaidStartTest, ALateStartAnswerIsNotContinuedForAMeetingThatMovedOn)
{
    struct Case {
        const char* what;
        // While the start's answer is held.
        std::function<void(const std::shared_ptr<Transcription>&)> moveOn;
        // The user asked for a new run, which starts once the answer is in.
        bool newRun;
    };
    const Case cases[] = {
        {"trimmed to one second",
            [](const std::shared_ptr<Transcription>& t) {
                const QString path = t->audioURL()->toLocalFile();
                const std::optional<QString> staged = MeetingAudio::scratch(QFileInfo(path).absolutePath(), QFileInfo(path).fileName());
                ASSERT_TRUE(staged);
                AudioTestUtil::makeAudio(*staged, QStringLiteral("sine=frequency=440:duration=1"));
                ASSERT_EQ(MeetingAudio::replace(*t, *staged, 1.02), std::nullopt);
            },
            false},
        {"English, then a new run",
            [this](const std::shared_ptr<Transcription>& t) {
                t->setLanguage(QStringLiteral("en"));
                ASSERT_TRUE(DatabaseService::shared().save());
                click("retryButton");
                QMessageBox* asked = box("keptJobQuestion");
                ASSERT_TRUE(asked);
                answer(asked, QStringLiteral("Neu transkribieren"));
            },
            true},
        {"an open workshop",
            [this](const std::shared_ptr<Transcription>&) {
                click("workshopButton");
                QMessageBox* asked = box("armWorkshopDialog");
                ASSERT_TRUE(asked);
                answer(asked, QStringLiteral("Offener Workshop"));
            },
            true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.clearLog();
        auto start = std::make_unique<HeldAnswer>(fake, kStart, startedAs("job-spaet"));
        const auto t = failed(QString::fromLatin1(c.what));
        // A file of its own: a trim refuses audio that another meeting names.
        t->setAudioURL(QUrl::fromLocalFile(AudioTestUtil::makeAudio(
            AudioTestUtil::home(QStringLiteral("Aufnahmen/%1.m4a").arg(QString::fromLatin1(c.what))), QStringLiteral("sine=frequency=440:duration=2"))));
        ASSERT_TRUE(DatabaseService::shared().save());
        open(t);
        click("retryButton");
        ASSERT_TRUE(startArrived(*start));
        click("cancelJobButton");
        c.moveOn(t);
        if (HasFatalFailure())
            return;
        start->release();
        start.reset();
        const auto lateJobPolled = [&] {
            for (const FakeBackend::Request& q : fake.requests(kStatus) + fake.requests(kResult))
                if (q.queryItem(QStringLiteral("job_id")) == QStringLiteral("job-spaet"))
                    return true;
            return false;
        };
        if (c.newRun) {
            ASSERT_TRUE(runToEnd(t)) << t->statusRaw().toStdString();
            ASSERT_EQ(fake.requestCount(kStart), 2) << "the new run continued the late job";
            EXPECT_EQ(fake.requestCount(kUploadURL), 2);
            EXPECT_EQ(fake.requests(kStart).last().json().value(QStringLiteral("language")).toString(), t->language());
        } else {
            ASSERT_TRUE(TestEnvironment::waitUntil([&] {
                clock.advance(1000);
                return !appState->pipeline().transcriptions().isDraining();
            }, 5000));
            EXPECT_EQ(t->cloudJobId(), QStringLiteral("job-spaet")) << "the late answer was dropped";
            click("retryButton");
            QMessageBox* asked = box("keptJobQuestion");
            ASSERT_TRUE(asked) << "the late job is continued unasked";
            QTest::keyClick(asked, Qt::Key_Return);
            TestEnvironment::waitUntil([&] {
                clock.advance(1000);
                return false;
            }, 300);
            EXPECT_EQ(fake.requestCount(kStart), 1);
            EXPECT_FALSE(t->rawTranscriptText()) << "a transcript of the audio before the trim";
            EXPECT_NEAR(t->duration(), 1.02, 0.001);
        }
        EXPECT_FALSE(lateJobPolled()) << "the late job was continued for a meeting that moved on";
        view.reset();
    }
}

// A meeting stored by the version before files were noted (no note of its
// file, a kept job without its set-up) whose file is replaced while its job
// is away: the start's answer comes late, or the kept job is continued and
// cancelled while it runs. "Erneut versuchen" then continues nothing for the
// other file: it says why, and the next one asks.
TEST_F(PaidStartTest, AJobOfAFileReplacedSinceIsNotContinuedUnasked)
{
    struct Case {
        const char* what;
        bool keptFromBefore; // else: a start answered late
        bool inPlace;        // else: moved away and another put there
    };
    const Case cases[] = {
        {"a start answered late, the file moved away", false, false},
        {"a kept job from before, the file written over in place", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.clearLog();
        const auto t = failed(QString::fromLatin1(c.what));
        const QString path = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Aufnahmen/%1.wav").arg(QString::fromLatin1(c.what))),
            QStringLiteral("sine=frequency=440:duration=2"));
        t->setAudioURL(QUrl::fromLocalFile(path));
        if (c.keptFromBefore)
            t->setCloudJobId(QStringLiteral("job-alt"));
        ASSERT_TRUE(DatabaseService::shared().save());
        ASSERT_FALSE(t->audioIdentity());
        const QString job = QString::fromLatin1(c.keptFromBefore ? "job-alt" : "job-spaet");
        open(t);

        std::unique_ptr<HeldAnswer> start;
        if (c.keptFromBefore) {
            fake.setReply(kStatus, FakeBackend::Reply::json({{"status", "processing"}}));
            click("retryButton");
            ASSERT_TRUE(statusPolled());
            click("cancelJobButton");
            fake.clearScript(kStatus);
        } else {
            start = std::make_unique<HeldAnswer>(fake, kStart, startedAs("job-spaet"));
            click("retryButton");
            ASSERT_TRUE(startArrived(*start));
            click("cancelJobButton");
        }
        // Of the same size and length, only its sound differs; its time put back.
        const QDateTime written = QFileInfo(path).lastModified();
        if (!c.inPlace)
            ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".archiv")));
        AudioTestUtil::makeAudio(path, QStringLiteral("sine=frequency=880:duration=2"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(written, QFileDevice::FileModificationTime));
        file.close();
        if (start) {
            start->release();
            ASSERT_TRUE(TestEnvironment::waitUntil([&] { return t->cloudJobId() == job; }, 5000)) << "the late answer was dropped";
            start.reset();
        }
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            clock.advance(1000);
            return !appState->pipeline().transcriptions().isDraining() && !appState->isQueuedOrActive(t);
        }, 5000));
        fake.clearLog();

        click("retryButton");
        const auto continued = [&] { return fake.requestCount(kStatus) + fake.requestCount(kResult) > 0; };
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            clock.advance(1000);
            return continued() || (t->errorMessage() != kCancelled && t->statusRaw() == QStringLiteral("failed") && !appState->isQueuedOrActive(t));
        }, 10000));
        EXPECT_FALSE(continued()) << "the job of the file before was continued";
        EXPECT_EQ(fake.requestCount(kUploadURL), 0);
        EXPECT_TRUE(t->errorMessage().value_or(QString()).contains(QStringLiteral("ersetzt oder überschrieben")))
            << t->errorMessage().value_or(QString()).toStdString();
        EXPECT_EQ(t->cloudJobId(), job) << "the job is kept as what it is";
        if (!c.keptFromBefore)
            renderQuestion(QStringLiteral("retry-kept-job-file-replaced-question"), t);

        click("retryButton");
        QMessageBox* asked = box("keptJobQuestion");
        ASSERT_TRUE(asked) << "nothing asks about the job of the file before";
        EXPECT_TRUE(asked->text().contains(QStringLiteral("„Fortsetzen“ holt ihr Ergebnis"))) << asked->text().toStdString();
        EXPECT_TRUE(asked->text().contains(QStringLiteral("ersetzt oder überschrieben")));
        QTest::keyClick(asked, Qt::Key_Return);
        EXPECT_EQ(fake.requestCount(kStatus) + fake.requestCount(kResult) + fake.requestCount(kUploadURL), 0) << "Return went on";
        view.reset();
    }
}

// "Lied", stored from a file of six seconds; then another recording of two
// seconds comes to stand at its name (the file moved away and another put
// there, or written over in place). "Jetzt transkribieren" uploads nothing
// and says why; "Erneut versuchen" asks, Return keeps the money, and "Neu
// transkribieren" uploads the file as it is now, which is then the meeting's.
TEST_F(PaidStartTest, AnotherFileAtTheMeetingsNameIsUploadedOnlyWhenTheUserSaysSo)
{
    struct Case {
        const char* what;
        bool inPlace;
        const char* other;
        double otherSeconds;
    };
    const Case cases[] = {
        {"moved away, another put there", false, "sine=frequency=880:duration=2", 2},
        {"written over in place", true, "sine=frequency=880:duration=2", 2},
        // Its size and inode stay; its time is put back as it was.
        {"written over in place by one of the same size", true, "sine=frequency=880:duration=6", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.clearLog();
        const QString song = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Musik/%1/Lied.mp3").arg(QString::fromLatin1(c.what))),
            QStringLiteral("sine=frequency=440:duration=6"));
        appState->pipeline().storeWithoutTranscription(song, QStringLiteral("Lied"), QStringLiteral("de"), std::nullopt);
        std::shared_ptr<Transcription> t;
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            for (const auto& m : DatabaseService::shared().modelContext().fetch<Transcription>())
                if (m->audioURL() == QUrl::fromLocalFile(song))
                    t = m;
            return t && t->duration() > 0;
        }, 10000));
        if (!c.inPlace)
            ASSERT_TRUE(QFile::rename(song, AudioTestUtil::home(QStringLiteral("Archiv %1.mp3").arg(QString::fromLatin1(c.what)))));
        const qint64 sizeBefore = QFileInfo(song).size();
        const QDateTime timeBefore = QFileInfo(song).lastModified();
        AudioTestUtil::makeAudio(song, QString::fromLatin1(c.other));
        if (QByteArray(c.other).endsWith("duration=6")) {
            ASSERT_EQ(QFileInfo(song).size(), sizeBefore) << "the case needs a file of the same size";
            QFile written(song);
            ASSERT_TRUE(written.open(QIODevice::ReadWrite) && written.setFileTime(timeBefore, QFileDevice::FileModificationTime));
        }

        open(t);
        // The header shows the length of the file the player plays.
        QLabel* length = view->findChild<QLabel*>(QStringLiteral("detailDuration"));
        ASSERT_TRUE(length);
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return length->text() == DurationFormatter::hms(c.otherSeconds); }, 10000))
            << length->text().toStdString();
        click("transcribeNowButton");
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            clock.advance(1000);
            return t->statusRaw() == QStringLiteral("failed") && !appState->pipeline().transcriptions().isDraining();
        }, 20000)) << t->statusRaw().toStdString();
        EXPECT_EQ(fake.requestCount(kUploadURL), 0) << "the other recording was uploaded";
        EXPECT_EQ(fake.requestCount(kStart), 0);
        EXPECT_TRUE(t->errorMessage().value_or(QString()).contains(QStringLiteral("ersetzt oder überschrieben")))
            << t->errorMessage().value_or(QString()).toStdString();
        EXPECT_NEAR(t->duration(), 6, 0.2) << "the meeting's own length stays";

        click("retryButton");
        QMessageBox* asked = box("keptJobQuestion");
        ASSERT_TRUE(asked) << "the other recording goes up unasked";
        EXPECT_TRUE(asked->text().contains(QStringLiteral("ersetzt oder überschrieben"))) << asked->text().toStdString();
        QTest::keyClick(asked, Qt::Key_Return);
        TestEnvironment::waitUntil([&] {
            clock.advance(1000);
            return false;
        }, 300);
        EXPECT_EQ(fake.requestCount(kUploadURL), 0) << "Return uploaded it";
        if (!c.inPlace)
            renderQuestion(QStringLiteral("retry-audio-replaced-question"), t);

        click("retryButton");
        asked = box("keptJobQuestion");
        ASSERT_TRUE(asked);
        answer(asked, QStringLiteral("Neu transkribieren"));
        ASSERT_TRUE(runToEnd(t)) << t->statusRaw().toStdString();
        EXPECT_EQ(fake.requestCount(kUploadURL), 1);
        EXPECT_EQ(fake.requestCount(kStart), 1);
        EXPECT_FALSE(t->audioDiffers());
        view.reset();
    }
}

// A kept job started with other settings than the meeting's now (its
// language, its speaker count, its workshop flags): "Erneut versuchen" asks
// as the workshop entry does. "Fortsetzen" fetches the kept job's result;
// "Neu transkribieren" starts a new job with the settings of now.
TEST_F(PaidStartTest, AKeptJobOfOtherSettingsIsContinuedOnlyWhenTheUserSaysSo)
{
    struct Case {
        const char* change;
        std::function<void(Transcription&)> apply; // nothing: through the header's language pill
        const char* answer;
        const char* sentLanguage;
        int sentSpeakers; // 0: none sent
    };
    const Case cases[] = {
        {"language English", nullptr, "Fortsetzen", nullptr, 0},
        {"three speakers", [](Transcription& t) { t.setSpeakersExpected(3); }, "Neu transkribieren", "de", 3},
        {"keynote", [](Transcription& t) { t.setIsWorkshopMode(true); }, "Neu transkribieren", "de", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // A run of the meeting as it stands, cancelled once its job runs.
        fake.clearLog();
        fake.setReply(kStatus, FakeBackend::Reply::json({{"status", "processing"}}));
        const auto t = failed(QString::fromLatin1(c.change));
        open(t);
        click("retryButton");
        ASSERT_TRUE(statusPolled());
        const std::optional<QString> kept = t->cloudJobId();
        ASSERT_TRUE(kept);
        click("cancelJobButton");
        ASSERT_EQ(t->cloudJobId(), kept);
        fake.clearScript(kStatus);
        fake.clearLog();

        if (c.apply) {
            c.apply(*t);
            ASSERT_TRUE(DatabaseService::shared().save());
        } else {
            ASSERT_NO_FATAL_FAILURE(switchToEnglish());
            ASSERT_EQ(t->language(), QStringLiteral("en"));
        }
        if (!c.apply)
            renderQuestion(QStringLiteral("retry-kept-job-question"), t);
        click("retryButton");
        QMessageBox* asked = box("keptJobQuestion");
        ASSERT_TRUE(asked) << "the kept job is continued unasked";
        EXPECT_TRUE(asked->text().contains(QStringLiteral("zusätzlich berechnet"))) << asked->text().toStdString();
        EXPECT_TRUE(asked->text().contains(QStringLiteral("„Fortsetzen“ holt ihr Ergebnis")));
        EXPECT_EQ(asked->defaultButton()->text(), QStringLiteral("Abbrechen"));
        answer(asked, QString::fromLatin1(c.answer));
        ASSERT_TRUE(runToEnd(t)) << t->statusRaw().toStdString();
        if (!c.sentLanguage) {
            EXPECT_EQ(fake.requestCount(kUploadURL), 0);
            EXPECT_EQ(fake.requestCount(kStart), 0);
            ASSERT_GT(fake.requestCount(kStatus), 0);
            EXPECT_EQ(fake.requests(kStatus).first().queryItem(QStringLiteral("job_id")), *kept);
        } else {
            ASSERT_EQ(fake.requestCount(kStart), 1);
            const QJsonObject body = fake.requests(kStart).first().json();
            EXPECT_EQ(body.value(QStringLiteral("language")).toString(), QString::fromLatin1(c.sentLanguage));
            EXPECT_EQ(body.value(QStringLiteral("speakers_expected")).toInt(), c.sentSpeakers);
        }
        view.reset();
    }
}

// A re-transcription cancelled while its job runs, then asked for again
// with three speakers from the header's speaker menu: the box says that the
// kept job runs with the count before and that a new one is charged;
// "Neu transkribieren" starts the new one with three speakers.
TEST_F(PaidStartTest, AReTranscriptionWithAnotherCountAsksBeforeItsNewJob)
{
    fake.setReply(kStatus, FakeBackend::Reply::json({{"status", "processing"}}));
    const auto t = failed(QStringLiteral("Kundentermin"));
    t->setUtterances({Utterance(QStringLiteral("A"), QStringLiteral("Guten Morgen."), 0, 1),
        Utterance(QStringLiteral("B"), QStringLiteral("Hallo zusammen."), 1, 2)});
    t->setTranscriptText(t->generateFormattedTranscript());
    t->setStatus(TranscriptionStatus::complete);
    ASSERT_TRUE(DatabaseService::shared().save());
    open(t);
    // "Neu transkribieren" of the finished meeting, cancelled once its job runs.
    appState->retryTranscription(t);
    ASSERT_TRUE(statusPolled());
    click("cancelJobButton");
    const std::optional<QString> kept = t->cloudJobId();
    ASSERT_TRUE(kept);
    fake.clearScript(kStatus);
    fake.clearLog();

    // Three speakers from the header's speaker menu: its count, one up from two, and its button.
    const auto askWithThree = [](TranscriptionDetailView& screen) -> QMessageBox* {
        auto* pill = screen.findChild<QAbstractButton*>(QStringLiteral("speakerPill"));
        if (!pill)
            return nullptr;
        pill->click();
        QWidget* menu = nullptr;
        TestEnvironment::waitUntil([&] { return (menu = screen.findChild<QWidget*>(QStringLiteral("speakerMenu"))) && menu->isVisible(); }, 3000);
        auto* plus = menu ? menu->findChild<QAbstractButton*>(QStringLiteral("speakerCountPlus")) : nullptr;
        auto* again = menu ? menu->findChild<QAbstractButton*>(QStringLiteral("reTranscribeWithCountButton")) : nullptr;
        if (!plus || !again)
            return nullptr;
        plus->click();
        again->click();
        QMessageBox* b = nullptr;
        TestEnvironment::waitUntil([&] { return (b = screen.findChild<QMessageBox*>(QStringLiteral("reTranscribeConfirm"))) && b->isVisible(); }, 3000);
        return b;
    };
    {
        // Each picture's count goes one up; the meeting's own is set back after.
        std::vector<std::unique_ptr<TranscriptionDetailView>> screens;
        ScreenShots::render(QStringLiteral("retranscribe-kept-job-question"), [&]() -> QWidget* {
            screens.push_back(std::make_unique<TranscriptionDetailView>(t, *appState));
            screens.back()->resize(960, 680);
            screens.back()->show();
            return askWithThree(*screens.back());
        }, QSize(460, 240));
        t->setSpeakersExpected(std::nullopt);
        ASSERT_TRUE(DatabaseService::shared().save());
    }
    QMessageBox* asked = askWithThree(*view);
    ASSERT_TRUE(asked);
    EXPECT_TRUE(asked->text().contains(QStringLiteral("zusätzlich berechnet"))) << asked->text().toStdString();
    // The box asks with the words of its buttons.
    for (QAbstractButton* b : asked->buttons())
        EXPECT_NE(b->text(), QStringLiteral("Fortfahren"));
    EXPECT_FALSE(asked->text().contains(QStringLiteral("Fortfahren?"))) << "asks for a button it does not have";
    ASSERT_TRUE(asked->defaultButton()) << "Return starts the new job";
    EXPECT_EQ(asked->defaultButton()->text(), QStringLiteral("Abbrechen"));
    answer(asked, QStringLiteral("Neu transkribieren"));
    ASSERT_TRUE(runToEnd(t)) << t->statusRaw().toStdString();
    ASSERT_EQ(fake.requestCount(kStart), 1) << "the kept job of two speakers answered instead";
    EXPECT_EQ(fake.requests(kStart).first().json().value(QStringLiteral("speakers_expected")).toInt(), 3);
}

// "Löschen" of a meeting whose paid job may still run (kept, running, or a
// start never answered) says in its question that the job runs on and is
// charged, and that its result goes with the meeting; of one without, not.
TEST_F(PaidStartTest, DeletingAMeetingWithAPaidJobSaysSoInItsQuestion)
{
    const QString note = QStringLiteral("Seine Transkription läuft beim Server vielleicht noch und wird berechnet; ihr Ergebnis geht "
                                        "mit dem Meeting verloren.");
    struct Case {
        const char* what;
        std::function<void(Transcription&)> apply;
        bool says;
    };
    const Case cases[] = {
        {"kept job", [](Transcription& t) { t.setCloudJobId(QStringLiteral("job-laeuft")); }, true},
        {"start never answered", [](Transcription& t) { t.setCloudStartUnanswered(true); }, true},
        {"job running", [](Transcription& t) { t.setStatus(TranscriptionStatus::transcribing); }, true},
        {"nothing paid runs", [](Transcription&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto t = failed(QString::fromLatin1(c.what));
        c.apply(*t);
        ASSERT_TRUE(DatabaseService::shared().save());
        open(t);
        BriselDeleteConfirmation* confirmation = askToDelete(*view);
        ASSERT_TRUE(confirmation && confirmation->request());
        EXPECT_EQ(confirmation->request()->message.contains(note), c.says) << confirmation->request()->message.toStdString();
        if (QString::fromLatin1(c.what) == QStringLiteral("kept job")) {
            std::vector<std::unique_ptr<TranscriptionDetailView>> screens;
            ScreenShots::render(QStringLiteral("delete-meeting-paid-job"), [&]() -> QWidget* {
                screens.push_back(std::make_unique<TranscriptionDetailView>(t, *appState));
                screens.back()->resize(960, 680);
                screens.back()->show();
                BriselDeleteConfirmation* asked = askToDelete(*screens.back());
                return asked ? asked->messageBox() : nullptr;
            }, QSize(440, 200));
        }
        view.reset();
    }
}

// The summary of the meeting's transcript is asked for, and its answer is
// held; meanwhile "Neu transkribieren" brings another transcript. The late
// summary speaks of words the meeting no longer holds: it never becomes the
// summary of the new transcript, and the new one may still get its own.
TEST_F(PaidStartTest, ASummaryAnswerOfTheTranscriptBeforeIsNotWrittenOverTheNewOne)
{
    const auto t = failed(QStringLiteral("Quartalsplanung"));
    t->setUtterances({Utterance(QStringLiteral("A"), QStringLiteral("Wir planen das dritte Quartal."), 0, 1),
        Utterance(QStringLiteral("B"), QStringLiteral("Das Budget steht noch nicht."), 1, 2)});
    t->setTranscriptText(t->generateFormattedTranscript());
    t->setRawTranscriptText(QStringLiteral("Wir planen das dritte Quartal. Das Budget steht noch nicht."));
    t->setStatus(TranscriptionStatus::complete);
    ASSERT_TRUE(DatabaseService::shared().save());
    const auto answerWith = [](const char* text) {
        const QString result = QString::fromUtf8(QJsonDocument(QJsonObject {{"summary", QString::fromUtf8(text)}, {"hashtags", QJsonArray {}}})
                                                     .toJson(QJsonDocument::Compact));
        return FakeBackend::Reply::json({{"result", result}, {"review_items", QJsonArray {}}, {"cost_cents", 2}, {"new_balance_cents", 4998}});
    };
    const QString before = QStringLiteral("Das Budget des dritten Quartals ist offen.");
    auto summary = std::make_unique<HeldAnswer>(fake, QStringLiteral("/api/analyze"), answerWith("Das Budget des dritten Quartals ist offen."));
    AIAnalysisView tab(t, *appState);
    ASSERT_TRUE(UiTest::showActive(tab, {640, 520}));
    tab.findChild<AIAnalysisViewModel*>()->generateSummary();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return summary->asked() == 1; }));

    appState->retryTranscription(t);
    ASSERT_TRUE(runToEnd(t)) << t->statusRaw().toStdString();
    ASSERT_EQ(t->rawTranscriptText(), QStringLiteral("Guten Morgen zusammen. Hallo Anna."));
    summary->release();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !MeetingSummaryService::laufendeJobs().contains(t->id()); }));
    TestEnvironment::waitUntil([] { return false; }, 200);
    EXPECT_NE(t->summary().value_or(QString()), before) << "the summary of the transcript before was written over the new one";
    EXPECT_NE(t->statusRaw(), QStringLiteral("analyzing"));
    summary.reset();

    // The new transcript's own summary is asked for and kept.
    fake.setReply(QStringLiteral("/api/analyze"), answerWith("Anna wird begrüßt."));
    tab.findChild<AIAnalysisViewModel*>()->generateSummary();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return t->summary().has_value() && !MeetingSummaryService::laufendeJobs().contains(t->id()); }));
    EXPECT_EQ(t->summary(), QStringLiteral("Anna wird begrüßt."));
}

// The meeting's language is switched to English in the header while its
// German job runs. The German transcript that comes is not the meeting's
// by itself: the job is kept with the settings it was asked with, the
// meeting says why, and "Erneut versuchen" asks; "Fortsetzen" fetches that
// job's result, uploading and starting nothing.
TEST_F(PaidStartTest, AResultOfSettingsChangedWhileItsJobRanIsKeptUntilTheUserSays)
{
    fake.setReply(kStatus, FakeBackend::Reply::json({{"status", "processing"}}));
    const auto t = failed(QStringLiteral("Kundentermin"));
    open(t);
    click("retryButton");
    ASSERT_TRUE(statusPolled());
    const std::optional<QString> job = t->cloudJobId();
    ASSERT_TRUE(job);
    ASSERT_NO_FATAL_FAILURE(switchToEnglish());
    ASSERT_EQ(t->language(), QStringLiteral("en"));
    fake.clearScript(kStatus);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        clock.advance(5000);
        return fake.requestCount(kResult) > 0 && !appState->isQueuedOrActive(t);
    }, 20000));
    EXPECT_FALSE(t->rawTranscriptText()) << "the German transcript became the English meeting's";
    EXPECT_EQ(t->cloudJobId(), job) << "the job was let go";
    EXPECT_EQ(t->statusRaw(), QStringLiteral("failed"));

    fake.clearLog();
    click("retryButton");
    QMessageBox* asked = box("keptJobQuestion");
    ASSERT_TRUE(asked) << "the job of the settings before is taken unasked";
    answer(asked, QStringLiteral("Fortsetzen"));
    ASSERT_TRUE(runToEnd(t)) << t->statusRaw().toStdString();
    EXPECT_EQ(t->rawTranscriptText(), QStringLiteral("Guten Morgen zusammen. Hallo Anna."));
    EXPECT_EQ(fake.requestCount(kUploadURL) + fake.requestCount(kStart), 0);
    EXPECT_FALSE(t->cloudJobId());
}

// The summary is asked for from the analysis tab and answered; the profile
// review that follows is held while the meeting changes. Its proposals were
// made of the transcript, the people and the speakers of then: offered only
// while those are what the meeting holds (a new title changes none of them),
// never for a meeting that moved on, and nothing is asked again on its own.
TEST_F(PaidStartTest, AProfileReviewIsOfferedOnlyForTheMeetingItWasAskedFor)
{
    UserDefaults::standard().setBool(SettingsKeys::postMeetingReviewSheetEnabled, true);
    const People p = people();
    fake.setReply(QStringLiteral("/api/analyze"), FakeBackend::Reply::json({{"result", "{\"summary\":\"Das Quartal wird geplant.\"}"},
        {"review_items", QJsonArray {}}, {"cost_cents", 2}, {"new_balance_cents", 4998}}));
    const FakeBackend::Reply proposals = FakeBackend::Reply::json({{"profile_diffs", QJsonArray {QJsonObject {
        {"participant_id", p.anna->id().toString(QUuid::WithoutBraces)},
        {"diff_lines", QJsonArray {QJsonObject {{"kind", "add"}, {"content", "- plant das dritte Quartal"}}}}}}},
        {"cost_cents", 1}, {"new_balance_cents", 4997}});
    struct Case {
        const char* what;
        std::function<void(const std::shared_ptr<Transcription>&)> change;
        bool offered;
        // The meeting's speakers are mapped to Anna and Bernd when it is asked.
        bool mapped = true;
    };
    const Case cases[] = {
        {"nothing changed", [](const std::shared_ptr<Transcription>&) {}, true},
        // The window maps each label to nobody as it opens: no one is named.
        {"the speaker window opened and closed on unmapped speakers", [this](const std::shared_ptr<Transcription>& t) {
            SpeakerAssignmentViewModel speakers(*appState, t);
            speakers.open();
            ASSERT_EQ(t->speakerMappings().size(), 2);
            speakers.requestClose();
        }, true, false},
        {"renamed", [](const std::shared_ptr<Transcription>& t) {
            t->setTitle(QStringLiteral("Quartalsplanung mit Anna"));
            ASSERT_TRUE(DatabaseService::shared().save());
        }, true},
        {"transcribed anew", [this](const std::shared_ptr<Transcription>& t) {
            appState->retryTranscription(t);
            ASSERT_TRUE(runToEnd(t)) << t->statusRaw().toStdString();
            ASSERT_EQ(t->rawTranscriptText(), QStringLiteral("Guten Morgen zusammen. Hallo Anna."));
        }, false},
        {"speakers swapped in the speaker window", [this](const std::shared_ptr<Transcription>& t) { confirmSpeakers(t, true); }, false},
        {"a person added", [&](const std::shared_ptr<Transcription>& t) { addClara(t, p); }, false},
        {"deleted", [this](const std::shared_ptr<Transcription>& t) {
            ASSERT_TRUE(appState->deleteMeetings(DatabaseService::shared().modelContext(), {t}));
        }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto t = planning(p, TranscriptionStatus::complete, c.mapped);
        ASSERT_TRUE(t);
        appState->setReviewSheetContext(nullptr);
        fake.clearLog();
        auto review = std::make_unique<HeldAnswer>(fake, QStringLiteral("/api/review"), proposals);
        {
            AIAnalysisView tab(t, *appState);
            ASSERT_TRUE(UiTest::showActive(tab, {640, 520}));
            tab.findChild<AIAnalysisViewModel*>()->generateSummary();
            ASSERT_TRUE(TestEnvironment::waitUntil([&] { return review->asked() == 1; }));
        }
        ASSERT_EQ(t->summary(), QStringLiteral("Das Quartal wird geplant."));
        c.change(t);
        review->release();
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !MeetingSummaryService::laufendeJobs().contains(t->id()); }));
        EXPECT_EQ(appState->reviewSheetContext() != nullptr, c.offered);
        if (c.offered && appState->reviewSheetContext()) {
            EXPECT_EQ(appState->reviewSheetContext()->transcriptionID, t->id());
            EXPECT_EQ(appState->reviewSheetContext()->meetingTitle, t->title());
        }
        EXPECT_EQ(fake.requestCount(QStringLiteral("/api/review")), 1);
        EXPECT_EQ(fake.requestCount(QStringLiteral("/api/analyze")), 1) << "something paid was asked again";
        review.reset();
    }
}

// A prompt is run from the analysis tab of the main window, and its answer is
// held while the user goes on. The result is the one of the meeting and the
// transcript it was asked about: stored for that meeting while another of the
// same title and words is shown (and listed there only), not stored over a
// transcript that came anew (the tab says why), gone with a deleted meeting.
// One paid call each, and none asked again.
TEST_F(PaidStartTest, APromptsResultIsStoredOnlyForTheTranscriptItWasAskedAbout)
{
    ModelContext& ctx = DatabaseService::shared().modelContext();
    const auto risks = CustomPrompt::create(QStringLiteral("Risiken"), QStringLiteral("Welche Risiken nennt das Gespräch?"), false);
    ctx.insert(risks);
    UserDefaults::standard().setString(SettingsKeys::libraryDetailTab, QStringLiteral("Analyse"));
    // Only the prompt is paid here: the confirmation starts no summary.
    UserDefaults::standard().setBool(SettingsKeys::analysisAutoSummary, false);
    const People p = people();
    MainWindowView window(*appState);
    ASSERT_TRUE(UiTest::showActive(window, {1400, 900}));
    const auto analysisOf = [&](const std::shared_ptr<Transcription>& t) -> AIAnalysisView* {
        for (auto* tab : window.findChildren<AIAnalysisView*>())
            if (tab->isVisible() && tab->model().transcription().id() == t->id())
                return tab;
        return nullptr;
    };
    const auto showMeeting = [&](const std::shared_ptr<Transcription>& t) {
        appState->setNavigateToTranscription(t);
        return TestEnvironment::waitUntil([&] {
            clock.advance(100);
            return analysisOf(t) != nullptr;
        }, 5000);
    };
    const auto resultsOf = [&](const std::shared_ptr<Transcription>& t) {
        return ctx.fetch<PromptResult>([&](const PromptResult& r) { return r.transcription() && r.transcription()->id() == t->id(); }).size();
    };
    const auto promptCalls = [&] {
        int n = 0;
        for (const FakeBackend::Request& r : fake.requests(QStringLiteral("/api/analyze")))
            n += r.json().contains(QStringLiteral("custom_prompt"));
        return n;
    };
    struct Case {
        const char* what;
        std::function<void(const std::shared_ptr<Transcription>& asked, const std::shared_ptr<Transcription>& other)> meanwhile;
        bool stored;
    };
    const Case cases[] = {
        {"another meeting of the same title shown", [&](const auto&, const auto& other) { ASSERT_TRUE(showMeeting(other)); }, true},
        {"transcribed anew", [&](const auto& asked, const auto&) {
            appState->retryTranscription(asked);
            // The new run takes a few of the driver's pauses, well within
            // the time a prompt waits for its answer.
            qint64 advanced = 0;
            ASSERT_TRUE(TestEnvironment::waitUntil([&] {
                if (advanced < 120000) {
                    clock.advance(5000);
                    advanced += 5000;
                }
                return !appState->isQueuedOrActive(asked) && asked->statusRaw() != QLatin1String("failed")
                    && !appState->pipeline().transcriptions().isWaiting(asked->id());
            }, 20000)) << asked->statusRaw().toStdString();
            ASSERT_EQ(asked->rawTranscriptText(), QStringLiteral("Guten Morgen zusammen. Hallo Anna."));
        }, false},
        // The prompt read the transcript with its speakers named.
        {"speakers swapped in the speaker window", [&](const auto& asked, const auto&) {
            confirmSpeakers(asked, true);
            ASSERT_TRUE(asked->transcriptText().value_or(QString()).contains(QStringLiteral("**Bernd Kurz:** Wir planen")));
        }, false},
        {"the meeting switched to English", [&](const auto& asked, const auto&) {
            asked->setLanguage(QStringLiteral("en"));
            ASSERT_TRUE(DatabaseService::shared().save());
        }, false},
        // People the prompt is not told of change nothing of its answer.
        {"a person added", [&](const auto& asked, const auto&) { addClara(asked, p); }, true},
        {"deleted", [&](const auto& asked, const auto& other) {
            ASSERT_TRUE(showMeeting(other));
            ASSERT_TRUE(appState->deleteMeetings(ctx, {asked}));
        }, false},
    };
    int balance = 4000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto asked = planning(p, TranscriptionStatus::complete);
        const auto other = planning(p, TranscriptionStatus::complete);
        ASSERT_TRUE(asked && other);
        fake.clearLog();
        ++balance;
        HeldAnswer answer(fake, QStringLiteral("/api/analyze"), FakeBackend::Reply::json({{"result", "1. Das Budget ist offen."},
            {"review_items", QJsonArray {}}, {"cost_cents", 2}, {"new_balance_cents", balance}}));
        ASSERT_TRUE(showMeeting(asked));
        auto* chip = analysisOf(asked)->findChild<QAbstractButton*>(QStringLiteral("suggestPromptChip"));
        ASSERT_TRUE(chip && chip->isVisible());
        QTest::mouseClick(chip, Qt::LeftButton);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return answer.asked() == 1; }));
        c.meanwhile(asked, other);
        answer.release();
        // The answer's balance is taken just before its result is handed on.
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return CloudAuthService::shared().balanceCents() == balance; }));
        QApplication::processEvents();

        EXPECT_EQ(resultsOf(asked), c.stored ? 1u : 0u);
        EXPECT_EQ(resultsOf(other), 0u) << "the result went to the other meeting of the title";
        EXPECT_EQ(promptCalls(), 1) << "the prompt was paid for again";
        if (c.stored) {
            ASSERT_TRUE(showMeeting(other));
            EXPECT_EQ(analysisOf(other)->model().results().rowCount(), 0);
            ASSERT_TRUE(showMeeting(asked));
            EXPECT_EQ(analysisOf(asked)->model().results().rowCount(), 1);
        }
        if (std::string(c.what) != "deleted" && !c.stored) {
            auto* notice = analysisOf(asked)->findChild<QLabel*>(QStringLiteral("lostCallsNote"));
            ASSERT_TRUE(notice && notice->isVisible()) << "the tab does not say why the result is missing";
            EXPECT_TRUE(notice->text().contains(QStringLiteral("nicht übernommen"))) << notice->text().toStdString();
            // Pictured: each screen's own run, answered after the words changed.
            if (std::string(c.what) == "transcribed anew")
                ScreenShots::render(QStringLiteral("analysis-prompt-of-transcript-before"), [&]() -> QWidget* {
                    auto* tab = new AIAnalysisView(asked, *appState);
                    tab->model().runPrompt(risks.get());
                    const std::optional<QString> words = asked->rawTranscriptText();
                    asked->setRawTranscriptText(words.value_or(QString()) + QStringLiteral(" Tschüss."));
                    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !tab->model().isRunningPrompt(); }));
                    asked->setRawTranscriptText(words);
                    return tab;
                }, QSize(640, 420));
        }
    }
}

// "Sprecher zuordnen" starts the summary while speaker A is Anna Berg; the
// answer is held while the user goes on in the speaker window. A summary is
// stored only for the speakers, the people and the language it was asked
// about: one that no longer fits is dropped, and the confirmation that
// stood back for it asks for its own, once; without a confirmation the
// meeting waits for the next opening. No answer that fits is paid twice,
// and a summary asked again that no longer fits either is not asked a third
// time.
TEST_F(PaidStartTest, ASummaryIsStoredOnlyForTheSpeakersAndPeopleItWasAskedAbout)
{
    // A confirmed assignment hands its meeting to the summary, as the
    // application does at its start.
    struct SummaryStarts {
        SummaryStarts()
        {
            MeetingSummaryStarter::setHandler([](const QUuid& id, AppState* state) {
                MeetingSummaryService::performConfirmedSummary(id, DatabaseService::shared().modelContext(), state);
            });
        }
        ~SummaryStarts() { MeetingSummaryStarter::setHandler({}); }
    } summaryStarts;
    const People p = people();
    struct Case {
        const char* what;
        std::function<void(const std::shared_ptr<Transcription>&, HeldAnswer&)> meanwhile;
        // The summary stored in the end (empty: none), and the calls paid.
        const char* stored;
        int calls;
    };
    const Case cases[] = {
        {"confirmed as it was", [&](const auto& t, auto&) { confirmSpeakers(t, false); }, "Anna Berg plant das dritte Quartal.", 1},
        {"speakers swapped and confirmed", [&](const auto& t, auto&) { confirmSpeakers(t, true); }, "Bernd Kurz plant das dritte Quartal.", 2},
        {"a person added, then confirmed", [&](const auto& t, auto&) {
            addClara(t, p);
            confirmSpeakers(t, false);
        }, "Anna Berg plant das dritte Quartal.", 2},
        // Nothing stood back for the summary: nothing asks again on its own.
        {"the meeting switched to English", [&](const auto& t, auto&) {
            switchToEnglish();
            ASSERT_EQ(t->language(), QStringLiteral("en"));
        }, "", 1},
        {"speakers swapped and confirmed, a person added while it is asked again", [&](const auto& t, HeldAnswer& answers) {
            confirmSpeakers(t, true);
            answers.releaseOne();
            ASSERT_TRUE(TestEnvironment::waitUntil([&] { return answers.asked() == 2; }));
            addClara(t, p);
        }, "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto t = planning(p, TranscriptionStatus::needsSpeakerAssignment);
        ASSERT_TRUE(t);
        fake.clearLog();
        auto answers = std::make_unique<HeldAnswer>(fake, QStringLiteral("/api/analyze"), summaryOfFirstSpeaker);
        open(t);
        click("assignSpeakersButton");
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return answers->asked() == 1; }));
        c.meanwhile(t, *answers);
        answers->release();
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            QApplication::processEvents();
            return !MeetingSummaryService::laufendeJobs().contains(t->id()) && t->status() != TranscriptionStatus::analyzing;
        })) << t->statusRaw().toStdString();
        EXPECT_EQ(t->summary().value_or(QString()).toStdString(), c.stored);
        EXPECT_EQ(fake.requestCount(QStringLiteral("/api/analyze")), c.calls);
        EXPECT_FALSE(t->isSummaryInProgress());
        // A second summary, asked because the first no longer fitted, says its charge.
        if (c.calls == 2)
            EXPECT_TRUE(appState->flashToastMessage().value_or(QString()).contains(QStringLiteral("erneut berechnet")));
        // A dropped answer may have been charged: the next opening asks
        // nothing more, and the meeting keeps it noted for the tab to say.
        if (!*c.stored) {
            QAbstractButton* assign = shownButton(QStringLiteral("assignSpeakersButton"));
            if (!assign)
                assign = shownButton(QStringLiteral("editSpeakersButton"));
            if (assign) {
                assign->click();
                TestEnvironment::waitUntil([] { return false; }, 200);
                EXPECT_EQ(fake.requestCount(QStringLiteral("/api/analyze")), c.calls) << "the next opening paid again without a word";
                EXPECT_TRUE(AnalysisCalls::lostCall(*t, AnalysisCalls::Kind::summary).has_value());
            } else {
                ADD_FAILURE() << "no way to open the speaker window again";
            }
        }
        appState->setFlashToastMessage(std::nullopt);
        answers.reset();
        view.reset();
    }
}

// A start the backend may have taken, answered unreadably (an HTML page, a
// cut answer), leaves the meeting saying that a job may run there and be
// charged; a refusal of the backend (503) made none and says nothing of it.
TEST_F(PaidStartTest, AStartAnsweredUnreadablySaysAJobMayRunAndBeCharged)
{
    struct Case {
        const char* name;
        FakeBackend::Reply reply;
        bool mayRun;
    };
    const QList<Case> cases {
        {"HTML", FakeBackend::Reply::html(200, "<html><body>Wartung</body></html>"), true},
        {"cut", FakeBackend::Reply::raw(200, R"({"job_id": "job-hal)", "application/json"), true},
        {"503", FakeBackend::Reply::error(503, QStringLiteral("busy")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.setReply(kStart, c.reply);
        const auto t = failed(QString::fromUtf8(c.name));
        open(t);
        click("retryButton");
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            clock.advance(5000);
            return fake.requestCount(kStart) > 0 && !appState->isQueuedOrActive(t) && t->statusRaw() == QLatin1String("failed");
        }, 20000)) << t->statusRaw().toStdString();
        const QString said = t->errorMessage().value_or(QString());
        EXPECT_EQ(said.contains(QStringLiteral("berechnet")), c.mayRun) << said.toStdString();
        EXPECT_EQ(t->cloudStartUnanswered(), c.mayRun);
        fake.clearLog();
    }
}
