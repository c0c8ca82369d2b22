// The question before a new transcription, from the toolbar's "Neu
// transkribieren" and the header's speaker menu: it says that the user's own
// changes (an edited line, an assignment confirmed by hand) would be replaced,
// and says nothing of the kind when there are none.
#include "app/AppState.h"
#include "app/pipeline/TranscriptionPipeline.h"
#include "core/SettingsKeys.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/UserDefaults.h"
#include "app/analysis/MeetingSummaryService.h"
#include "services/analysis/AnalysisCalls.h"
#include "services/store/DatabaseService.h"
#include "support/AudioTestUtil.h"
#include "support/HeldAnswer.h"
#include "support/SpeakerFixtures.h"
#include "support/TestEnvironment.h"
#include "support/ui/DetailScreenFixture.h"
#include "support/ui/ScreenShots.h"
#include "views/mainwindow/transcription/TranscriptionDetailView.h"
#include "views/speakers/SpeakerAssignmentWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Searched for with contains() in the text askedFrom returns, so the whole sentence has to match
// character for character, umlauts included.
const QString kReplaced = QStringLiteral("Deine Änderungen am Transkript und die Sprecherzuordnung werden ersetzt.");

// The helpers split the work: fromToolbar and fromHeader only bring the question up, askedFrom
// runs one of them, reads the question and cancels it. A test can therefore ask several times in a
// row on the same meeting, each time with the transcript untouched.
class ReTranscribeQuestionTest : public DetailScreenFixture {
protected:
    ModelContext& ctx = DatabaseService::shared().modelContext();

    void SetUp() override
    {
        // Both settings are written before the base SetUp, so whatever it builds already finds
        // them in place.
        UserDefaults::standard().remove(SettingsKeys::libraryDetailTab);
        // The speaker work ends without a summary run that would hold the meeting.
        UserDefaults::standard().setBool(QStringLiteral("analysis.autoSummary"), false);
        DetailScreenFixture::SetUp();
    }

    // Transcribed, its speakers assigned and confirmed without the user.
    std::shared_ptr<Transcription> transcribed(const QString& title)
    {
        auto t = Transcription::create(title, QDateTime(QDate(2026, 3, 2), QTime(9, 30)), QStringLiteral("de"));
        // The title names the audio file, so each meeting in a test needs its own title. The clip
        // lasts two seconds, independent of the 60 set as duration below.
        t->setAudioURL(QUrl::fromLocalFile(AudioTestUtil::makeAudio(AudioTestUtil::home(title + QStringLiteral(".m4a")),
            QStringLiteral("sine=frequency=440:duration=2"))));
        t->setDuration(60);
        t->setStatusRaw(QStringLiteral("complete"));
        ctx.insert(t);
        auto anna = StoredParticipant::create(QStringLiteral("Anna Berg"), std::nullopt, std::nullopt, nullptr);
        auto jonas = StoredParticipant::create(QStringLiteral("Jonas Weber"), std::nullopt, std::nullopt, nullptr);
        ctx.insert(anna);
        ctx.insert(jonas);
        // The letters "A" and "B" are the keys by which the assignment below ties each line to
        // Anna or Jonas.
        t->setUtterances({Utterance(QStringLiteral("A"), QStringLiteral("Guten Morgen zusammen."), 1, 4),
            Utterance(QStringLiteral("B"), QStringLiteral("Wir sprechen über das Budget."), 5, 9)});
        SpeakerFixtures::assign(t.get(), {{"A", anna.get()}, {"B", jonas.get()}});
        // Runs after the assignment, which creates the mappings. The lock alone must not count as
        // the user's change: the first test expects no warning although these mappings are locked.
        for (SpeakerMapping* m : t->speakerMappings())
            m->setUserLocked(true);
        t->setTranscriptText(t->generateFormattedTranscript());
        // EXPECT, not ASSERT: the fatal form returns without a value and does not compile in a
        // function that returns one.
        EXPECT_TRUE(DatabaseService::shared().save());
        return t;
    }

    // The question's text, answered with Return where the question puts the
    // keyboard: that is "Abbrechen", never the paid run.
    QString askedFrom(const std::function<void()>& road)
    {
        // The road has to return while the question is still open, since the box is looked for
        // only afterwards; a box run modally with exec() would block here.
        road();
        QMessageBox* box = nullptr;
        // The lambda also fills box, which is used below only once the wait succeeded. Without a
        // question the marker text comes back, so a check for "Fortfahren?" fails and prints it.
        if (!TestEnvironment::waitUntil(
                [&] { return (box = view->findChild<QMessageBox*>(QStringLiteral("reTranscribeConfirm"))) && box->isVisible(); },
                3000))
            return QStringLiteral("<no question>");
        // Copied before Return is pressed, because the box is gone after that.
        const QString text = box->text() + QLatin1Char('\n') + box->informativeText();
        QWidget* keyboard = box->focusWidget();
        // The cast yields null for a missing focus widget as well as for one that is no button, so
        // text() is read only from a real button.
        EXPECT_TRUE(qobject_cast<QAbstractButton*>(keyboard) && static_cast<QAbstractButton*>(keyboard)->text() == QStringLiteral("Abbrechen"))
            << "the question opens with the keyboard elsewhere than on \"Abbrechen\": "
            << (keyboard ? keyboard->metaObject()->className() : "nowhere") << " "
            << (box->defaultButton() ? box->defaultButton()->text().toStdString() : std::string("no default"));
        QTest::keyClick(keyboard ? keyboard : box, Qt::Key_Return);
        // Waits until the box has left the view. Otherwise the next search by the same object name
        // could find this old question instead of the new one.
        TestEnvironment::waitUntil([&] { return !view->findChild<QMessageBox*>(QStringLiteral("reTranscribeConfirm")); }, 3000);
        return text;
    }
    // The question itself, taken out of the screen that asks it.
    void renderQuestion(const QString& name, const std::shared_ptr<Transcription>& t)
    {
        // The lambda builds the widget to be drawn. It replaces the fixture's view, so a test that
        // goes on afterwards has to open the meeting again.
        ScreenShots::render(name, [&]() -> QWidget* {
            view = std::make_unique<TranscriptionDetailView>(t, *appState);
            view->show();
            fromToolbar();
            QMessageBox* box = nullptr;
            TestEnvironment::waitUntil(
                [&] { return (box = view->findChild<QMessageBox*>(QStringLiteral("reTranscribeConfirm"))) && box->isVisible(); }, 3000);
            // Taken from its parent, the box becomes a top-level widget and is no longer deleted
            // together with the view.
            box->setParent(nullptr);
            return box;
        });
    }
    // A failed ASSERT leaves only this helper, not the test; askedFrom then runs into its timeout
    // and returns the marker text.
    void fromToolbar()
    {
        auto* menu = view->findChild<QMenu*>(QStringLiteral("moreMenu"));
        ASSERT_TRUE(menu);
        // popup() returns at once, where exec() would wait for a choice and the key press below
        // would never be sent.
        menu->popup(view->mapToGlobal(QPoint(20, 20)));
        QApplication::processEvents();
        QAction* entry = nullptr;
        for (QAction* a : menu->actions())
            if (a->objectName() == QStringLiteral("reTranscribe"))
                entry = a;
        ASSERT_TRUE(entry && entry->isEnabled());
        // Return triggers the menu's active entry, so the entry has to be made active first.
        menu->setActiveAction(entry);
        QTest::keyClick(menu, Qt::Key_Return);
    }
    void fromHeader()
    {
        QTest::mouseClick(view->findChild<QAbstractButton*>(QStringLiteral("speakerPill")), Qt::LeftButton);
        QWidget* menu = nullptr;
        ASSERT_TRUE(TestEnvironment::waitUntil(
            [&] { return (menu = view->findChild<QWidget*>(QStringLiteral("speakerMenu"))) && menu->isVisible(); }, 3000));
        // Searched inside the open menu, not in the whole view, so only the menu's own button can
        // match.
        auto* again = menu->findChild<QAbstractButton*>(QStringLiteral("reTranscribeWithCountButton"));
        ASSERT_TRUE(again && again->isEnabled());
        QTest::mouseClick(again, Qt::LeftButton);
    }
    void editFirstLine(const QString& text)
    {
        auto* list = view->findChild<QListView*>(QStringLiteral("utteranceList"));
        ASSERT_TRUE(list);
        const QRect r = list->visualRect(list->model()->index(0, 0));
        // Measured from the row's left and bottom edges: a row with left 0 and bottom 59 gives the
        // point (120, 51), whatever the row's height.
        const QPoint onText(r.left() + 120, r.bottom() - 8);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onText);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, onText);
        // The editor is looked up right after the double click without waiting, so it has to exist
        // by the time that click returns.
        auto* editor = list->findChild<QLineEdit*>(QStringLiteral("utteranceEditor"));
        ASSERT_TRUE(editor);
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        // processEvents() does not reliably carry out deleteLater(), so those deletions are forced
        // here. A closed editor is then gone before anyone searches for its name again.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};
}

TEST_F(ReTranscribeQuestionTest, BothRoadsSayThatAnEditedLineIsReplaced)
{
    auto t = transcribed(QStringLiteral("Kundentermin"));
    open(t);
    // Each question is answered with "Abbrechen", so the second road meets the same state as the
    // first.
    for (const auto& road : {std::function<void()>([this] { fromToolbar(); }), std::function<void()>([this] { fromHeader(); })}) {
        const QString asked = askedFrom(road);
        EXPECT_TRUE(asked.contains(QStringLiteral("Fortfahren?"))) << asked.toStdString();
        EXPECT_FALSE(asked.contains(kReplaced)) << "nothing of the user's is replaced";
    }
    editFirstLine(QStringLiteral("Guten Morgen, liebe Kollegen."));
    // Fatal, since the checks below mean nothing unless the edit reached the model.
    ASSERT_EQ(t->utterances().first().text, QStringLiteral("Guten Morgen, liebe Kollegen."));
    for (const auto& road : {std::function<void()>([this] { fromToolbar(); }), std::function<void()>([this] { fromHeader(); })}) {
        const QString asked = askedFrom(road);
        EXPECT_TRUE(asked.contains(kReplaced)) << asked.toStdString();
        EXPECT_TRUE(asked.contains(QStringLiteral("Fortfahren?"))) << asked.toStdString();
    }
    EXPECT_EQ(t->utterances().first().text, QStringLiteral("Guten Morgen, liebe Kollegen.")) << "cancelled: nothing ran";

    // Going on replaces the edit; the transcript that arrives is the
    // service's again, and the next question has nothing of the user's to name.
    fromToolbar();
    QMessageBox* box = nullptr;
    ASSERT_TRUE(TestEnvironment::waitUntil(
        [&] { return (box = view->findChild<QMessageBox*>(QStringLiteral("reTranscribeConfirm"))) && box->isVisible(); }, 3000));
    // Picked by its label because Return would cancel. The button reads "Fortfahren", without the
    // question mark of the text.
    for (QAbstractButton* b : box->buttons())
        if (b->text() == QStringLiteral("Fortfahren"))
            b->click();
    // Every check moves the fixture's clock on by 5000, so waits measured on it pass quickly. The
    // run counts as over only when the meeting is neither queued, active nor waiting.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        clock.advance(5000);
        return !appState->isQueuedOrActive(t) && !appState->pipeline().transcriptions().isWaiting(t->id());
    }, 20000));
    // Checked before the text, so a failed run shows its own error message instead of a puzzling
    // difference in the lines.
    ASSERT_NE(t->statusRaw(), QStringLiteral("failed")) << t->errorMessage().value_or(QString()).toStdString();
    ASSERT_FALSE(t->utterances().isEmpty());
    EXPECT_NE(t->utterances().first().text, QStringLiteral("Guten Morgen, liebe Kollegen."));
    EXPECT_FALSE(askedFrom([this] { fromToolbar(); }).contains(kReplaced));

    // The question itself, taken out of the screen that asks it, with a line
    // edited again (the new transcript took the mark of the first edit).
    t->setHasUserEdits(true);
    renderQuestion(QStringLiteral("retranscribe-question-edited"), t);
}

TEST_F(ReTranscribeQuestionTest, AnAssignmentConfirmedByHandIsNamedAsReplaced)
{
    auto t = transcribed(QStringLiteral("Jour fixe"));
    // The window is handed only the app state, so the meeting has to be set there before the
    // window is built.
    appState->setSpeakerAssignmentTranscription(t);
    {
        // The block destroys the window before the detail screen opens.
        SpeakerAssignmentWindow window(*appState);
        window.resize(900, 700);
        window.show();
        QApplication::processEvents();
        auto* confirm = window.findChild<QAbstractButton*>(QStringLiteral("confirmButton"));
        ASSERT_TRUE(confirm);
        // No line is edited in this test and the mappings were locked before, so the warning
        // expected below can come only from this click.
        confirm->click();
        QApplication::processEvents();
    }
    open(t);
    EXPECT_TRUE(askedFrom([this] { fromToolbar(); }).contains(kReplaced));
}

// A summary out when "Neu transkribieren" is chosen was asked of the
// transcript the new run replaces: the question names it, as the deletion's
// does, and says nothing of it once its answer arrived.
TEST_F(ReTranscribeQuestionTest, ASummaryOutIsNamedInTheQuestion)
{
    // Ends in mid-sentence, so what follows "wird berechnet" is not checked.
    const QString kSummaryOut = QStringLiteral("Eine Zusammenfassung des Meetings läuft beim Server und wird berechnet");
    auto t = transcribed(QStringLiteral("Quartalsplanung"));
    // The answer is JSON inside JSON: this object is turned into a string first, and that string
    // becomes the value of "result".
    const QString summary = QString::fromUtf8(QJsonDocument(QJsonObject {{"summary", QStringLiteral("Budget offen.")},
        {"hashtags", QJsonArray {}}}).toJson(QJsonDocument::Compact));
    // Set up before the summary is requested, so the reply is held from the start. The pointer
    // lets the test release it midway with reset().
    auto held = std::make_unique<HeldAnswer>(fake, QStringLiteral("/api/analyze"),
        FakeBackend::Reply::json({{"result", summary}, {"review_items", QJsonArray {}}, {"cost_cents", 2}}));
    // The speaker window's opening asks for the summary of a meeting whose
    // speakers wait for the user.
    t->setStatusRaw(QStringLiteral("needsSpeakerAssignment"));
    ASSERT_TRUE(DatabaseService::shared().save());
    open(t);
    MeetingSummaryService::performAutoSummary(t->id(), ctx, appState.get());
    // The question may be asked only once the request is out; before that there is no running
    // summary to name.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return held->asked() == 1; }));
    const QString asked = askedFrom([this] { fromToolbar(); });
    EXPECT_TRUE(asked.contains(kSummaryOut)) << asked.toStdString();
    // indexOf gives -1 for a missing text, which would pass here too, so the contains check above
    // is needed as well.
    EXPECT_LT(asked.indexOf(kSummaryOut), asked.indexOf(QStringLiteral("Fortfahren?"))) << "said after the question";
    renderQuestion(QStringLiteral("retranscribe-question-summary-out"), t);
    held.reset();
    // Waits for both: the call has ended and its summary is stored on the meeting.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !AnalysisCalls::anyInFlight(t->id()) && t->summary(); }));
    // Opened anew because renderQuestion replaced the view and took its question box away.
    open(t);
    EXPECT_FALSE(askedFrom([this] { fromToolbar(); }).contains(kSummaryOut));
}
