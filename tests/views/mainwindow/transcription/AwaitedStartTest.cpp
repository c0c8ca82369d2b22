// A job's start that went out is one request until it ends: an MP3 imported
// with transcription through the real main window, "Abbrechen" while the fake
// backend holds its answer to the start, then "Erneut versuchen". The retry
// says that the answer is still awaited and waits for it by default; the job
// the answer names is continued, never let go for a second paid one. Only a
// request that ended without an answer is asked about as one that never came.
#include "services/store/MeetingActionGate.h"
#include "support/HeldAnswer.h"
#include "support/ui/ImportWindow.h"
#include "support/ui/ScreenShots.h"
#include "presentation/MainWindowViewModel.h"
#include "presentation/library/LibraryViewModel.h"
#include "views/mainwindow/library/TranscriptionListView.h"
#include "views/mainwindow/transcription/StatusPillView.h"

#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace AudioTestUtil;
using namespace ImportWindow;

namespace {
const QString kUploadURL = QStringLiteral("/api/transcribe/upload-url");
const QString kStart = QStringLiteral("/api/transcribe/start");
const QString kStatus = QStringLiteral("/api/transcribe/status");
const QString kResult = QStringLiteral("/api/transcribe/result");
const QString kAwaited = QStringLiteral("ihre Antwort steht noch aus");
const QString kNeverCame = QStringLiteral("aber ihre Antwort kam nie an");

class AwaitedStartTest : public ImportWindowTest {
protected:
    QMessageBox* shownBox(const char* name)
    {
        QMessageBox* box = nullptr;
        TestEnvironment::waitUntil([&] {
            QApplication::processEvents();
            for (QMessageBox* b : window->findChildren<QMessageBox*>(QString::fromLatin1(name)))
                if (b->isVisible())
                    box = b;
            return box != nullptr;
        }, 5000);
        return box;
    }
    static QStringList buttonTexts(QMessageBox* box)
    {
        QStringList texts;
        for (QAbstractButton* b : box->buttons())
            texts << b->text();
        return texts;
    }
    static QAbstractButton* button(QMessageBox* box, const QString& text)
    {
        for (QAbstractButton* b : box->buttons())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    void clickInDetail(const char* name)
    {
        QAbstractButton* b = nullptr;
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            tick();
            b = detail() ? detail()->findChild<QAbstractButton*>(QString::fromLatin1(name)) : nullptr;
            return b && b->isVisible() && b->isEnabled();
        }, 5000)) << name;
        click(b);
    }
    // The file imported under that title with transcription, once its start
    // is out and held; its meeting's screen showing. Null where it never got
    // that far.
    std::shared_ptr<Transcription> importedWithItsStartOut(const QString& title, const QString& file, HeldAnswer& start)
    {
        QDialog* form = drop(file);
        if (!form)
            return nullptr;
        confirm(form, title, true);
        if (!TestEnvironment::waitUntil([&] {
                tick();
                return start.asked() >= 1;
            }, 60000)) {
            ADD_FAILURE() << "the start was never sent";
            return nullptr;
        }
        std::shared_ptr<Transcription> t = meeting(title);
        if (t)
            showDetail(t);
        return t;
    }
    // The jobs the backend was asked about, by the status and result calls.
    QSet<QString> jobsAskedAbout() const
    {
        QSet<QString> jobs;
        for (const FakeBackend::Request& q : fake.requests(kStatus) + fake.requests(kResult))
            jobs.insert(q.queryItem(QStringLiteral("job_id")));
        return jobs;
    }
};
}

TEST_F(AwaitedStartTest, ARetryWhileTheCancelledStartIsOnItsWayPaysForOneJob)
{
    struct Case {
        const char* what;
        // The retry's box answered with this button; Return where empty.
        const char* answer;
        // The start's request ends without an answer.
        bool neverAnswered;
    };
    const Case cases[] = {
        {"Return waits", "", false},
        {"Neu transkribieren", "Neu transkribieren", false},
        {"no answer comes", "", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.clearLog();
        const QString title = QStringLiteral("Kundentermin %1").arg(++n);
        const QString file = makeAudio(inbox(QStringLiteral("termin-%1.mp3").arg(n)), QStringLiteral("sine=frequency=440:duration=4"));
        auto start = std::make_unique<HeldAnswer>(fake, kStart, FakeBackend::Reply::json({{"job_id", "job-unterwegs"}}));
        const std::shared_ptr<Transcription> t = importedWithItsStartOut(title, file, *start);
        ASSERT_TRUE(t);
        clickInDetail("cancelJobButton");
        ASSERT_EQ(t->statusRaw(), QStringLiteral("failed"));

        if (n == 1) {
            // The trim of a meeting whose start is out asks first, as the
            // later retry does; "Abbrechen" leaves the audio as it is.
            chooseInMoreMenu(QStringLiteral("trimAudio"));
            QMessageBox* trimAsks = shownBox("trimKeptJobQuestion");
            ASSERT_TRUE(trimAsks) << "the trim asks nothing while a start is out";
            EXPECT_EQ(trimAsks->informativeText(), *MeetingActionGate::now(MeetingAction::trim, *t).question);
            click(button(trimAsks, QStringLiteral("Abbrechen")));
            EXPECT_FALSE(trimmer());
        }

        clickInDetail("retryButton");
        QMessageBox* asked = shownBox("keptJobQuestion");
        ASSERT_TRUE(asked) << "the retry asked nothing";
        EXPECT_TRUE(asked->text().contains(kAwaited)) << asked->text().toStdString();
        EXPECT_FALSE(asked->text().contains(kNeverCame)) << "the box says the answer never came while it is awaited";
        ASSERT_TRUE(asked->defaultButton());
        EXPECT_EQ(asked->defaultButton()->text(), QStringLiteral("Abwarten")) << buttonTexts(asked).join(u", ").toStdString();
        if (n == 1) {
            std::vector<std::unique_ptr<TranscriptionDetailView>> screens;
            ScreenShots::render(QStringLiteral("retry-start-awaited-question"), [&]() -> QWidget* {
                screens.push_back(std::make_unique<TranscriptionDetailView>(t, *appState));
                TranscriptionDetailView* screen = screens.back().get();
                screen->resize(960, 680);
                screen->show();
                if (auto* retry = screen->findChild<QAbstractButton*>(QStringLiteral("retryButton")))
                    retry->click();
                QApplication::processEvents();
                return screen->findChild<QMessageBox*>(QStringLiteral("keptJobQuestion"));
            });
        }
        if (*c.answer)
            click(button(asked, QString::fromLatin1(c.answer)));
        else
            QTest::keyClick(asked, Qt::Key_Return);
        // Whatever was answered, nothing goes up before the start's answer.
        for (int i = 0; i < 10; ++i)
            tick();
        EXPECT_EQ(fake.requestCount(kUploadURL), 1) << "a second upload before the start's answer";
        // Meanwhile the meeting says what it waits for, in its header and
        // in the library: nothing goes up.
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            tick();
            return t->statusRaw() == QStringLiteral("uploading");
        }, 20000)) << t->statusRaw().toStdString();
        auto* pill = detail() ? detail()->findChild<StatusPillView*>(QStringLiteral("statusPill")) : nullptr;
        ASSERT_TRUE(pill && pill->isVisible());
        EXPECT_EQ(pill->text(), QString::fromUtf8("Wartet auf Antwort…"));
        if (n == 1) {
            const auto shots = ScreenShots::renderChecked(QStringLiteral("retry-start-awaiting-answer"),
                [&]() -> QWidget* { return new TranscriptionDetailView(t, *appState); }, QSize(960, 300));
            EXPECT_TRUE(shots.clipped.isEmpty()) << shots.clipped.join(u'|').toStdString();
            MainWindowViewModel windowModel(*appState);
            LibraryViewModel library(DatabaseService::shared().modelContext(), *appState, windowModel);
            const auto rows = ScreenShots::renderChecked(QStringLiteral("retry-start-awaiting-answer-library"),
                [&]() -> QWidget* { return new TranscriptionListView(library); }, QSize(360, 200));
            EXPECT_TRUE(rows.clipped.isEmpty()) << rows.clipped.join(u'|').toStdString();
            EXPECT_TRUE(shots.clipped.isEmpty()) << shots.clipped.join(u'|').toStdString();
        }

        start->release(c.neverAnswered);
        start.reset();
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            clock.advance(5000);
            QApplication::processEvents();
            return settled(title) && !appState->pipeline().transcriptions().isWaiting(t->id());
        }, 60000)) << t->statusRaw().toStdString();
        EXPECT_EQ(fake.requestCount(kUploadURL), 1);
        EXPECT_EQ(fake.requestCount(kStart), 1) << "a second job was started and charged";
        if (!c.neverAnswered) {
            EXPECT_NE(t->statusRaw(), QStringLiteral("failed")) << t->errorMessage().value_or(QString()).toStdString();
            EXPECT_EQ(jobsAskedAbout(), QSet<QString> {QStringLiteral("job-unterwegs")});
            EXPECT_EQ(fake.requestCount(kResult), 1);
            EXPECT_TRUE(t->rawTranscriptText());
            EXPECT_FALSE(t->cloudStartUnanswered());
            continue;
        }
        // The request ended without an answer: the waiting retry uploads
        // nothing unasked and says why; the next retry asks as for a start
        // that never came, and Return keeps the money.
        EXPECT_EQ(t->statusRaw(), QStringLiteral("failed"));
        EXPECT_TRUE(t->errorMessage().value_or(QString()).contains(kNeverCame)) << t->errorMessage().value_or(QString()).toStdString();
        EXPECT_TRUE(t->cloudStartUnanswered());
        clickInDetail("retryButton");
        asked = shownBox("keptJobQuestion");
        ASSERT_TRUE(asked);
        EXPECT_TRUE(asked->text().contains(kNeverCame)) << asked->text().toStdString();
        EXPECT_FALSE(button(asked, QStringLiteral("Abwarten"))) << "there is no answer left to wait for";
        QTest::keyClick(asked, Qt::Key_Return);
        for (int i = 0; i < 10; ++i)
            tick();
        EXPECT_EQ(fake.requestCount(kUploadURL), 1);
    }
}

// The box was opened while the start was out; its answer arrived while the
// box stood open and named a job that fits the meeting. "Neu transkribieren"
// was chosen against a meeting that has no job: the job is continued, never
// let go for a second paid one.
TEST_F(AwaitedStartTest, ANewRunChosenBeforeTheStartAnsweredContinuesTheJobThatAnsweredMeanwhile)
{
    const QString title = QStringLiteral("Kundentermin spaet beantwortet");
    const QString file = makeAudio(inbox(QStringLiteral("termin-spaet.mp3")), QStringLiteral("sine=frequency=440:duration=4"));
    auto start = std::make_unique<HeldAnswer>(fake, kStart, FakeBackend::Reply::json({{"job_id", "job-unterwegs"}}));
    const std::shared_ptr<Transcription> t = importedWithItsStartOut(title, file, *start);
    ASSERT_TRUE(t);
    clickInDetail("cancelJobButton");
    clickInDetail("retryButton");
    QMessageBox* asked = shownBox("keptJobQuestion");
    ASSERT_TRUE(asked) << "the retry asked nothing";
    ASSERT_TRUE(button(asked, QStringLiteral("Neu transkribieren")));

    start->release();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        QApplication::processEvents();
        return t->cloudJobId() == QStringLiteral("job-unterwegs");
    }, 20000)) << "the start's answer was not kept while the box stood open";
    ASSERT_TRUE(MeetingActionGate::keptJobFits(*t));
    click(button(asked, QStringLiteral("Neu transkribieren")));
    start.reset();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        clock.advance(5000);
        QApplication::processEvents();
        return settled(title) && !appState->pipeline().transcriptions().isWaiting(t->id());
    }, 60000)) << t->statusRaw().toStdString();
    EXPECT_EQ(fake.requestCount(kUploadURL), 1) << "the audio went up a second time";
    EXPECT_EQ(fake.requestCount(kStart), 1) << "a second job was started and charged";
    EXPECT_EQ(jobsAskedAbout(), QSet<QString> {QStringLiteral("job-unterwegs")});
    EXPECT_NE(t->statusRaw(), QStringLiteral("failed")) << t->errorMessage().value_or(QString()).toStdString();
    EXPECT_TRUE(t->rawTranscriptText());
}
