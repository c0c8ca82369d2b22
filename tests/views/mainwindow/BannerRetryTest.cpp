// The main window's error banner after a failed transcription: its retry
// transcribes the meeting again, and where the meeting's job may still run
// (its start went out and was never answered) it asks before a second job
// is paid for, as the meeting's own "Erneut versuchen" asks. The real main
// window with real mouse and key events, the fake backend on 127.0.0.1.
#include "services/store/MeetingActionGate.h"
#include "support/ui/ImportWindow.h"
#include "support/ui/ScreenShots.h"

#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace AudioTestUtil;
using namespace ImportWindow;

namespace {
const QString kUploadURL = QStringLiteral("/api/transcribe/upload-url");
const QString kStart = QStringLiteral("/api/transcribe/start");

class BannerRetryTest : public ImportWindowTest {
protected:
    // A hidden label counts as no banner, so text left over in an invisible label reads as empty
    // and cannot satisfy a wait.
    QString banner() const
    {
        auto* text = window->findChild<QLabel*>(QStringLiteral("errorBannerText"));
        return text && text->isVisible() ? text->text() : QString();
    }
    // Looks the box up afresh on each poll, since the click may open it only later. Gives null
    // when none becomes visible in time, which the caller has to check.
    QMessageBox* question() const
    {
        QMessageBox* box = nullptr;
        TestEnvironment::waitUntil([&] {
            box = window->findChild<QMessageBox*>(QStringLiteral("keptJobQuestion"));
            return box && box->isVisible();
        }, 2000);
        // After a timeout the pointer may still hold a box that exists but is hidden, so
        // visibility is tested again.
        return box && box->isVisible() ? box : nullptr;
    }
};
}

TEST_F(BannerRetryTest, TheBannersRetryAsksAboutAStartNeverAnsweredBeforeASecondJob)
{
    const QString audio = makeAudio(home(QStringLiteral("Aufnahmen/Kundentermin.m4a")), QStringLiteral("sine=frequency=440:duration=2"));
    auto t = Transcription::create(QStringLiteral("Kundentermin"), QDateTime(QDate(2026, 3, 2), QTime(9, 30)), QStringLiteral("de"));
    t->setAudioURL(QUrl::fromLocalFile(audio));
    t->setDuration(2);
    t->setStatusRaw(QStringLiteral("failed"));
    DatabaseService::shared().modelContext().insert(t);
    ASSERT_TRUE(DatabaseService::shared().save());

    // The start's connection breaks: the backend may have made a job.
    fake.setReply(kStart, FakeBackend::Reply::drop());
    appState->retryTranscription(t);
    // Waits for both the banner and the end of the job, so the retry below meets a meeting that is
    // no longer queued. Each poll moves the test's clock on by 1000.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        clock.advance(1000);
        return banner().startsWith(QStringLiteral("Transkription fehlgeschlagen")) && !appState->isQueuedOrActive(t);
    }, 30000)) << banner().toStdString();
    // These two checks pin down the case under test: a start without an answer and no job id to
    // resume.
    ASSERT_TRUE(t->cloudStartUnanswered());
    ASSERT_FALSE(t->cloudJobId());
    // Upload URL requests serve as the count of attempts: 1 here, still 1 while the question is
    // open, 2 once the user has agreed.
    EXPECT_EQ(fake.requestCount(kUploadURL), 1);
    // Without this the second start would be dropped as well.
    fake.clearScript(kStart);

    auto* retry = window->findChild<QAbstractButton*>(QStringLiteral("errorRetryButton"));
    ASSERT_TRUE(retry && retry->isVisible());
    QTest::mouseClick(retry, Qt::LeftButton);
    QMessageBox* asked = question();
    ASSERT_TRUE(asked) << "the banner's retry is refused instead of asking; the banner says: " << banner().toStdString();
    // The expected wording comes from the gate for the same action and meeting, so both ways of
    // retrying must ask the same question.
    EXPECT_EQ(asked->text(), *MeetingActionGate::now(MeetingAction::transcribe, *t).question);
    for (QAbstractButton* b : asked->buttons())
        EXPECT_NE(b->text(), QStringLiteral("Fortsetzen")) << "there is no job to continue";
    EXPECT_EQ(fake.requestCount(kUploadURL), 1) << "a second job before the answer";

    QAbstractButton* anew = nullptr;
    for (QAbstractButton* b : asked->buttons())
        if (b->text() == QStringLiteral("Neu transkribieren"))
            anew = b;
    ASSERT_TRUE(anew);
    QTest::mouseClick(anew, Qt::LeftButton);
    // At the click the meeting is failed and not queued, so the queue check alone could pass
    // before the new attempt begins.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        clock.advance(5000);
        return t->statusRaw() != QLatin1String("failed") && !appState->isQueuedOrActive(t);
    }, 30000)) << t->statusRaw().toStdString() << " " << banner().toStdString();
    EXPECT_EQ(fake.requestCount(kUploadURL), 2);
    EXPECT_FALSE(t->cloudStartUnanswered());

    // The question as the banner's retry puts it.
    t->setCloudStartUnanswered(true);
    // Declared outside the lambda because the returned box is a descendant of its window and would
    // be destroyed with it on return.
    std::vector<std::unique_ptr<MainWindowView>> screens;
    ScreenShots::render(QStringLiteral("banner-retry-start-unanswered-question"), [&]() -> QWidget* {
        screens.push_back(std::make_unique<MainWindowView>(*appState));
        MainWindowView* screen = screens.back().get();
        screen->resize(1000, 700);
        screen->show();
        ErrorNotice notice;
        notice.text = QStringLiteral("Transkription fehlgeschlagen");
        // The callback does nothing; the question has to come from the meeting and the flag set
        // below.
        notice.retry = [] {};
        notice.transcription = t;
        notice.retryTranscribes = true;
        appState->setErrorNotice(notice);
        QApplication::processEvents();
        if (auto* again = screen->findChild<QAbstractButton*>(QStringLiteral("errorRetryButton")))
            again->click();
        QApplication::processEvents();
        return screen->findChild<QMessageBox*>(QStringLiteral("keptJobQuestion"));
    });
}
