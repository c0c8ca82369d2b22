/*
 * Checks what becomes of profile text typed into a person's editor and not saved, both when
 * another person is chosen and when the program quits. People sets up two persons, the application
 * state and a visible view, and supplies the clicks, typing and answers. The tests compare the
 * person shown, the editor's text and the stored profile after each step. Store and user defaults
 * outlive a People, so its destructor takes back the tab setting, and the quit test removes its
 * two persons between rounds.
 */
#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "core/SettingsKeys.h"
#include "models/StoredParticipant.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/ModelContext.h"
#include "presentation/ParticipantDirectoryModel.h"
#include "services/store/DatabaseService.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/ui/ScreenShots.h"
#include "views/mainwindow/participants/ParticipantListView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A profile draft the user typed and did not save is not dropped in silence:
// choosing another person asks, as the speaker window asks about an
// unconfirmed assignment, and the quit keeps it.
namespace {
QString u(const char* s) { return QString::fromUtf8(s); }

ModelContext& ctx() { return DatabaseService::shared().modelContext(); }

// The order of the members is the order of setup: the clock is in force before the persons are
// made, and persons and tab setting exist before the view that reads them. The view refers to the
// state, so it has to be declared after it and is destroyed before it.
struct People {
    ManualClock clock;
    ManualClock::Scope scope {clock};
    StoredParticipant* anna = add("Anna Berg", "# Anna");
    StoredParticipant* tom = add("Tom Roth", "# Tom");
    // Run for its side effect at this point of the initialisation: the panel opens on the profile
    // tab, where type() needs the editor visible. The value itself is not used.
    bool tab = [] {
        UserDefaults::standard().setString(SettingsKeys::participantDetailTab, QStringLiteral("Profil"));
        return true;
    }();
    AppState state {std::make_unique<IdleRecorder>()};
    ParticipantListView view {state, ctx()};
    QListView* list = nullptr;

    People()
    {
        // Stores the two new persons first, so that a later hasChanges() tells about the draft and
        // not about the setup.
        ctx().save();
        view.resize(1000, 640);
        view.show();
        QApplication::processEvents();
        list = view.findChild<QListView*>(u("participantList"));
        choose(anna);
    }
    ~People() { UserDefaults::standard().remove(SettingsKeys::participantDetailTab); }

    static StoredParticipant* add(const char* name, const char* profile)
    {
        auto p = StoredParticipant::create(u(name), std::nullopt, std::nullopt, nullptr);
        p->setProfileMarkdown(u(profile));
        ctx().insert(p);
        return p.get();
    }
    // A click on the person's row.
    void choose(StoredParticipant* p)
    {
        // The row is looked up by id, since the list's order need not be the order of insertion.
        const int row = view.model().rowOf(p->id());
        // visualRect() is in viewport coordinates, so the click goes to the viewport and not to
        // the list widget. With an open draft it raises the question and the person shown may stay
        // the same.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
        settle();
    }
    // The panel shown before is deleted later; the new one's widgets show on
    // an event of their own.
    static void settle()
    {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    // Appends a new line through key events, as a user would: "# Anna", Return and "- mag Segeln"
    // give "# Anna\n- mag Segeln".
    void type(const QString& text)
    {
        auto* editor = view.findChild<QPlainTextEdit*>(u("profileEditor"));
        ASSERT_TRUE(editor && editor->isVisible());
        editor->moveCursor(QTextCursor::End);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, text);
    }
    // Null while no question is open, which the tests use as proof that nothing was asked.
    QMessageBox* alert() const { return view.findChild<QMessageBox*>(u("profileDraftAlert")); }
    void answer(const char* button)
    {
        QMessageBox* box = alert();
        ASSERT_NE(box, nullptr);
        // Buttons are found by object name, so the answer does not depend on the label's language.
        box->findChild<QAbstractButton*>(u(button))->click();
        settle();
    }
    StoredParticipant* shown() const { return view.model().selectedParticipant(); }
    // Looks the editor up anew on every call, because a change of person replaces the panel and
    // its editor.
    QString editorText() const { return view.findChild<QPlainTextEdit*>(u("profileEditor"))->toPlainText(); }
};
}

TEST(ProfileDraftTest, AnotherPersonAsksAboutTheDraftAndEachAnswerHolds)
{
    People p;
    ASSERT_EQ(p.shown(), p.anna);
    // Nothing typed: no question.
    p.choose(p.tom);
    EXPECT_EQ(p.alert(), nullptr);
    EXPECT_EQ(p.shown(), p.tom);
    p.choose(p.anna);

    p.type(u("- mag Segeln"));
    p.choose(p.tom);
    ASSERT_NE(p.alert(), nullptr) << "the draft went without a question";
    EXPECT_EQ(p.alert()->informativeText(),
        u("Dieses Profil wurde geändert und nicht gespeichert. Möchtest du es speichern oder verwerfen?"));
    p.answer("alertCancelButton");
    EXPECT_EQ(p.shown(), p.anna) << "Abbrechen stays with the draft";
    // The click was aimed at Tom's row, so after cancelling the list's current row has to agree
    // with the person still shown.
    EXPECT_EQ(p.list->currentIndex().row(), p.view.model().rowOf(p.anna->id()));
    EXPECT_EQ(p.editorText(), u("# Anna\n- mag Segeln"));

    p.choose(p.tom);
    p.answer("alertDiscardButton");
    EXPECT_EQ(p.shown(), p.tom);
    // Discarding must leave the stored profile alone; coming back to Anna then fills the editor
    // from it.
    EXPECT_EQ(p.anna->profileMarkdown(), u("# Anna"));
    p.choose(p.anna);
    EXPECT_EQ(p.alert(), nullptr) << "a discarded draft asks no more";
    EXPECT_EQ(p.editorText(), u("# Anna"));

    p.type(u("- mag Rudern"));
    p.choose(p.tom);
    p.answer("alertSaveButton");
    EXPECT_EQ(p.shown(), p.tom);
    // The saved text builds on "# Anna" alone; the line about Segeln would show here had the
    // discarded draft survived.
    EXPECT_EQ(p.anna->profileMarkdown(), u("# Anna\n- mag Rudern"));
    // Saving has to reach the store and not just the person in memory.
    EXPECT_FALSE(ctx().hasChanges());
}

// The quit cannot ask (a signal's quit has nobody to answer): the draft is
// kept as the profile, before the store's last save.
TEST(ProfileDraftTest, TheQuitKeepsTheDraft)
{
    // Both kinds of quit must end alike: one exit, no question, the draft stored.
    for (const auto source : {AppDelegate::QuitSource::User, AppDelegate::QuitSource::System}) {
        People p;
        p.anna->setProfileMarkdown(u("# Anna"));
        ctx().save();
        p.choose(p.tom);
        p.choose(p.anna);
        p.type(u("- mag Segeln"));
        AppDelegate delegate;
        delegate.setAppState(&p.state);
        int exits = 0;
        // Replaces the real exit with a counter, so the test process lives on and a second exit
        // would be noticed.
        delegate.terminate = [&exits](int) { ++exits; };
        delegate.requestQuit(source);
        EXPECT_EQ(exits, 1);
        EXPECT_EQ(p.alert(), nullptr);
        EXPECT_EQ(p.anna->profileMarkdown(), u("# Anna\n- mag Segeln"));
        EXPECT_FALSE(ctx().hasChanges());
        // The next round's People adds persons of the same names to the same store, so this
        // round's have to go first.
        for (StoredParticipant* person : {p.anna, p.tom})
            ctx().remove(person);
        ctx().save();
    }
}

// Renders the open question and checks that none of its text is cut off. Every picture gets a view
// of its own, kept in the vector because the returned box belongs to it. The question stays
// unanswered, so the stored profile is unchanged and the next picture starts from "# Anna" again.
TEST(ProfileDraftTest, TheQuestionIsLookedAt)
{
    People p;
    std::vector<std::unique_ptr<ParticipantListView>> views;
    const ScreenShots::Checked shots = ScreenShots::renderChecked(u("participants-profile-draft-alert"), [&]() -> QWidget* {
        views.push_back(std::make_unique<ParticipantListView>(p.state, ctx()));
        ParticipantListView& view = *views.back();
        view.resize(1000, 640);
        view.show();
        // Selecting through the model is enough here, as there is no draft yet; the click on Tom
        // further down is what raises the question.
        view.model().setSelectedParticipant(p.anna->id());
        People::settle();
        auto* editor = view.findChild<QPlainTextEdit*>(u("profileEditor"));
        editor->moveCursor(QTextCursor::End);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, u("- mag Segeln"));
        auto* list = view.findChild<QListView*>(u("participantList"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
            list->visualRect(list->model()->index(view.model().rowOf(p.tom->id()), 0)).center());
        People::settle();
        return view.findChild<QMessageBox*>(u("profileDraftAlert"));
    });
    EXPECT_TRUE(shots.clipped.isEmpty()) << shots.clipped.join(u("\n")).toStdString();
}
