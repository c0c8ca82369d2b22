// A quit while paid analyses are out, through the real application: what the
// store keeps, what the quit's question names and what it lets start.
#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "app/analysis/MeetingSummaryService.h"
#include "core/SettingsKeys.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/ModelContext.h"
#include "services/analysis/AnalysisCalls.h"
#include "app/AppStateSpeakerConfirmation.h"
#include "services/speakers/SpeakerConfirmationService.h"
#include "services/store/DatabaseService.h"
#include "support/FakeBackend.h"
#include "support/HeldAnswer.h"
#include "support/ManualClock.h"
#include "support/StoreRestarts.h"
#include "support/TestEnvironment.h"
#include "views/AppWindowRegistry.h"
#include "views/HalvoraApp.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
const QString kAnalyze = QStringLiteral("/api/analyze");

// Members are initialised in declaration order, and the application relies on it: the manual clock
// and its scope stand first, then the onboarding setting is written, and only then is the
// application built. Teardown runs the other way, so the application is gone before the clock
// scope ends.
struct Launched {
    ManualClock clock;
    ManualClock::Scope scope {clock};
    // The value is never read. The initialiser is there for its side effect, which has to happen
    // before the next member, the application, is constructed.
    bool onboarded = [] {
        UserDefaults::standard().setBool(SettingsKeys::onboardingCompleted, true);
        return true;
    }();
    HalvoraApp app;
    QList<int> exitCodes;

    Launched()
    {
        // Replaced before launch, so a quit records its code here instead of ending the test
        // process. A list rather than a flag lets the tests tell no quit (empty), one clean quit
        // ({0}) and a quit carried out twice.
        app.delegate().terminate = [this](int code) { exitCodes.append(code); };
        app.delegate().exportDatabaseDump = [] { };
        app.launch();
        clock.advance(1000);
    }
    QWidget* main() const { return app.windows().window(QStringLiteral("main")); }
    QAction* quit() const { return app.findChild<QAction*>(QStringLiteral("quitCommand")); }

    // The library row of `title`, right-clicked, and `entry` chosen in its menu.
    void chooseInRowMenu(const QString& title, const QString& entry) const
    {
        // The ASSERT macros below return from this function only, not from the test that called
        // it. After a failure here the caller goes on and usually fails again at its wait for the
        // request.
        auto* sidebar = main()->findChild<QListView*>(QStringLiteral("sidebarList"));
        ASSERT_NE(sidebar, nullptr);
        // The library is reached by position: row 2 is the third sidebar entry, so a reordered
        // sidebar needs a new index here. The list is looked up only after the click's events have
        // been processed.
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualRect(sidebar->model()->index(2, 0)).center());
        QApplication::processEvents();
        auto* list = main()->findChild<QListView*>(QStringLiteral("libraryList"));
        ASSERT_NE(list, nullptr);
        QModelIndexList rows;
        // The match is repeated until the row has appeared in the model. It stops at the first
        // hit, so the size is 0 or 1 and two meetings of the same title would not be noticed;
        // callers need distinct titles.
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            rows = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, title, 1, Qt::MatchExactly);
            return rows.size() == 1;
        }));
        bool chosen = false;
        // Queued before the menu is opened, because the signal below does not return while the
        // menu is up. The timer fires inside the menu's own event loop, which is also why
        // capturing locals by reference works.
        QTimer::singleShot(0, list, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_TRUE(menu);
            for (QAction* a : menu->actions())
                if (a->text() == entry) {
                    chosen = true;
                    a->trigger();
                }
            // Closed even if no entry matched, so that control comes back to the check of the flag
            // and the missing entry is reported instead of the test hanging.
            menu->close();
        });
        emit list->customContextMenuRequested(list->visualRect(rows.front()).center());
        ASSERT_TRUE(chosen) << "no entry " << entry.toStdString();
    }
};

// Answers the next modal message box with the button showing that text,
// after noting what it says.
void answerNextAlert(const QString& buttonText, QString* said = nullptr)
{
    // Must be called before the action that opens the box, since that action blocks until the box
    // is closed. The button text is captured by value because this function has returned by the
    // time the timer fires; the string behind the pointer has to live until then.
    QTimer::singleShot(0, [buttonText, said] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        if (said)
            *said = box->informativeText();
        // Button texts may carry a mnemonic marker, so "&Abbrechen" is compared as "Abbrechen".
        // The text is a copy, and the button itself keeps its marker.
        for (QAbstractButton* b : box->buttons())
            if (b->text().remove(QLatin1Char('&')) == buttonText)
                return b->click();
        ADD_FAILURE() << "no button " << buttonText.toStdString();
    });
}

bool signInWithCredit(FakeBackend& fake)
{
    // The backend address has to be exported before the sign-in at the end, which already talks to
    // the fake.
    fake.exportAsBackendURL();
    fake.addAccount(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), QStringLiteral("user-7"));
    fake.setBalanceCents(5000);
    return TestEnvironment::signIn();
}

FakeBackend::Reply summaryAnswer(const QString& summary)
{
    // The analysis travels as JSON inside a JSON string: this inner object is serialised first and
    // then placed as plain text under "result" in the outer reply.
    const QString result = QString::fromUtf8(QJsonDocument(QJsonObject {{"summary", summary}, {"hashtags", QJsonArray {QStringLiteral("Neu")}}})
                                                 .toJson(QJsonDocument::Compact));
    // The amounts match the credit given at sign-in: 5000 cents less a cost of 2 leaves 4998. The
    // balance is a constant, so a second answer in the same test reports 4998 again.
    return FakeBackend::Reply::json({{"result", result}, {"review_items", QJsonArray {}}, {"cost_cents", 2}, {"new_balance_cents", 4998}});
}

std::shared_ptr<Transcription> transcribedMeeting(const QString& title)
{
    ModelContext& ctx = DatabaseService::shared().modelContext();
    auto t = Transcription::create(title, QDateTime(QDate(2026, 3, 2), QTime(9, 30)), QStringLiteral("de"));
    ctx.insert(t);
    // The utterances come before the transcript text, which is generated from them.
    t->setUtterances({Utterance(QStringLiteral("A"), QString::fromUtf8("Wir planen das dritte Quartal."), 0, 3)});
    t->setTranscriptText(t->generateFormattedTranscript());
    t->setStatus(TranscriptionStatus::complete);
    // EXPECT instead of ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(DatabaseService::shared().save());
    return t;
}
}

// The library's "Analyse neu generieren" keeps the summary, hashtags and
// keywords a meeting has until the new ones are stored: a quit by the box or
// by the system while the answer is out leaves them standing for the next
// start, beside the note of the call that was lost.
TEST(PaidCallsAtQuitTest, ARegeneratedAnalysisLeftByAQuitKeepsTheOneBefore)
{
    FakeBackend fake;
    ASSERT_TRUE(signInWithCredit(fake));
    for (const bool bySystem : {false, true}) {
        SCOPED_TRACE(bySystem ? "SIGTERM" : "Trotzdem beenden");
        // Both rounds share one backend, so the log is emptied for the count of one request at the
        // end to cover this round alone.
        fake.clearLog();
        const QString title = bySystem ? QStringLiteral("Vertrieb Nord") : QStringLiteral("Vertrieb Süd");
        // Only the id outlives the inner block. The meeting object is let go there, and the check
        // after the restart looks the meeting up afresh.
        QUuid id;
        {
            const auto t = transcribedMeeting(title);
            id = t->id();
            // All three old values are saved before the launch. The held answer brings another
            // summary and the hashtag "Neu", so an overwrite would show in the comparisons below.
            t->setSummary(QStringLiteral("Alte Zusammenfassung"));
            t->setKeyTopics(QStringList {QStringLiteral("Quartal")});
            t->setKeywords(QStringList {QStringLiteral("Budget")});
            ASSERT_TRUE(DatabaseService::shared().save());
        }
        HeldAnswer held(fake, kAnalyze, summaryAnswer(QStringLiteral("Neue Zusammenfassung")));
        {
            Launched l;
            l.chooseInRowMenu(title, QStringLiteral("Analyse neu generieren"));
            ASSERT_TRUE(TestEnvironment::waitUntil([&] { return held.asked() == 1; }));
            if (bySystem) {
                l.app.delegate().requestQuit(AppDelegate::QuitSource::System);
            } else {
                // The answer is lined up first, as triggering the command returns only once the
                // question is closed. The system's quit in the other branch gets no such answer,
                // since it is expected to ask nothing.
                answerNextAlert(QStringLiteral("Trotzdem beenden"));
                l.quit()->trigger();
            }
            EXPECT_EQ(l.exitCodes, QList<int> {0});
        }
        held.release(true);
        StoreRestarts::restart();
        const auto again = DatabaseService::shared().modelContext().find<Transcription>(id);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->summary(), QStringLiteral("Alte Zusammenfassung")) << "the quit took the summary along";
        EXPECT_EQ(again->keyTopics(), QStringList {QStringLiteral("Quartal")});
        EXPECT_EQ(again->keywords(), QStringList {QStringLiteral("Budget")});
        // No application is launched after this restart, so the test itself runs the clean-up of
        // leftover calls before it looks for the note of the lost one.
        AnalysisCalls::endLeftovers(*again, false);
        EXPECT_TRUE(AnalysisCalls::lostCall(*again, AnalysisCalls::Kind::summary)) << "the lost call is not noted";
        EXPECT_EQ(fake.requestCount(kAnalyze), 1);
    }
}

// While the quit's question stands nothing paid is sent: a meeting confirmed
// meanwhile waits with its summary. The question names what is out when it
// is answered. Called off, the summary that waited goes out; the quit gone
// through, the next start asks it once signed in.
TEST(PaidCallsAtQuitTest, NothingPaidStartsWhileTheQuitIsAsked)
{
    FakeBackend fake;
    ASSERT_TRUE(signInWithCredit(fake));
    ModelContext& ctx = DatabaseService::shared().modelContext();
    // The order of the rounds matters: the called-off one leaves through "continue" before the
    // store is restarted, so the context taken above is still good for the second round. After the
    // restart the context is fetched anew.
    for (const bool quitAnyway : {false, true}) {
        SCOPED_TRACE(quitAnyway ? "Trotzdem beenden" : "Abbrechen");
        fake.clearLog();
        const QString first = quitAnyway ? QStringLiteral("Drittes") : QStringLiteral("Erstes");
        const QString second = quitAnyway ? QStringLiteral("Viertes") : QStringLiteral("Zweites");
        const auto out = transcribedMeeting(first);
        const auto confirmed = transcribedMeeting(second);
        confirmed->setStatus(TranscriptionStatus::needsSpeakerAssignment);
        ASSERT_TRUE(DatabaseService::shared().save());
        const QUuid secondID = confirmed->id();
        // Held by pointer so that each branch can end it at its own moment: the called-off round
        // while the application still runs, the other after it is gone.
        auto held = std::make_unique<HeldAnswer>(fake, kAnalyze, summaryAnswer(QStringLiteral("Das Team plant.")));
        {
            Launched l;
            // Marked only after the launch, because a start takes up meetings left in this state
            // by itself. Here the call is to come from the direct request below, once.
            out->setStatus(TranscriptionStatus::analyzing);
            ASSERT_TRUE(DatabaseService::shared().save());
            MeetingSummaryService::performConfirmedSummary(out->id(), ctx, &l.app.appState());
            ASSERT_TRUE(TestEnvironment::waitUntil([&] { return held->asked() == 1; }));
            // Stays at -1 if no box was found, so the comparison with 1 fails then too instead of
            // passing on a count that was never taken.
            int askedWhileOpen = -1;
            QString said;
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                SpeakerConfirmationService::confirm(*confirmed, l.app.appState());
                // The confirmation's start runs from the event loop: it either reaches the backend or waits.
                EXPECT_TRUE(TestEnvironment::waitUntil([&] {
                    // A count still at 1 could merely mean that the start has not run yet. The log
                    // line shows that it ran and was held back, so the wait ends on a definite
                    // outcome either way.
                    return held->asked() > 1 || TestEnvironment::readLog().contains(QStringLiteral("Auto-Summary held back while the quit is asked"));
                }));
                // Read before the click: calling the quit off lets the waiting summary go, and a
                // later reading could already be 2.
                askedWhileOpen = held->asked();
                said = box->informativeText();
                for (QAbstractButton* b : box->buttons())
                    if (b->text().remove(QLatin1Char('&')) == (quitAnyway ? QStringLiteral("Trotzdem beenden") : QStringLiteral("Abbrechen")))
                        return b->click();
            });
            l.quit()->trigger();
            EXPECT_EQ(askedWhileOpen, 1) << "a paid summary went out while the quit was asked";
            EXPECT_TRUE(said.contains(QString::fromUtf8("Zusammenfassung von „%1“").arg(first))) << said.toStdString();
            EXPECT_EQ(l.exitCodes.size(), quitAnyway ? 1 : 0);
            if (!quitAnyway) {
                // Two requests are the one sent before the question and the one held back during
                // it. The held answer also catches the second, so both summaries arrive only after
                // it is dropped.
                EXPECT_TRUE(TestEnvironment::waitUntil([&] { return held->asked() == 2; })) << "the summary that waited never went out";
                held.reset();
                ASSERT_TRUE(TestEnvironment::waitUntil([&] { return confirmed->summary().has_value() && out->summary().has_value(); }));
                EXPECT_EQ(fake.requestCount(kAnalyze), 2);
                continue;
            }
        }
        held->release(true);
        held.reset();
        // The next start needs an ordinary reply in place, and an empty log, before it is
        // launched, as it may ask as soon as it is signed in.
        fake.setReply(kAnalyze, summaryAnswer(QStringLiteral("Das Team plant.")));
        fake.clearLog();
        StoreRestarts::restart();
        Launched next;
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            const auto t = DatabaseService::shared().modelContext().find<Transcription>(secondID);
            return t && t->summary().has_value();
        })) << "the summary the confirmation was due is never asked";
        // Only the confirmed meeting is asked for. The first meeting's call had already been sent
        // when the program quit, and it is not paid for a second time.
        EXPECT_EQ(fake.requestCount(kAnalyze), 1);
    }
}

// The answer the question waited for arrives while it stands: the quit goes
// on, and the profile review that answer would start is not sent.
TEST(PaidCallsAtQuitTest, ASummaryArrivingWhileTheQuitIsAskedStartsNoReview)
{
    FakeBackend fake;
    ASSERT_TRUE(signInWithCredit(fake));
    Launched l;
    ModelContext& ctx = DatabaseService::shared().modelContext();
    const auto t = transcribedMeeting(QStringLiteral("Einzeln"));
    // The attendee gives the arriving summary a profile to review. Without one, the absence of a
    // review request at the end would prove little.
    auto anna = StoredParticipant::create(QStringLiteral("Anna Berg"), std::nullopt, std::nullopt, nullptr);
    ctx.insert(anna);
    t->setAttendees({anna.get()});
    t->setStatus(TranscriptionStatus::analyzing);
    ASSERT_TRUE(DatabaseService::shared().save());
    HeldAnswer held(fake, kAnalyze, summaryAnswer(QStringLiteral("Das Team plant.")));
    MeetingSummaryService::performConfirmedSummary(t->id(), ctx, &l.app.appState());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return held.asked() == 1; }));
    bool closedItself = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // Released from inside the box's event loop, so the answer arrives while the question
        // stands. No button is pressed; the box has to close by itself within the limit of 5000.
        held.release();
        closedItself = TestEnvironment::waitUntil([&] { return !box->isVisible(); }, 5000);
        // Ends the question if it did not close, so the command returns and the test fails on the
        // flag rather than hanging.
        if (!closedItself)
            box->reject();
    });
    l.quit()->trigger();
    EXPECT_TRUE(closedItself) << "the box stood on after the answer it named";
    EXPECT_EQ(t->summary(), QStringLiteral("Das Team plant."));
    EXPECT_EQ(l.exitCodes, QList<int> {0});
    // Waits for either outcome, so that a count of zero means the review was held back and not
    // that it had yet to start.
    EXPECT_TRUE(TestEnvironment::waitUntil([&] {
        return fake.requestCount(QStringLiteral("/api/review")) > 0 || TestEnvironment::readLog().contains(QStringLiteral("Review held back while the quit is asked"));
    }));
    EXPECT_EQ(fake.requestCount(QStringLiteral("/api/review")), 0) << "a paid review went out while the quit was asked";
}

// A call whose meeting was deleted is named by no question: the quit asks
// nothing, rather than name an empty call.
TEST(PaidCallsAtQuitTest, ACallOfADeletedMeetingIsNotAskedAbout)
{
    FakeBackend fake;
    ASSERT_TRUE(signInWithCredit(fake));
    Launched l;
    ModelContext& ctx = DatabaseService::shared().modelContext();
    const auto t = transcribedMeeting(QStringLiteral("Weg"));
    t->setStatus(TranscriptionStatus::analyzing);
    ASSERT_TRUE(DatabaseService::shared().save());
    HeldAnswer held(fake, kAnalyze, summaryAnswer(QStringLiteral("Das Team plant.")));
    MeetingSummaryService::performConfirmedSummary(t->id(), ctx, &l.app.appState());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return held.asked() == 1; }));
    // Deleted while the answer is still held, so the call is out but its meeting is gone when the
    // quit looks for what to name.
    l.app.appState().deleteMeetings(ctx, {t});
    QString asked;
    QTimer::singleShot(0, [&] {
        // No assertion on the box, since its absence is the expected case. Should one appear, its
        // text is kept for the failure message and the box is rejected so the test can go on.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            asked = box->informativeText();
            box->reject();
        }
    });
    l.quit()->trigger();
    EXPECT_TRUE(asked.isEmpty()) << asked.toStdString();
    EXPECT_EQ(l.exitCodes, QList<int> {0});
    held.release(true);
}

// The system ends the program while the quit's question stands (SIGTERM, the
// session's end): its quit leaves the box unanswered, and that is no quit
// called off. The summary a confirmation held back meanwhile stays for the
// next start instead of going out as the program ends.
TEST(PaidCallsAtQuitTest, ASystemQuitWhileTheQuitIsAskedLetsNothingPaidGo)
{
    FakeBackend fake;
    ASSERT_TRUE(signInWithCredit(fake));
    ModelContext& ctx = DatabaseService::shared().modelContext();
    const auto out = transcribedMeeting(QStringLiteral("Erstes"));
    const auto confirmed = transcribedMeeting(QStringLiteral("Zweites"));
    confirmed->setStatus(TranscriptionStatus::needsSpeakerAssignment);
    ASSERT_TRUE(DatabaseService::shared().save());
    HeldAnswer held(fake, kAnalyze, summaryAnswer(QStringLiteral("Das Team plant.")));
    Launched l;
    // The real end leaves every event loop, the question's with it.
    l.app.delegate().terminate = [&](int code) {
        // Takes the place of the recorder set at construction, so it has to note the code itself
        // before closing the box.
        l.exitCodes.append(code);
        // The box ends as rejected without a button having been clicked. The quit must tell this
        // from "Abbrechen", which would let the held summary go.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->done(QDialog::Rejected);
    };
    out->setStatus(TranscriptionStatus::analyzing);
    ASSERT_TRUE(DatabaseService::shared().save());
    MeetingSummaryService::performConfirmedSummary(out->id(), ctx, &l.app.appState());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return held.asked() == 1; }));
    QTimer::singleShot(0, [&] {
        ASSERT_NE(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()), nullptr);
        SpeakerConfirmationService::confirm(*confirmed, l.app.appState());
        EXPECT_TRUE(TestEnvironment::waitUntil([&] {
            return TestEnvironment::readLog().contains(QStringLiteral("Auto-Summary held back while the quit is asked"));
        }));
        // Called from within the question's event loop: the code is recorded and the box closed
        // here, and only then does the outer quit command return.
        l.app.delegate().requestQuit(AppDelegate::QuitSource::System);
    });
    l.quit()->trigger();
    // Exactly one entry: the system's quit ends the program, and the interrupted command must not
    // add a second.
    EXPECT_EQ(l.exitCodes, QList<int> {0});
    // Gives a start that was wrongly queued the chance to run and be logged before the log is
    // read.
    QApplication::processEvents();
    EXPECT_FALSE(TestEnvironment::readLog().contains(QStringLiteral("held analysis start(s) go on"))) << "a paid summary went out as the program ended";
    EXPECT_FALSE(confirmed->isSummaryInProgress());
    // Still due but with no call running is the state in which the next start picks the summary
    // up.
    EXPECT_EQ(confirmed->status(), TranscriptionStatus::analyzing) << "the next start would not ask its summary";
    held.release(true);
}
