/*
 * Drives a real WelcomeView with an idle recorder, a pinned clock and a cloud backend under the
 * test's control, and reads the page through its widgets' object names. Meetings and customers go
 * into the shared DatabaseService; after a save the page counts them off the main thread, so the
 * tests poll with waitUntil before they compare figures. The account card follows auth through
 * restoring, signed out and signed in. SetUp starts the sign-in services ahead of the view, which
 * is handed auth when it is built.
 */
#include "views/welcome/WelcomeView.h"

#include "app/AppState.h"
#include "localization/L10n.h"
#include "models/Customer.h"
#include "models/Transcription.h"
#include "presentation/MainWindowViewModel.h"
#include "presentation/settings/Changelog.h"
#include "services/store/DatabaseService.h"
#include "support/CloudTestUtil.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"
#include "support/ui/FindWidget.h"
#include "support/ui/ScreenShots.h"
#include "views/shared/KitLabel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
using UiTest::find;

// Does not call save() itself, so a test can add several meetings and let one save() announce them
// together. The duration is in seconds: 600 counts as ten minutes on the page.
std::shared_ptr<Transcription> meeting(const QString& status, double duration, const std::optional<QString>& text)
{
    auto t = DatabaseService::shared().createTranscription(QStringLiteral("M"), QDateTime::currentDateTimeUtc(), nullptr,
        std::nullopt, QStringLiteral("de"), false);
    t->setStatusRaw(status);
    t->setDuration(duration);
    t->setTranscriptText(text);
    return t;
}

// Joined with single spaces, so words(3) is "Wort Wort Wort" and words(0) an empty text; the word
// count expected on the page can be read off the arguments.
QString words(int count)
{
    QStringList w;
    for (int i = 0; i < count; ++i)
        w << QStringLiteral("Wort");
    return w.join(QLatin1Char(' '));
}

// Members are built in the order written and go in reverse: the clock is pinned before state and
// window exist, and window, which is built on state, goes before it. The CloudSignInRig base is
// constructed ahead of them and outlives them.
class WelcomeViewTest : public ::testing::Test, protected CloudSignInRig {
protected:
    // 18:00 on the user's clock.
    ManualClock clock {QDateTime(QDate(2026, 3, 14), QTime(18, 0))};
    ManualClock::Scope clockScope {clock};
    AppState state {std::make_unique<IdleRecorder>()};
    MainWindowViewModel window {state};

    void SetUp() override { startSignInServices(); }

    // The restore is waited for before a session is saved, so the two do not overlap. A failed
    // ASSERT leaves only this helper; the calling test runs on.
    void signIn()
    {
        bool restored = false;
        auth->restoreSession([&] { restored = true; });
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return restored; }));
        auth->saveSession(backend.accessToken(), backend.refreshToken(), QStringLiteral("anna@example.com"),
            QStringLiteral("user-7"));
        // Set before the refresh that fetches it: 100 cents become the 60 minutes, or 1 h 0 min,
        // that the account row is expected to show.
        backend.setBalanceCents(100);
        bool fetched = false;
        auth->refreshBalance([&] { fetched = true; });
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return fetched; }));
    }

    static QString textOf(QWidget* root, const char* name)
    {
        // A label that is not found reads as an empty string, which compares equal to an empty
        // text. A test that expects no text has to establish in another way that the label exists.
        auto* l = find<QLabel>(root, name);
        return l ? l->text() : QString();
    }
    static bool shown(QWidget* root, const char* name)
    {
        // isVisibleTo asks whether the widget would be visible once root is shown, so the answer
        // also holds for a view that is not on screen. A missing widget counts as not shown.
        QWidget* w = find(root, name);
        return w && w->isVisibleTo(root);
    }
};
}

// Takes one view through an empty library, a first save and a later change without rebuilding it,
// so each step builds on the figures of the one before.
TEST_F(WelcomeViewTest, GreetsCountsAndFollowsSaves)
{
    signIn();
    WelcomeView view(state, window, auth.get());
    view.resize(820, 900);
    view.show();
    QApplication::processEvents();

    EXPECT_EQ(textOf(&view, "greetingText"), QStringLiteral("Guten Abend!"));
    // An empty library: no figures, the invitation to record.
    EXPECT_TRUE(TestEnvironment::waitUntil(
        [&] { return textOf(&view, "heroSubtitle") == QStringLiteral("Starte deine erste Aufnahme — einfach auf den Button klicken."); }))
        << textOf(&view, "heroSubtitle").toStdString();
    EXPECT_FALSE(shown(&view, "statsRowSection"));

    // The account from the backend.
    EXPECT_TRUE(shown(&view, "signedInRow"));
    EXPECT_FALSE(shown(&view, "signInButton"));
    EXPECT_EQ(textOf(&view, "accountEmail"), QStringLiteral("anna@example.com"));
    EXPECT_EQ(textOf(&view, "accountBalance"), QStringLiteral("60 Min · ~1 h 0 min Guthaben"));

    // Two finished meetings (85 minutes, 1000 words), one still running, two companies.
    meeting(QStringLiteral("complete"), 3000, words(600));
    // 3000 and 2100 seconds make 5100, which is 85 minutes or 1 Std. 25 Min.; 600 and 400 words
    // make 1000, shown as 1,0k.
    meeting(QStringLiteral("complete"), 2100, words(400));
    // Its 600 seconds and 50 words must stay out of the figures until its status turns to
    // complete.
    auto running = meeting(QStringLiteral("transcribing"), 600, words(50));
    DatabaseService::shared().modelContext().insert(Customer::create(QStringLiteral("Acme")));
    DatabaseService::shared().modelContext().insert(Customer::create(QStringLiteral("Globex")));
    ASSERT_TRUE(DatabaseService::shared().save());
    // The other figures are read below without a further wait, so they have to arrive together
    // with this one.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return textOf(&view, "statTranscriptsValue") == QLatin1String("2"); }));
    EXPECT_TRUE(shown(&view, "statsRowSection"));
    EXPECT_EQ(textOf(&view, "statTranscriptsLabel"), QStringLiteral("Transkripte"));
    EXPECT_EQ(textOf(&view, "statMinutesValue"), QStringLiteral("1 Std. 25 Min."));
    EXPECT_EQ(textOf(&view, "statCustomersValue"), QStringLiteral("2"));
    EXPECT_EQ(textOf(&view, "statWordsValue"), QStringLiteral("1,0k"));
    EXPECT_TRUE(shown(&view, "statWords"));
    EXPECT_EQ(textOf(&view, "heroSubtitle"), QStringLiteral("Bereit für dein nächstes Meeting?"));

    // The third meeting finishes: the page counts it without being reopened.
    running->setStatus(TranscriptionStatus::complete);
    ASSERT_TRUE(DatabaseService::shared().save());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return textOf(&view, "statTranscriptsValue") == QLatin1String("3"); }));
    // The third meeting's 600 seconds join the 5100 from before: 5700 seconds are 95 minutes.
    EXPECT_EQ(textOf(&view, "statMinutesValue"), QStringLiteral("1 Std. 35 Min."));

    // The newest release first, marked as new.
    const QList<ChangelogEntry>& log = Changelog::changelog();
    // front() needs an entry, so an empty log ends the test here.
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(textOf(&view, "newsVersion0"), QStringLiteral("v") + log.front().version);
    // Its date through the interface's formatter, not as stored ("2026-09-22").
    const QDate released = QDate::fromString(log.front().date, QStringLiteral("yyyy-MM-dd"));
    ASSERT_TRUE(released.isValid());
    EXPECT_EQ(textOf(&view, "newsDate0"), L10n::abbreviatedDate(released));
    EXPECT_TRUE(shown(&view, "newsNewBadge"));
    if (log.size() > 1)
        EXPECT_EQ(textOf(&view, "newsVersion1"), QStringLiteral("v") + log.at(1).version);

    // "Neue Aufnahme" asks the window for the recorder.
    QSignalSpy recorder(&window, &MainWindowViewModel::recorderRequested);
    // The spy has to exist before the click. It is read without a wait, so the request must be
    // emitted within click() itself.
    find<QAbstractButton>(&view, "newRecordingButton")->click();
    EXPECT_EQ(recorder.count(), 1);

    // Compared with an empty list instead of by size, so a failure prints the texts that are cut
    // off.
    EXPECT_EQ(ScreenShots::clippedTexts(&view), QStringList());
    ScreenShots::render(QStringLiteral("welcome"), [&]() -> QWidget* {
        // With its figures in place before the picture is taken.
        auto* page = new WelcomeView(state, window, auth.get());
        page->show();
        TestEnvironment::waitUntil([&] { return page->findChild<QWidget*>(QStringLiteral("statsRow"))->isVisibleTo(page); });
        return page;
    }, QSize(820, 900));
}

// The library is counted off the main thread; until then a library with
// meetings is neither invited to its first recording nor shown as empty, and
// the count's arrival moves nothing on the page.
TEST_F(WelcomeViewTest, ALibraryWithMeetingsIsNeverInvitedToItsFirstRecording)
{
    meeting(QStringLiteral("complete"), 600, words(10));
    ASSERT_TRUE(DatabaseService::shared().save());
    WelcomeView view(state, window, auth.get());
    view.resize(820, 900);
    view.show();
    QWidget* page = find(&view, "welcomePage");
    // Measured before the test turns the event loop, while the figures are still pending. The
    // subtitle is empty here, yet must already take up the height of its later line.
    const int pageHeight = page->heightForWidth(page->width());
    const int cardsTop = find(&view, "cardsRow")->y();
    const int lineHeight = find<QLabel>(&view, "heroSubtitle")->height();
    EXPECT_EQ(textOf(&view, "heroSubtitle"), QString());
    EXPECT_FALSE(shown(&view, "statsRow"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return textOf(&view, "statTranscriptsValue") == QLatin1String("1"); }));
    EXPECT_EQ(textOf(&view, "heroSubtitle"), QStringLiteral("Bereit für dein nächstes Meeting?"));
    EXPECT_TRUE(shown(&view, "statsRow"));
    // Lets any layout change caused by the new figures take effect; without it, stale geometry
    // could pass the comparisons below.
    QApplication::processEvents();
    EXPECT_EQ(find<QLabel>(&view, "heroSubtitle")->height(), lineHeight);
    EXPECT_EQ(page->heightForWidth(page->width()), pageHeight);
    EXPECT_EQ(find(&view, "cardsRow")->y(), cardsTop);
}

// The count begins while the window that holds the page is still being
// built, so the figures may be in place at its first paint.
TEST_F(WelcomeViewTest, TheLibraryIsCountedBeforeThePageShows)
{
    meeting(QStringLiteral("complete"), 600, words(10));
    ASSERT_TRUE(DatabaseService::shared().save());
    // There is no show() here: the count has to start without one, and the row is checked with
    // isVisibleTo because isVisible() is false inside a hidden window.
    WelcomeView view(state, window, auth.get());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return textOf(&view, "statTranscriptsValue") == QLatin1String("1"); }));
    EXPECT_TRUE(find<QWidget>(&view, "statsRowSection")->isVisibleTo(&view));
}

TEST_F(WelcomeViewTest, SignedOutAndRestoring)
{
    // This test has not called restoreSession yet, and auth reports itself as restoring until that
    // has run.
    WelcomeView view(state, window, auth.get());
    view.resize(820, 900);
    view.show();
    QApplication::processEvents();
    // While the stored sign-in is restored only the loading row shows.
    EXPECT_TRUE(auth->isRestoringSession());
    EXPECT_TRUE(shown(&view, "accountLoadingRow"));
    EXPECT_FALSE(shown(&view, "signedOutRow"));
    EXPECT_FALSE(shown(&view, "signedInRow"));

    bool restored = false;
    auth->restoreSession([&] { restored = true; });
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return restored; }));
    auth->logout(); // a session an earlier test left behind
    EXPECT_FALSE(shown(&view, "accountLoadingRow"));
    // Read straight after logout() without a wait, so the row must have switched by the time that
    // call returns.
    EXPECT_TRUE(shown(&view, "signedOutRow"));
    EXPECT_EQ(textOf(&view, "accountSignedOutTitle"), QStringLiteral("Nicht angemeldet"));
    EXPECT_EQ(textOf(&view, "accountCardHeader"), QStringLiteral("CLOUD-KONTO")) << "the card's name in the interface's language";
    EXPECT_TRUE(shown(&view, "signInButton"));
    EXPECT_EQ(ScreenShots::clippedTexts(&view), QStringList());

    ScreenShots::render(QStringLiteral("welcome-signed-out"), [&]() -> QWidget* {
        return new WelcomeView(state, window, auth.get());
    }, QSize(820, 900));
}
