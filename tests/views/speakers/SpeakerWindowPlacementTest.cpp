// Where the speaker window opens, on a screen 1000 pixels high (the test runs
// on a screen of that size: see the test's registration): whole on the
// screen and over the main window, whether that is maximized or not.
#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "core/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "app/ReviewSheetContext.h"
#include "models/StoredParticipant.h"
#include "services/store/DatabaseService.h"
#include "support/ui/ShowActive.h"
#include "models/Transcription.h"
#include "support/ManualClock.h"
#include "views/AppWindowRegistry.h"
#include "views/HalvoraApp.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>

namespace {
struct Launched {
    ManualClock clock;
    ManualClock::Scope scope {clock};
    HalvoraApp app;

    Launched()
    {
        app.delegate().terminate = [](int) {};
        app.delegate().exportDatabaseDump = [] {};
        app.launch();
        clock.advance(1000);
    }
    QWidget* window(const char* id) const { return app.windows().window(QString::fromLatin1(id)); }

    QWidget* openSpeakers()
    {
        app.windows().open(QStringLiteral("speaker-assignment"));
        QApplication::processEvents();
        return window("speaker-assignment");
    }
    void closeSpeakers()
    {
        window("speaker-assignment")->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

int distance(QPoint a, QPoint b) { return (a - b).manhattanLength(); }

// The placement assumes a title bar and borders before the window manager
// has drawn any; the real frame differs by a few pixels.
constexpr int kFrameSlack = 40;
}

TEST(SpeakerWindowPlacementTest, OpensWholeOnTheScreenOverTheMainWindow)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(area.height(), 1000) << "runs on the screen of its registration";
    Launched l;
    l.app.appState().setSpeakerAssignmentTranscription(
        Transcription::create(QStringLiteral("Weekly"), QDateTime::currentDateTime(), QStringLiteral("de")));
    QWidget* main = l.window("main");
    ASSERT_NE(main, nullptr);

    // The main window at its default size, low on the screen: the speaker
    // window is as tall as the main window and would hang below the screen
    // when opened at its own height from the main window's top.
    const struct {
        const char* what;
        QRect main;
    } cases[] = {
        {"low on the screen", QRect(560, 290, 1000, 700)},
        {"at the top left", QRect(0, 0, 1000, 700)},
        {"at the right edge", QRect(600, 150, 1000, 700)},
    };
    for (const auto& c : cases) {
        main->showNormal();
        main->setGeometry(c.main);
        QApplication::processEvents();
        QWidget* speakers = l.openSpeakers();
        ASSERT_NE(speakers, nullptr);
        const QRect frame = speakers->frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << c.what << ": " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                          << frame.height();
        EXPECT_EQ(speakers->size(), QSize(900, 700)) << c.what << ": room enough for its own size";
        // Centred over the main window as far as the screen allows.
        const QPoint wanted(std::clamp(main->frameGeometry().center().x(), area.left() + frame.width() / 2,
                                area.right() - frame.width() / 2),
            std::clamp(main->frameGeometry().center().y(), area.top() + frame.height() / 2, area.bottom() - frame.height() / 2));
        EXPECT_LE(distance(frame.center(), wanted), kFrameSlack) << c.what;
        l.closeSpeakers();
    }

    // Maximized: over the middle of the main window, not at the screen's top left.
    main->showMaximized();
    QApplication::processEvents();
    QWidget* speakers = l.openSpeakers();
    const QRect frame = speakers->frameGeometry();
    EXPECT_TRUE(area.contains(frame));
    EXPECT_LE(distance(frame.center(), main->frameGeometry().center()), kFrameSlack)
        << frame.center().x() << "," << frame.center().y();
    l.closeSpeakers();
}

// The speaker window the user opened keeps the front and the focus when a
// profile review comes back meanwhile: the review's sheet waits for the user
// to be back in the main window, and opens there when the speaker window
// closes.
TEST(SpeakerWindowPlacementTest, AReviewThatComesMeanwhileWaitsForTheSpeakerWindow)
{
    UserDefaults::standard().setBool(SettingsKeys::onboardingCompleted, true);
    Launched l;
    l.app.appState().setSpeakerAssignmentTranscription(
        Transcription::create(QStringLiteral("Weekly"), QDateTime::currentDateTime(), QStringLiteral("de")));
    QWidget* main = l.window("main");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(UiTest::showActive(*main, QSize(1000, 700)));
    QWidget* speakers = l.openSpeakers();
    ASSERT_NE(speakers, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(speakers));

    auto context = std::make_shared<ReviewSheetContext>();
    context->meetingTitle = QStringLiteral("Weekly");
    auto person = StoredParticipant::create(QStringLiteral("Anna"), std::nullopt, std::nullopt, nullptr);
    DatabaseService::shared().modelContext().insert(person);
    context->diffsByParticipant = {{person, {ProfileDiffLine {QStringLiteral("add"), QStringLiteral("Segelt"), std::nullopt}}}};
    l.app.appState().setReviewSheetContext(context);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), speakers) << "the window the user asked for keeps the focus";
    auto* sheet = main->findChild<QDialog*>(QStringLiteral("reviewSheet"));
    EXPECT_TRUE(sheet == nullptr || !sheet->isVisible()) << "the review waits";

    // Back in the main window, the review is there.
    l.closeSpeakers();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main) || QApplication::activeWindow() != nullptr);
    QApplication::processEvents();
    sheet = main->findChild<QDialog*>(QStringLiteral("reviewSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
    sheet->reject();
}
