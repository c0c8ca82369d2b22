// A meeting whose job was still running when Halvora was quit: failed, with
// the job kept. The real detail screen with real mouse events through its
// window, the fake backend on 127.0.0.1 counting uploads and jobs.
#include "app/AppState.h"
#include "app/pipeline/TranscriptionPipeline.h"
#include "models/Transcription.h"
#include "services/store/DatabaseService.h"
#include "services/store/MeetingActionGate.h"
#include "support/AudioTestUtil.h"
#include "support/FakeBackend.h"
#include "support/HeldBalance.h"
#include "support/TestEnvironment.h"
#include "support/ui/DetailScreenFixture.h"
#include "support/ui/ScreenShots.h"
#include "views/mainwindow/analysis/AIAnalysisView.h"
#include "views/mainwindow/transcription/DetailScreenHandOffs.h"
#include "views/mainwindow/transcription/TranscriptionDetailView.h"
#include "views/trimmer/AudioTrimmerView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
const QString kUploadURL = QStringLiteral("/api/transcribe/upload-url");
const QString kStart = QStringLiteral("/api/transcribe/start");
const QString kStatus = QStringLiteral("/api/transcribe/status");
const QString kResult = QStringLiteral("/api/transcribe/result");

// One click through the window as a hand makes it, 30 ms from press to
// release. Two of them within the double-click interval of their time stamps
// are a double-click, however long the program took between them.
void clickByHand(QWindow* window, QPoint pos)
{
    const QPointF global = window->mapToGlobal(QPointF(pos));
    QTest::lastMouseTimestamp += 30;
    qt_handleMouseEvent(window, pos, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, {}, QTest::lastMouseTimestamp);
    QTest::lastMouseTimestamp += 30;
    qt_handleMouseEvent(window, pos, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, {}, QTest::lastMouseTimestamp);
    QApplication::processEvents();
}

class KeptJobTest : public DetailScreenRecordingFixture {
protected:
    // As the start after the quit leaves it: failed, interrupted, its job kept.
    std::shared_ptr<Transcription> interrupted(const QString& title, const QString& job)
    {
        auto t = Transcription::create(title, QDateTime(QDate(2026, 3, 2), QTime(9, 30)), QStringLiteral("de"));
        t->setAudioURL(QUrl::fromLocalFile(audio));
        t->setDuration(2);
        t->setStatusRaw(QStringLiteral("failed"));
        t->setErrorMessage(QStringLiteral("Unterbrochen: Halvora wurde beendet, bevor die Transkription fertig war."));
        t->setCloudJobId(job);
        DatabaseService::shared().modelContext().insert(t);
        EXPECT_TRUE(DatabaseService::shared().save());
        return t;
    }

    // Where a button is, in the window's own coordinates: the mouse goes
    // through the window, which hands it to whatever is there at the time.
    QPoint spotOf(QAbstractButton* b) const { return b->mapTo(view.get(), b->rect().center()); }

    // The run went on with the kept `job`: nothing uploaded again, no second
    // job, only that one asked after, and its one result fetched.
    void expectTheJobContinued(const QString& job) const
    {
        EXPECT_EQ(fake.requestCount(kUploadURL), 0) << "nothing is uploaded again";
        EXPECT_EQ(fake.requestCount(kStart), 0) << "no second job";
        ASSERT_GT(fake.requestCount(kStatus), 0);
        for (const FakeBackend::Request& q : fake.requests(kStatus))
            EXPECT_EQ(q.queryItem(QStringLiteral("job_id")), job);
        EXPECT_EQ(fake.requestCount(kResult), 1);
    }
};
}

// "Erneut versuchen" and "Jetzt transkribieren" both ask the backend about
// the job it already has: nothing is uploaded and no second job is started.
TEST_F(KeptJobTest, EveryTranscribeEntryContinuesTheKeptJob)
{
    const struct {
        const char* entry;
        const char* button;
        const char* tab; // the button's tab, shown first
        const char* status;
    } cases[] = {
        {"Erneut versuchen", "retryButton", nullptr, "failed"},
        {"Jetzt transkribieren", "transcribeNowButton", "transcript", "failed"},
        // An earlier edition's summary called such a meeting finished.
        {"Jetzt transkribieren, finished without a transcript", "transcribeNowButton", "transcript", "complete"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        fake.clearLog();
        const QString job = QStringLiteral("job-laeuft-%1").arg(++n);
        const auto t = interrupted(QString::fromUtf8(c.entry), job);
        t->setStatusRaw(QString::fromLatin1(c.status));
        open(t);
        QAbstractButton* b = shownButton(QString::fromLatin1(c.button));
        ASSERT_TRUE(b);
        ASSERT_TRUE(b->isEnabled());
        QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {}, spotOf(b));
        ASSERT_TRUE(runToEnd(t)) << t->statusRaw().toStdString();

        expectTheJobContinued(job);
        view.reset();
    }
}

// A double-click on "Erneut versuchen": its second click lands on
// "Abbrechen", which now stands there, and is ignored. A click of its own
// cancels as it should.
TEST_F(KeptJobTest, TheSecondClickOfADoubleClickOnRetryDoesNotCancelIt)
{
    fake.setReply(kStatus, FakeBackend::Reply::json({{"status", "processing"}}));
    const auto t = interrupted(QStringLiteral("Kundentermin"), QStringLiteral("job-laeuft"));
    open(t);
    // The detail column of a window at its default size: the actions take two rows.
    view->resize(480, 680);
    QApplication::processEvents();
    QAbstractButton* retry = shownButton(QStringLiteral("retryButton"));
    ASSERT_TRUE(retry);
    const QPoint spot = spotOf(retry);

    // The first click retries; once the balance is in, "Abbrechen" stands
    // where "Erneut versuchen" stood, and the second click lands on it.
    clickByHand(view->windowHandle(), spot);
    QAbstractButton* cancel = nullptr;
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        cancel = shownButton(QStringLiteral("cancelJobButton"));
        return cancel && view->childAt(spot) == cancel;
    }, 5000)) << "the cancel button takes the retry's place";
    clickByHand(view->windowHandle(), spot);
    QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;
    EXPECT_NE(t->errorMessage(), QStringLiteral("Manuell abgebrochen"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        clock.advance(1000);
        return fake.requestCount(kStatus) > 0;
    })) << "the retry goes on with the kept job";
    EXPECT_EQ(fake.requests(kStatus).first().queryItem(QStringLiteral("job_id")), QStringLiteral("job-laeuft"));
    EXPECT_NE(t->statusRaw(), QStringLiteral("failed"));

    QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {}, spot);
    EXPECT_EQ(t->statusRaw(), QStringLiteral("failed"));
    EXPECT_EQ(t->errorMessage(), QStringLiteral("Manuell abgebrochen"));
    EXPECT_EQ(fake.requestCount(kStart), 0);
}

// "Abbrechen" stops waiting for the job, not the job: the backend goes on
// with it and charges it. The meeting keeps it, and "Erneut versuchen"
// fetches its result: nothing is uploaded again and no second job starts.
TEST_F(KeptJobTest, ACancelKeepsTheJobAndTheRetryContinuesIt)
{
    fake.setReply(kStatus, FakeBackend::Reply::json({{"status", "processing"}}));
    const auto t = interrupted(QStringLiteral("Kundentermin"), QString());
    t->setCloudJobId(std::nullopt);
    open(t);
    QAbstractButton* retry = shownButton(QStringLiteral("retryButton"));
    ASSERT_TRUE(retry);
    QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {}, spotOf(retry));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        clock.advance(1000);
        return fake.requestCount(kStatus) > 0;
    }, 20000)) << "the job did not start";
    ASSERT_EQ(fake.requestCount(kUploadURL), 1);
    ASSERT_EQ(fake.requestCount(kStart), 1);
    const std::optional<QString> job = t->cloudJobId();
    ASSERT_TRUE(job);

    QAbstractButton* cancel = shownButton(QStringLiteral("cancelJobButton"));
    ASSERT_TRUE(cancel);
    QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {}, spotOf(cancel));
    EXPECT_EQ(t->statusRaw(), QStringLiteral("failed"));
    EXPECT_EQ(t->errorMessage(), QStringLiteral("Manuell abgebrochen"));
    EXPECT_EQ(t->cloudJobId(), job) << "the job runs on at the backend";

    fake.clearScript(kStatus);
    fake.clearLog();
    retry = shownButton(QStringLiteral("retryButton"));
    ASSERT_TRUE(retry);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return retry->isEnabled(); }, 3000));
    QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {}, spotOf(retry));
    ASSERT_TRUE(runToEnd(t)) << t->statusRaw().toStdString();
    expectTheJobContinued(*job);
    EXPECT_EQ(t->cloudJobId(), std::nullopt) << "its result ended it";
}

// From the click on, a run this screen started holds every entry that would
// start a second one, also while the balance is asked for and the meeting
// still reads "failed": the toolbar says the gate's reason, the analysis
// tab's summary waits, and the library's "Jetzt transkribieren" starts
// nothing beside it.
TEST_F(KeptJobTest, ARunAnEntryStartedHoldsTheOtherEntriesBeforeTheMeetingShowsIt)
{
    const QString wait = QStringLiteral("Warte bis die aktuelle Transkription abgeschlossen ist");
    HeldBalance balance(fake);
    const auto t = interrupted(QStringLiteral("Kundentermin"), QStringLiteral("job-laeuft"));
    open(t);
    QAbstractButton* retry = shownButton(QStringLiteral("retryButton"));
    ASSERT_TRUE(retry);
    // The click hands the meeting to the pipeline at once; the held balance
    // keeps it waiting there.
    QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {}, spotOf(retry));
    ASSERT_EQ(t->statusRaw(), QStringLiteral("failed")) << "the meeting does not show the run yet";

    EXPECT_EQ(MeetingActionGate::now(MeetingAction::transcribe, *t).refusal, wait);
    for (const char* name : {"retryButton", "workshopButton"}) {
        QAbstractButton* b = shownButton(QString::fromLatin1(name));
        ASSERT_TRUE(b) << name;
        EXPECT_FALSE(b->isEnabled()) << name;
        EXPECT_EQ(b->toolTip(), wait) << name;
    }
    {
        AIAnalysisView analysis(t, *appState);
        analysis.resize(640, 420);
        analysis.show();
        auto* chip = analysis.findChild<QAbstractButton*>(QStringLiteral("suggestSummaryChip"));
        ASSERT_TRUE(chip);
        EXPECT_FALSE(chip->isEnabled());
        EXPECT_EQ(chip->toolTip(), *MeetingActionGate::now(MeetingAction::summary, *t).refusal);
    }
    // The library menu's entry, at its own door.
    appState->transcribeExisting(t);
    EXPECT_EQ(appState->lastError(), wait) << "a second run was taken up";
    ScreenShots::render(QStringLiteral("detail-run-held"), [&] { return new TranscriptionDetailView(t, *appState); }, QSize(960, 680));

    balance.release();
    ASSERT_TRUE(runToEnd(t)) << t->statusRaw().toStdString();
    EXPECT_EQ(fake.requestCount(kUploadURL), 0);
    EXPECT_EQ(fake.requestCount(kStart), 0);
    EXPECT_EQ(fake.requestCount(kResult), 1);
    EXPECT_FALSE(MeetingActionGate::now(MeetingAction::reTranscribe, *t).refusal) << "the run has ended";
}

// "Als Workshop transkribieren" needs a new job: while the kept one may still
// run, the type dialog says what it costs and Return keeps the job.
TEST_F(KeptJobTest, ANewWorkshopJobIsAskedForFirst)
{
    const auto t = interrupted(QStringLiteral("Workshop Tag 1"), QStringLiteral("job-laeuft"));
    open(t);
    QAbstractButton* workshop = shownButton(QStringLiteral("workshopButton"));
    ASSERT_TRUE(workshop);
    QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {}, spotOf(workshop));
    QMessageBox* box = nullptr;
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        return (box = view->findChild<QMessageBox*>(QStringLiteral("armWorkshopDialog"))) && box->isVisible();
    }, 3000));
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("zusätzlich berechnet"))) << box->informativeText().toStdString();
    // Every button the question names is one of the box's own.
    QStringList buttons;
    for (QAbstractButton* b : box->buttons())
        buttons << b->text();
    const QRegularExpression quoted(QStringLiteral("„([^“]+)“"));
    int named = 0;
    for (const QRegularExpressionMatch& m : quoted.globalMatch(box->informativeText())) {
        ++named;
        EXPECT_TRUE(buttons.contains(m.captured(1))) << "names a button the box does not have: " << m.captured(1).toStdString();
    }
    EXPECT_GT(named, 0) << "the question does not say which button keeps the job";
    ASSERT_TRUE(box->defaultButton());
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Abbrechen"));
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !view->findChild<QMessageBox*>(QStringLiteral("armWorkshopDialog")); }, 3000));
    std::vector<std::unique_ptr<TranscriptionDetailView>> screens;
    ScreenShots::render(QStringLiteral("workshop-kept-job-question"), [&]() -> QWidget* {
        screens.push_back(std::make_unique<TranscriptionDetailView>(t, *appState));
        screens.back()->resize(960, 680);
        screens.back()->show();
        if (auto* button = screens.back()->findChild<QAbstractButton*>(QStringLiteral("workshopButton")))
            button->click();
        QMessageBox* asked = nullptr;
        TestEnvironment::waitUntil([&] { return (asked = screens.back()->findChild<QMessageBox*>(QStringLiteral("armWorkshopDialog"))) && asked->isVisible(); }, 3000);
        return asked;
    });
    TestEnvironment::waitUntil([&] { return !fake.requests().isEmpty(); }, 500);
    EXPECT_EQ(t->cloudJobId(), QStringLiteral("job-laeuft"));
    EXPECT_FALSE(t->isWorkshopMode());
    EXPECT_EQ(fake.requestCount(kUploadURL), 0);
    EXPECT_EQ(fake.requestCount(kStart), 0);
}


// "Vorher kürzen" while the kept job may still run: its result would no
// longer match the recording, so the box says so and Return keeps the job
// and the recording. The summary waits for that result: its chip is
// disabled with the reason.
TEST_F(KeptJobTest, TheTrimAsksFirstAndTheSummaryWaitsForTheJob)
{
    const auto t = interrupted(QStringLiteral("Kundentermin"), QStringLiteral("job-laeuft"));
    const QString question = *MeetingActionGate::now(MeetingAction::trim, *t).question;
    open(t);
    QAbstractButton* trim = shownButton(QStringLiteral("trimFirstButton"));
    ASSERT_TRUE(trim);
    ASSERT_TRUE(trim->isEnabled());
    QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {}, spotOf(trim));
    QMessageBox* box = nullptr;
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        return (box = view->findChild<QMessageBox*>(QStringLiteral("trimKeptJobQuestion"))) && box->isVisible();
    }, 3000));
    EXPECT_EQ(box->informativeText(), question);
    ASSERT_TRUE(box->defaultButton());
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Abbrechen"));
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !view->findChild<QMessageBox*>(QStringLiteral("trimKeptJobQuestion")); }, 3000));
    QApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w->findChild<AudioTrimmerView*>()) << "the trimmer opened";
    EXPECT_EQ(t->cloudJobId(), QStringLiteral("job-laeuft"));

    ScreenShots::render(QStringLiteral("trim-kept-job-question"), [&]() -> QWidget* {
        DetailScreenHandOffs::trimMeeting(view.get(), t, {});
        return view->findChild<QMessageBox*>(QStringLiteral("trimKeptJobQuestion"));
    });

    // Answered with "Audio trimmen": the trimmer trims, and the job, whose
    // result would not match the recording, is let go.
    QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {}, spotOf(shownButton(QStringLiteral("trimFirstButton"))));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        return (box = view->findChild<QMessageBox*>(QStringLiteral("trimKeptJobQuestion"))) && box->isVisible();
    }, 3000));
    for (QAbstractButton* b : box->buttons())
        if (b->text() == QStringLiteral("Audio trimmen"))
            b->click();
    QWidget* trimmer = nullptr;
    QAbstractButton* start = nullptr;
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->findChild<AudioTrimmerView*>())
                trimmer = w;
        start = trimmer ? trimmer->findChild<QAbstractButton*>(QStringLiteral("trimButton")) : nullptr;
        return start && start->isEnabled();
    }, 20000)) << "the trimmer did not open";
    const QPointer<QWidget> open(trimmer);
    start->click();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !open || !open->isVisible(); }, 20000)) << "the trim did not run";
    EXPECT_EQ(t->cloudJobId(), std::nullopt);
    view.reset();

    const QString waits = *MeetingActionGate::now(MeetingAction::summary, *t).refusal;
    {
        AIAnalysisView analysis(t, *appState);
        analysis.resize(640, 420);
        analysis.show();
        auto* chip = analysis.findChild<QAbstractButton*>(QStringLiteral("suggestSummaryChip"));
        ASSERT_TRUE(chip);
        EXPECT_FALSE(chip->isEnabled());
        EXPECT_EQ(chip->toolTip(), waits);
        auto* said = analysis.findChild<QLabel*>(QStringLiteral("analysisPaidStepRefusal"));
        ASSERT_TRUE(said);
        EXPECT_EQ(said->text(), waits);
    }
    ScreenShots::render(QStringLiteral("analysis-tab-kept-job"), [&] { return new AIAnalysisView(t, *appState); }, QSize(640, 420));
    EXPECT_EQ(t->statusRaw(), QStringLiteral("failed"));
}
