/*
 * Drives the speaker assignment window through its own widgets, with keys, clicks and drops, and
 * compares what it shows with what reaches the stored transcription. A Fixture puts people and a
 * transcription into the shared store. openWindow hands that transcription to an AppState and
 * shows a window built on it. Edits live in the window until a confirmation or a merge writes
 * them, so tests read labelText for the shown state and Fixture::rows for the stored one. Cards
 * can be replaced when an assignment changes, so they are looked up again after the event loop has
 * run. Widgets are found by object name and texts are compared in German, so a test that switches
 * the shared language sets German again at its end.
 */
#include "app/AppState.h"
#include "core/TextRules.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "presentation/ParticipantDirectoryModel.h"
#include "presentation/speakers/SpeakerAssignmentViewModel.h"
#include "presentation/speakers/SpeakerParticipantListModel.h"
#include "platform/Paths.h"
#include "services/store/DatabaseService.h"
#include "support/AudioTestUtil.h"
#include "support/FullDisk.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/SpeakerFixtures.h"
#include "support/TestEnvironment.h"
#include "support/ui/ScreenShots.h"
#include "views/speakers/GroupedSpeakerCard.h"
#include "views/speakers/MainSpeakerPromptSheet.h"
#include "views/speakers/SpeakerAddParticipantSheet.h"
#include "views/speakers/SpeakerAssignmentView.h"
#include "views/speakers/SpeakerAssignmentWindow.h"
#include "views/speakers/SpeakerCard.h"
#include "views/speakers/SpeakerCardFrame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {
// The store is shared by the whole process, and the window's people list shows what is inserted
// here without being handed it. Tests that count people by name need a store without people left
// by an earlier test: "Lena Neu" is expected exactly once in two of them.
DatabaseService& db() { return DatabaseService::shared(); }

// Inserts without saving, so a caller that needs the person stored saves afterwards. The plain
// pointer returned relies on the model context keeping the person alive once the local p is gone.
StoredParticipant* person(const QString& name, Customer* company = nullptr)
{
    auto p = StoredParticipant::create(name, std::nullopt, std::nullopt, company);
    db().modelContext().insert(p);
    return p.get();
}

// Labels A and B, A already assigned to Anna; a few more people of the company.
struct Fixture {
    // These three are plain pointers to objects the model context holds; t is held as a shared
    // pointer because openWindow and the view model take it that way.
    Customer* company;
    StoredParticipant* anna;
    StoredParticipant* ben;
    std::shared_ptr<Transcription> t;

    // A workshop fixture leaves A without a person too, so its rows start as "A=- B=-" instead of
    // "A=Anna Berger B=-".
    explicit Fixture(bool workshop = false)
    {
        auto c = Customer::create(QStringLiteral("Nordlicht Consulting"));
        db().modelContext().insert(c);
        company = c.get();
        anna = person(QStringLiteral("Anna Berger"), company);
        ben = person(QStringLiteral("Ben Krause"), company);
        person(QStringLiteral("Carla Dietrich"), company);
        // Dominik belongs to no company, so the list under the company's filter has three rows:
        // Anna, Ben and Carla. The digit tests count on this: 2 is Ben and 5 is nobody.
        person(QStringLiteral("Dominik Esser"));
        t = Transcription::create(QStringLiteral("Workshop Vertriebsplanung Q3"), QDateTime::currentDateTime(), QStringLiteral("de"));
        // A speaks for 42.5 + 65.2 = 107.7 and B for 22.5 + 30.8 = 53.3, so A has the larger
        // share. The keynote test expects A as the suggested main speaker, so keep that in mind
        // when changing these times.
        t->setUtterances({
            Utterance(QStringLiteral("A"), QStringLiteral("Guten Morgen zusammen, schön dass alle da sind."), 0, 42.5),
            Utterance(QStringLiteral("B"), QStringLiteral("Danke, ich habe die Zahlen aus dem zweiten Quartal mitgebracht."), 42.5, 65),
            Utterance(QStringLiteral("A"), QStringLiteral("Sehr gut. Dann fangen wir mit dem Vertrieb Nord an."), 65, 130.2),
            Utterance(QStringLiteral("B"), QStringLiteral("Im Norden liegen wir zwölf Prozent über Plan."), 130.2, 161),
        });
        // The path names no real file, since these tests need no sound. The preview test puts a
        // recording of its own in its place.
        t->setAudioURL(QUrl::fromLocalFile(QStringLiteral("/nonexistent/vertriebsplanung.mp3")));
        // With somebody expected, a workshop does not ask for its main speaker; tests that want
        // that question empty this list first.
        t->setExpectedParticipants({QStringLiteral("Anna Berger")});
        db().modelContext().insert(t);
        t->setCustomers({company});
        t->setIsWorkshopMode(workshop);
        // B gets a row without a person rather than no row, so the window counts two labels and
        // says "1 von 2". The order A, B matters as well: the deletion test reaches B's row as
        // speakerMappings()[1].
        SpeakerFixtures::assign(t.get(), {{QStringLiteral("A"), workshop ? nullptr : anna}, {QStringLiteral("B"), nullptr}});
        // The confirmation is accepted in this state. A test that confirms twice has to set it
        // again, because a confirmation leaves the status at complete.
        t->setStatus(TranscriptionStatus::needsSpeakerAssignment);
        db().save();
    }

    // Puts the transcription's rows into one comparable line: label, "=", the person's name or
    // "-", and "*" when the row is locked. A confirmed A beside an open B reads "A=Anna Berger*
    // B=-". It reads the model objects, not the window, so edits still waiting there do not show.
    QString rows() const
    {
        QStringList out;
        for (SpeakerMapping* m : t->speakerMappings())
            out << m->speakerLabel() + QLatin1Char('=') + (m->participant() ? m->participant()->name() : QStringLiteral("-"))
                    + (m->userLocked() ? QStringLiteral("*") : QString());
        // Sorted because the order of the mappings is not what the tests check. The label stands
        // first in each entry, so A comes before B whatever the names are.
        std::sort(out.begin(), out.end());
        return out.join(QLatin1Char(' '));
    }
};

// Searches the whole tree below root and takes the first label of that name. Names that repeat on
// several cards, such as "assignedName", therefore need the card as root, not the window. A label
// that does not exist gives "<missing>", so a comparison fails with a readable text instead of a
// crash.
QString labelText(QWidget* root, const char* name)
{
    auto* l = root->findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<missing>");
}

// The caller owns the window, which has no parent; tests put it in a unique_ptr or return it to
// the screenshot helper. The same AppState can serve several windows in turn, because the
// transcription is set anew on each call.
SpeakerAssignmentWindow* openWindow(AppState& state, const std::shared_ptr<Transcription>& t)
{
    // Has to come before the constructor, which gets nothing but the state and finds its
    // transcription there.
    state.setSpeakerAssignmentTranscription(t);
    auto* window = new SpeakerAssignmentWindow(state);
    window->setObjectName(QStringLiteral("speaker-assignment"));
    window->resize(900, 700);
    window->show();
    // Lets the queued work of showing run, so callers find the widgets laid out and visible.
    QApplication::processEvents();
    return window;
}

// Gives the open question about unsaved changes, or null when there is none. It counts on the box
// being opened without blocking: the key press or close() that caused it has already returned when
// the search starts.
QMessageBox* alert(QWidget* window)
{
    QApplication::processEvents();
    return window->findChild<QMessageBox*>(QStringLiteral("unsavedChangesAlert"));
}

// Plays a drag from the participant list onto a card, with the text as the only payload. A card
// understands the id of a person, as written by TextRules::uuidString.
void drop(QWidget* card, const QString& text)
{
    QMimeData data;
    data.setText(text);
    const QPointF at(card->width() / 2.0, card->height() / 2.0);
    // The enter event must go first: QApplication passes a drop on to the widget that accepted the
    // enter, so without it the drop would reach nobody. A text the card refuses here therefore
    // changes nothing.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(card, &enter);
    QDropEvent dropEvent(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(card, &dropEvent);
    // The drop may replace the card, so callers look it up again instead of using the pointer they
    // passed in.
    QApplication::processEvents();
}
}

TEST(SpeakerAssignmentWindowTest, DigitKeysAssignAndEscapeAsksBeforeDiscarding)
{
    Fixture f;
    AppState state(std::make_unique<IdleRecorder>());
    // The three pictures open windows of their own and edit nothing, so the checks below still
    // start from the rows of the Fixture.
    ScreenShots::render(QStringLiteral("speaker-assignment"), [&] { return openWindow(state, f.t); }, QSize(900, 700));
    ScreenShots::render(QStringLiteral("speaker-assignment-1000x700"), [&] { return openWindow(state, f.t); }, QSize(1000, 700));
    ScreenShots::render(QStringLiteral("speaker-assignment-maximized"), [&] { return openWindow(state, f.t); }, QSize(1600, 1000));

    std::unique_ptr<SpeakerAssignmentWindow> window(openWindow(state, f.t));
    EXPECT_EQ(labelText(window.get(), "headerTitle"), QStringLiteral("Sprecher bestätigen"));
    EXPECT_EQ(labelText(window.get(), "headerSummary"), QStringLiteral("1 von 2 erkannt — bitte bestätigen oder korrigieren"));
    EXPECT_EQ(labelText(window.get(), "assignProgress"), QStringLiteral("1 von 2 zugeordnet"));
    EXPECT_TRUE(ScreenShots::clippedTexts(window.get()).isEmpty()) << ScreenShots::clippedTexts(window.get()).join(", ").toStdString();
    auto* list = window->findChild<QListView*>(QStringLiteral("participantList"));
    ASSERT_EQ(list->model()->rowCount(), 3) << "the company's people";

    QWidget* view = window->findChild<QWidget*>(QStringLiteral("SpeakerAssignmentView"));
    // The list has three rows, so a fifth one does not exist and the key must leave the assignment
    // alone rather than take the last person.
    QTest::keyClick(view, Qt::Key_5);
    EXPECT_EQ(labelText(window.get(), "assignProgress"), QStringLiteral("1 von 2 zugeordnet")) << "no fifth person";
    // No card has been chosen as target, so the digit goes to the label still open: B gets Ben,
    // the second row, and A keeps Anna.
    QTest::keyClick(view, Qt::Key_2);
    EXPECT_EQ(labelText(window.get(), "assignProgress"), QStringLiteral("2 von 2 zugeordnet"));
    // Queued events may replace the cards, so B's card is searched for only after they have run.
    QApplication::processEvents();
    auto* cardB = window->findChild<SpeakerCard*>(QStringLiteral("speakerCard-B"));
    ASSERT_NE(cardB, nullptr);
    EXPECT_EQ(labelText(cardB, "assignedName"), QStringLiteral("Ben Krause"));
    EXPECT_FALSE(window->findChild<QWidget*>(QStringLiteral("assignmentHint"))->isVisible()) << "every label has a person";

    // Escape asks; "Abbrechen" keeps every change.
    QTest::keyClick(view, Qt::Key_Escape);
    QMessageBox* box = alert(window.get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Zuordnung nicht gespeichert"));
    QStringList buttons;
    for (QAbstractButton* b : box->buttons())
        buttons << b->text();
    // The order in which a message box returns its buttons is not part of the check, so the texts
    // are sorted on both sides.
    std::sort(buttons.begin(), buttons.end());
    EXPECT_EQ(buttons, QStringList({"Abbrechen", "Bestätigen", "Verwerfen"}));
    box->findChild<QAbstractButton*>(QStringLiteral("alertCancelButton"))->click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(labelText(window.get(), "assignProgress"), QStringLiteral("2 von 2 zugeordnet"));

    // "Verwerfen" leaves the stored rows as they were.
    QTest::keyClick(view, Qt::Key_Escape);
    // This is a second question: the first was answered with "Abbrechen", which kept the change
    // unsaved, so Escape has to ask again.
    alert(window.get())->findChild<QAbstractButton*>(QStringLiteral("alertDiscardButton"))->click();
    QApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(f.rows(), QStringLiteral("A=Anna Berger B=-"));
    // Closing also takes the transcription out of the state, which is why the next window needs
    // openWindow to set it again.
    EXPECT_EQ(state.speakerAssignmentTranscription(), nullptr);

    // "Bestätigen" stores and locks.
    std::unique_ptr<SpeakerAssignmentWindow> again(openWindow(state, f.t));
    // The first window is hidden but still exists with a view of the same name, so the keys must
    // go to the view of the new one.
    view = again->findChild<QWidget*>(QStringLiteral("SpeakerAssignmentView"));
    QTest::keyClick(view, Qt::Key_2);
    QTest::keyClick(view, Qt::Key_Escape);
    alert(again.get())->findChild<QAbstractButton*>(QStringLiteral("alertConfirmButton"))->click();
    QApplication::processEvents();
    EXPECT_FALSE(again->isVisible());
    // A is locked as well though only B was edited: confirming accepts the suggestion for A too. A
    // label left without a person stays unlocked, as the "B=-" after confirmations in later tests
    // shows.
    EXPECT_EQ(f.rows(), QStringLiteral("A=Anna Berger* B=Ben Krause*"));
    EXPECT_EQ(f.t->status(), TranscriptionStatus::complete);
}

// The window opens with the keyboard on the confirmation: the digit keys
// assign from there and Return confirms. While the meeting's state refuses
// the confirmation, the keyboard rests on "Abbrechen", and Return closes.
// A speaker is chosen by keyboard as by a click: Tab reaches its card, Space
// or Return makes it the target, and the keyboard stays on that speaker's
// card though the cards are made anew; a digit then gives it that person.
TEST(SpeakerAssignmentWindowTest, ASpeakerIsChosenByKeysAndKeepsTheKeyboard)
{
    Fixture f;
    AppState state(std::make_unique<IdleRecorder>());
    std::unique_ptr<SpeakerAssignmentWindow> window(openWindow(state, f.t));
    // A function rather than a pointer, because choosing a card makes the cards anew and an older
    // pointer may no longer be valid.
    const auto card = [&] { return window->findChild<SpeakerCard*>(QStringLiteral("speakerCard-A")); };
    ASSERT_NE(card(), nullptr);
    ASSERT_TRUE(card()->focusPolicy() & Qt::TabFocus) << "no key reaches a speaker's card";
    // Each key is pressed twice, once to choose the card and once to release it, so the second key
    // starts from the same state as the first.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        card()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(card(), key);
        QApplication::processEvents();
        EXPECT_TRUE(card()->isActiveTarget()) << QKeySequence(key).toString().toStdString();
        // card() finds the card that exists now, so this holds only if the keyboard was handed on
        // to the replacement.
        EXPECT_EQ(QApplication::focusWidget(), card()) << "the keyboard went with the old card";
        QTest::keyClick(card(), key);
        QApplication::processEvents();
        EXPECT_FALSE(card()->isActiveTarget()) << "a second press chooses it no more, as a second click does";
    }
    // A already has Anna. With A chosen as target the digit replaces her with Ben; without a
    // target it would have gone to the open label B, as in the test above.
    QTest::keyClick(card(), Qt::Key_Space);
    QApplication::processEvents();
    // Sent to whatever has the keyboard, not to the card by name, so it also shows that digits
    // work from where the choice left the focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_2);
    QApplication::processEvents();
    EXPECT_EQ(labelText(card(), "assignedName"), QStringLiteral("Ben Krause"));
    EXPECT_TRUE(window->isVisible()) << "Return on a card confirmed the window";

    // Cards that change shape under the keyboard: B given A's person joins A's
    // card, and clearing that group parts it again. The keyboard stays with
    // the speakers all along, and a held Return never reaches the window.
    const auto focusedLabels = [] {
        // The cast gives null both for a widget that is no card and for no focus at all, so either
        // case shows up as a readable text. A single card gives "A", a grouped one "A+B".
        auto* on = qobject_cast<SpeakerCardFrame*>(QApplication::focusWidget());
        return on ? on->speakerLabels().join(u'+').toStdString() : std::string("(not on a card)");
    };
    auto* cardB = window->findChild<SpeakerCard*>(QStringLiteral("speakerCard-B"));
    ASSERT_NE(cardB, nullptr);
    cardB->setFocus(Qt::TabFocusReason);
    QTest::keyClick(cardB, Qt::Key_Space);
    QApplication::processEvents();
    // cardB may already be replaced by the Space above, so the digit goes to the focus widget. Ben
    // is on A from the step before, so giving him to B as well joins the two cards.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_2);
    QApplication::processEvents();
    auto* group = window->findChild<GroupedSpeakerCard*>(QStringLiteral("groupedSpeakerCard-A+B"));
    ASSERT_NE(group, nullptr) << "one person on both labels makes one card";
    EXPECT_EQ(focusedLabels(), "A+B");
    auto* clear = group->findChild<QAbstractButton*>(QStringLiteral("clearButton"));
    ASSERT_NE(clear, nullptr);
    // The button with the keyboard belongs to the group it dissolves, so the focus has to be moved
    // on or it is lost with the button. It is expected on A, the group's first label.
    clear->setFocus(Qt::TabFocusReason);
    QTest::keyClick(clear, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(focusedLabels(), "A") << "the keyboard fell off the group it was on";
    // The last argument marks the press as an automatic repeat, which keyClick does not produce. A
    // key press that a widget does not accept travels up to its parents, so an ignored repeat
    // could reach the window's own handling of Return.
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
    QApplication::sendEvent(QApplication::focusWidget(), &held);
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible()) << "a held Return confirmed the window";
}

// Runs the same opening in a state that takes the confirmation and in one that does not. In both
// the keyboard has to start on A's card, and the user has to go to a button before Return ends the
// window.
TEST(SpeakerAssignmentWindowTest, TheKeyboardOpensOnTheFirstSpeakerNeverOnTheConfirmation)
{
    struct Case {
        const char* name;
        TranscriptionStatus status;
        // The button the user then goes to, and Return presses.
        const char* goesTo;
        // The stored rows in the form of Fixture::rows: named and locked after the confirmation,
        // untouched after "Abbrechen".
        const char* rowsAfterReturn;
    };
    const Case cases[] = {
        {"ready", TranscriptionStatus::needsSpeakerAssignment, "confirmButton", "A=Anna Berger* B=Ben Krause*"},
        {"in flight", TranscriptionStatus::transcribing, "cancelButton", "A=Anna Berger B=-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made inside the loop, so the second case adds another company with another Anna and Ben
        // to the same store. The check stays clear of them because rows() reads this fixture's own
        // transcription.
        Fixture f;
        // The Fixture has already saved its own status, so the one of the case is set and saved
        // again before the window opens.
        f.t->setStatus(c.status);
        db().save();
        AppState state(std::make_unique<IdleRecorder>());
        std::unique_ptr<SpeakerAssignmentWindow> window(openWindow(state, f.t));
        // A Return meant for the window behind, or a second one of the key
        // that opened it, chooses a speaker and confirms nothing.
        auto* keyboard = qobject_cast<SpeakerCardFrame*>(window->focusWidget());
        // QWidget::focusWidget tells which child of this window holds its focus, even when the
        // window is not the active one, unlike QApplication::focusWidget.
        ASSERT_NE(keyboard, nullptr) << (window->focusWidget() ? window->focusWidget()->objectName().toStdString() : "nowhere");
        EXPECT_EQ(keyboard->speakerLabels(), QStringList {QStringLiteral("A")});
        // The in-flight case makes no edit, so "Abbrechen" closes at once; with a change it would
        // ask first and the window would still be visible below.
        if (c.status == TranscriptionStatus::needsSpeakerAssignment) {
            QTest::keyClick(keyboard, Qt::Key_2);
            EXPECT_EQ(labelText(window.get(), "assignProgress"), QStringLiteral("2 von 2 zugeordnet"));
        }
        auto* button = window->findChild<QAbstractButton*>(QString::fromLatin1(c.goesTo));
        ASSERT_NE(button, nullptr);
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(f.rows(), QString::fromLatin1(c.rowsAfterReturn));
    }
}

// Closing through the window frame must go through the same question as Escape. Any edit will do
// here, so the third person is simply given to the open label.
TEST(SpeakerAssignmentWindowTest, TitleBarCloseAsksLikeEscape)
{
    Fixture f;
    AppState state(std::make_unique<IdleRecorder>());
    std::unique_ptr<SpeakerAssignmentWindow> window(openWindow(state, f.t));
    QWidget* view = window->findChild<QWidget*>(QStringLiteral("SpeakerAssignmentView"));
    QTest::keyClick(view, Qt::Key_3);
    // close() returns false when the window refuses the close event. The question is open by then
    // but has not been answered, so the window has to stay for now.
    EXPECT_FALSE(window->close()) << "unsaved changes are not dropped silently";
    QMessageBox* box = alert(window.get());
    ASSERT_NE(box, nullptr);
    box->findChild<QAbstractButton*>(QStringLiteral("alertCancelButton"))->click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(f.rows(), QStringLiteral("A=Anna Berger B=-"));

    // A clean window closes at once.
    std::unique_ptr<SpeakerAssignmentWindow> clean(openWindow(state, f.t));
    // The first window is still open with its edit, yet this one starts from the stored rows and
    // has nothing to ask about: edits belong to a window, not to the transcription.
    EXPECT_TRUE(clean->close());
}

TEST(SpeakerAssignmentWindowTest, DroppedPeopleClearingAndTheUndoNotice)
{
    ManualClock clock;
    // Time stands still in this test except where advance() moves it. The clock and its scope are
    // declared before the window, so they outlive it and the window's notice can use them until
    // the end.
    ManualClock::Scope scope(clock);
    Fixture f;
    AppState state(std::make_unique<IdleRecorder>());
    ScreenShots::render(QStringLiteral("speaker-assignment-undo"), [&] {
        auto* w = openWindow(state, f.t);
        // Clears A in the model of the pictured window only. Nothing is confirmed, so the window
        // opened next still says "1 von 2".
        w->findChild<SpeakerAssignmentView*>()->model().clearMapping(QStringLiteral("A"));
        return w;
    }, QSize(900, 700));
    std::unique_ptr<SpeakerAssignmentWindow> window(openWindow(state, f.t));

    auto card = [&](const char* name) { return window->findChild<SpeakerCard*>(QString::fromLatin1(name)); };
    // Three drops from wrong to right: a text that is no id, a well-formed id that belongs to
    // nobody, and Ben's id. The first two must leave the count at 1.
    drop(card("speakerCard-B"), QStringLiteral("hello"));
    EXPECT_EQ(labelText(window.get(), "assignProgress"), QStringLiteral("1 von 2 zugeordnet")) << "plain text is refused";
    drop(card("speakerCard-B"), TextRules::uuidString(QUuid::createUuid()));
    EXPECT_EQ(labelText(window.get(), "assignProgress"), QStringLiteral("1 von 2 zugeordnet")) << "nobody has that id";
    drop(card("speakerCard-B"), TextRules::uuidString(f.ben->id()));
    EXPECT_EQ(labelText(card("speakerCard-B"), "assignedName"), QStringLiteral("Ben Krause"));

    // Dropping Anna on B makes one card of both labels.
    drop(card("speakerCard-B"), TextRules::uuidString(f.anna->id()));
    auto* group = window->findChild<GroupedSpeakerCard*>(QStringLiteral("groupedSpeakerCard-A+B"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(labelText(group, "labelPill"), QStringLiteral("A + B"));
    // Splitting separates the cards but not the assignment: Anna stays on both labels, and B's
    // card now says that she is on A too.
    group->findChild<QAbstractButton*>(QStringLiteral("splitButton"))->click();
    QApplication::processEvents();
    ASSERT_NE(card("speakerCard-B"), nullptr);
    EXPECT_EQ(labelText(card("speakerCard-B"), "alsoAssignedTo"), QStringLiteral("auch zugeordnet zu A"));

    card("speakerCard-B")->findChild<QAbstractButton*>(QStringLiteral("clearButton"))->click();
    QApplication::processEvents();
    // The notice is one widget that is shown and hidden, so this pointer serves for the second
    // clearing below as well.
    auto* notice = window->findChild<QWidget*>(QStringLiteral("undoNotice"));
    ASSERT_TRUE(notice->isVisible());
    EXPECT_EQ(labelText(notice, "undoMessage"), QStringLiteral("Zuordnung für B gelöscht"));
    EXPECT_EQ(labelText(card("speakerCard-B"), "speakerLabel"), QStringLiteral("Sprecher B"));
    // One step short of the 5000 after which the notice goes, so undo must still be on offer.
    clock.advance(4999);
    EXPECT_TRUE(notice->isVisible());
    notice->findChild<QAbstractButton*>(QStringLiteral("undoButton"))->click();
    QApplication::processEvents();
    EXPECT_FALSE(notice->isVisible());
    // Undo brings back the person who was cleared, Anna, not Ben, who was on B before her.
    EXPECT_EQ(labelText(card("speakerCard-B"), "assignedName"), QStringLiteral("Anna Berger"));

    // A new clearing gets its full time. The clock stands at 4999, so the notice must last until
    // 9999 and the first clearing's end at 5000 must not cut it short.
    card("speakerCard-B")->findChild<QAbstractButton*>(QStringLiteral("clearButton"))->click();
    clock.advance(5000);
    QApplication::processEvents();
    EXPECT_FALSE(notice->isVisible()) << "gone after five seconds";
}

TEST(SpeakerAssignmentWindowTest, ContextModeTurnsTheColumnsIntoAPresenceList)
{
    Fixture f;
    // A summary already made is what brings up the warning checked below.
    f.t->setSummary(QStringLiteral("Eine Zusammenfassung"));
    AppState state(std::make_unique<IdleRecorder>());
    std::unique_ptr<SpeakerAssignmentWindow> window(openWindow(state, f.t));
    window->findChild<QCheckBox*>(QStringLiteral("contextModeToggle"))->click();
    QApplication::processEvents();
    EXPECT_TRUE(window->findChild<QWidget*>(QStringLiteral("summaryWarning"))->isVisible());
    EXPECT_TRUE(window->findChild<QWidget*>(QStringLiteral("contextModeNote"))->isVisible());
    EXPECT_FALSE(window->findChild<QWidget*>(QStringLiteral("swapButton"))->isVisible());
    EXPECT_FALSE(window->findChild<QWidget*>(QStringLiteral("assignProgress"))->isVisible());
    EXPECT_EQ(window->findChild<QAbstractButton*>(QStringLiteral("confirmButton"))->text(), QStringLiteral("Ohne Sprecherzuordnung bestätigen"));
    QTest::keyClick(window->findChild<QWidget*>(QStringLiteral("SpeakerAssignmentView")), Qt::Key_1);
    // The count is read from the model because the progress label is hidden in this mode. It stays
    // at 1, so neither the digit nor the switch itself has touched Anna's assignment.
    EXPECT_EQ(window->findChild<SpeakerAssignmentView*>()->model().assignedLabelCount(), 1) << "digits do nothing";

    ScreenShots::render(QStringLiteral("speaker-assignment-context"), [&] {
        // Set on the state before the window is built, so the window opens in this mode without a
        // click on the switch.
        state.speakerAssignmentPresetContextMode = true;
        return openWindow(state, f.t);
    }, QSize(900, 700));
}

// Follows a workshop from the question for its main speaker to the result on the cards. The
// question needs a workshop with nobody on A and nobody expected, hence both settings here.
TEST(SpeakerAssignmentWindowTest, KeynoteWithoutAttendeesAsksForTheMainSpeaker)
{
    Fixture f(true);
    f.t->setExpectedParticipants({});
    AppState state(std::make_unique<IdleRecorder>());
    std::unique_ptr<SpeakerAssignmentWindow> window(openWindow(state, f.t));
    QApplication::processEvents();
    // A guarded pointer, because the sheet may be deleted when it closes. It then turns null, and
    // the check after the click accepts a deleted sheet as well as a hidden one.
    QPointer<MainSpeakerPromptSheet> sheet = window->findChild<MainSpeakerPromptSheet*>(QStringLiteral("mainSpeakerPromptSheet"));
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(labelText(sheet, "suggestedSpeaker"), QStringLiteral("Sprecher A"));
    EXPECT_EQ(window->findChild<QAbstractButton*>(QStringLiteral("mergeToMainSpeakerButton")), nullptr) << "no main speaker to merge into";
    auto* confirm = sheet->findChild<QAbstractButton*>(QStringLiteral("confirmMainSpeakerButton"));
    EXPECT_FALSE(confirm->isEnabled());
    // Typed in small letters on purpose: the match must find the stored Anna Berger whatever the
    // case, and the attendees below must hold that very person, not a new one.
    QTest::keyClicks(sheet->findChild<QLineEdit*>(QStringLiteral("promptNameField")), QStringLiteral("anna berger"));
    EXPECT_TRUE(sheet->findChild<QWidget*>(QStringLiteral("promptSuchTreffer"))->isVisible());
    EXPECT_TRUE(ScreenShots::clippedTexts(sheet).isEmpty()) << ScreenShots::clippedTexts(sheet).join(", ").toStdString();
    // click() does nothing on a disabled button, so the changed attendees below also show that
    // typing a name enabled it.
    confirm->click();
    QApplication::processEvents();
    EXPECT_TRUE(!sheet || !sheet->isVisible());
    EXPECT_EQ(f.t->attendees(), QList<StoredParticipant*>({f.anna}));
    auto* mainCard = window->findChild<SpeakerCard*>(QStringLiteral("speakerCard-A"));
    EXPECT_EQ(labelText(mainCard, "assignedName"), QStringLiteral("Anna Berger"));
    // Naming the main speaker fills the other label too, with the audience instead of an open
    // place.
    EXPECT_EQ(labelText(window->findChild<SpeakerCard*>(QStringLiteral("speakerCard-B")), "assignedName"), QStringLiteral("Publikum"));
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("contextModeSwitch")), nullptr) << "workshops have no switch";
    EXPECT_TRUE(ScreenShots::clippedTexts(window.get()).isEmpty()) << ScreenShots::clippedTexts(window.get()).join(", ").toStdString();
    // Card B cleared offers the merge and asks for a person: both on lines
    // of their own, the card within its column at 900 pixels.
    const auto clearB = [&](QWidget* w) {
        // Returns the card found after the events have run, since clearing may replace the one
        // that was clicked.
        w->findChild<SpeakerCard*>(QStringLiteral("speakerCard-B"))->findChild<QAbstractButton*>(QStringLiteral("clearButton"))->click();
        QApplication::processEvents();
        return w->findChild<SpeakerCard*>(QStringLiteral("speakerCard-B"));
    };
    SpeakerCard* cleared = clearB(window.get());
    ASSERT_NE(cleared->findChild<QAbstractButton*>(QStringLiteral("mergeToMainSpeakerButton")), nullptr);
    QWidget* column = cleared->parentWidget();
    // Climbs to the scroll area that holds the card. The card's smallest width is then compared
    // with the visible part, because a wider card would be cut off or need sideways scrolling.
    while (column && !qobject_cast<QScrollArea*>(column))
        column = column->parentWidget();
    ASSERT_NE(column, nullptr);
    EXPECT_LE(cleared->minimumSizeHint().width(), qobject_cast<QScrollArea*>(column)->viewport()->width());
    ScreenShots::render(QStringLiteral("speaker-assignment-workshop-cleared"), [&] {
        auto* w = openWindow(state, f.t);
        clearB(w);
        return w;
    }, QSize(900, 700));

    ScreenShots::render(QStringLiteral("speaker-assignment-workshop"), [&] { return openWindow(state, f.t); }, QSize(900, 700));
    // The sheets are pictured without a window around them, so they get a view model of their own,
    // opened by hand.
    SpeakerAssignmentViewModel promptModel(state, f.t);
    promptModel.open();
    ScreenShots::render(QStringLiteral("speaker-assignment-prompt"), [&] {
        // A part of a name, so the picture shows the sheet with matches under the field.
        promptModel.setPromptSelectedMainName(QStringLiteral("Ann"));
        return new MainSpeakerPromptSheet(promptModel);
    });
    ScreenShots::render(QStringLiteral("speaker-assignment-add"), [&] { return new SpeakerAddParticipantSheet(promptModel); });
}

// Builds its own data instead of a Fixture, whose company has people. Here the company's filter
// finds nobody by company, so the list shows just those the meeting expects by name.
TEST(SpeakerAssignmentWindowTest, TheMeetingsOwnPeopleStayUnderTheCompanyFilterAndAnEmptyListSaysWhy)
{
    // The meeting's company has nobody in the directory; its two people were
    // typed in the save form (no calendar here) and belong to no company.
    auto nordwind = Customer::create(QStringLiteral("Nordwind"));
    db().modelContext().insert(nordwind);
    person(QStringLiteral("Jana Roth"));
    person(QStringLiteral("Tim Vogel"));
    person(QStringLiteral("Uwe Zimmer"));
    auto t = Transcription::create(QStringLiteral("Abstimmung"), QDateTime::currentDateTime(), QStringLiteral("de"));
    t->setUtterances({Utterance(QStringLiteral("A"), QStringLiteral("Hallo."), 0, 5)});
    t->setExpectedParticipants({QStringLiteral("Jana Roth"), QStringLiteral("Tim Vogel")});
    db().modelContext().insert(t);
    t->setCustomers({nordwind.get()});
    SpeakerFixtures::assign(t.get(), {{QStringLiteral("A"), nullptr}});
    db().save();

    AppState state(std::make_unique<IdleRecorder>());
    std::unique_ptr<SpeakerAssignmentWindow> window(openWindow(state, t));
    auto* list = window->findChild<QListView*>(QStringLiteral("participantList"));
    auto* filter = window->findChild<QAbstractButton*>(QStringLiteral("companyFilterButton"));
    auto* empty = window->findChild<QWidget*>(QStringLiteral("emptyParticipants"));
    auto* showAll = window->findChild<QAbstractButton*>(QStringLiteral("emptyShowAllButton"));
    auto names = [list] {
        QStringList out;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            out << list->model()->index(row, 0).data().toString()
                    + (list->model()->index(row, 0).data(SpeakerParticipantListModel::MeetingRole).toBool() ? QStringLiteral("+") : QString());
        return out.join(QLatin1Char(' '));
    };
    EXPECT_EQ(filter->text(), QStringLiteral("Nur Nordwind"));
    EXPECT_EQ(names(), QStringLiteral("Jana Roth+ Tim Vogel+")) << "the meeting's own people, tagged as such";
    EXPECT_FALSE(empty->isVisible());

    // A search that finds nobody here but somebody among everybody.
    QTest::keyClicks(window->findChild<QLineEdit*>(QStringLiteral("participantSearchField")), QStringLiteral("Uwe"));
    EXPECT_TRUE(empty->isVisible());
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(labelText(window.get(), "emptyParticipantsText"), QStringLiteral("Niemand passt zur Suche."));
    // "Alle" is offered because Uwe exists outside the company's filter, so lifting it would find
    // him.
    ASSERT_TRUE(showAll->isVisible());
    QTest::mouseClick(showAll, Qt::LeftButton);
    EXPECT_EQ(filter->text(), QStringLiteral("Alle"));
    // The search stays in force when the filter is lifted, so Uwe stands alone, and without a "+"
    // since the meeting does not expect him.
    EXPECT_EQ(names(), QStringLiteral("Uwe Zimmer"));
    EXPECT_FALSE(empty->isVisible());

    // Nobody anywhere: the reason, and no way that would find somebody.
    window->findChild<QLineEdit*>(QStringLiteral("participantSearchField"))->setText(QStringLiteral("Xaver"));
    EXPECT_EQ(labelText(window.get(), "emptyParticipantsText"), QStringLiteral("Niemand passt zur Suche."));
    // The filter is already lifted at this point, so the button could not bring up anybody and
    // must be gone.
    EXPECT_FALSE(showAll->isVisible());
    // list, filter, empty and showAll belong to this window and are not valid after it. The next
    // window's button is therefore fetched again before use.
    window.reset();

    // Without people of its own the filtered list is empty: it says why and offers everybody.
    t->setExpectedParticipants({});
    db().save();
    // Set before the window is opened, so its texts are built in English from the start.
    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    window.reset(openWindow(state, t));
    EXPECT_EQ(labelText(window.get(), "emptyParticipantsText"), QStringLiteral("Nobody in the directory belongs to Nordwind."));
    showAll = window->findChild<QAbstractButton*>(QStringLiteral("emptyShowAllButton"));
    EXPECT_TRUE(showAll->isVisible());
    EXPECT_EQ(showAll->text(), QStringLiteral("All"));
    EXPECT_TRUE(ScreenShots::clippedTexts(window.get()).isEmpty()) << ScreenShots::clippedTexts(window.get()).join(", ").toStdString();
    // The language is shared by the whole process, and the other tests compare German texts.
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
    ScreenShots::render(QStringLiteral("speaker-assignment-empty-list"), [&] { return openWindow(state, t); }, QSize(900, 700));
}

// A person deleted while the window is open is no longer shown assigned: his
// label stands open, the header says so, and the confirmation stores what the
// window shows.
TEST(SpeakerAssignmentWindowTest, APersonDeletedWhileOpenIsShownOpenAndSaid)
{
    Fixture f;
    AppState state(std::make_unique<IdleRecorder>());
    // The deletion goes through the directory's own request on the same model context, as from a
    // screen beside the open window, and not through the window.
    ParticipantDirectoryModel people(db().modelContext());
    const auto openWithDeletedPerson = [&] {
        StoredParticipant* juergen = person(QStringLiteral("Jürgen Weiß"), f.company);
        // Index 1 is B, after the order in which the Fixture assigned its labels. The person is
        // put there before the window opens, so the window really shows him before he is deleted.
        f.t->speakerMappings()[1]->setParticipant(juergen);
        auto* window = openWindow(state, f.t);
        // juergen must not be used after this. The helper creates a new person on each call, which
        // is why it can run once for the picture and once for the checks.
        people.deleteRequest(juergen).perform();
        QApplication::processEvents();
        return window;
    };
    const auto shots = ScreenShots::renderChecked(QStringLiteral("speaker-assignment-deleted-person"), openWithDeletedPerson, QSize(900, 700));
    EXPECT_TRUE(shots.clipped.isEmpty()) << shots.clipped.join(", ").toStdString();

    std::unique_ptr<SpeakerAssignmentWindow> window(openWithDeletedPerson());
    auto* notice = window->findChild<QLabel*>(QStringLiteral("deletedPeopleNotice"));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QStringLiteral("„Jürgen Weiß“ wurde gelöscht: Sprecher B ist jetzt ohne Zuordnung."));
    EXPECT_EQ(labelText(window.get(), "assignProgress"), QStringLiteral("1 von 2 zugeordnet"));
    auto* cardB = window->findChild<SpeakerCard*>(QStringLiteral("speakerCard-B"));
    ASSERT_NE(cardB, nullptr);
    // A card without a person need not have this label at all; labelText then gives "<missing>",
    // which differs from the name as well.
    EXPECT_NE(labelText(cardB, "assignedName"), QStringLiteral("Jürgen Weiß"));

    window->findChild<QAbstractButton*>(QStringLiteral("confirmButton"))->click();
    QApplication::processEvents();
    // B is open and unlocked, so the confirmation has not brought the deleted person back from the
    // state in which the window was opened.
    EXPECT_EQ(f.rows(), QStringLiteral("A=Anna Berger* B=-"));
    EXPECT_TRUE(f.t->transcriptText().value_or(QString()).contains(QStringLiteral("**B:** Danke"))) << "the label, as the window showed";
}

// Two people of one name: the card and the list tell them apart by company,
// and the card shows name and company whole in a window 900 pixels wide,
// also where one person has two labels.
TEST(SpeakerAssignmentWindowTest, TwoPeopleOfOneNameArePicturedApart)
{
    Fixture f;
    auto other = Customer::create(QStringLiteral("Südwind Handel"));
    db().modelContext().insert(other);
    person(QStringLiteral("Anna Berger"), other.get());
    db().save();
    AppState state(std::make_unique<IdleRecorder>());
    const auto shots = ScreenShots::renderChecked(QStringLiteral("speaker-assignment-namesakes"), [&] { return openWindow(state, f.t); },
        QSize(900, 700));
    EXPECT_TRUE(shots.clipped.isEmpty()) << shots.clipped.join(", ").toStdString();
    // What a label shows of its text: all of it, on one line or wrapped.
    const auto wholeTexts = [](QWidget* card) {
        QStringList out;
        for (QLabel* l : card->findChildren<QLabel*>()) {
            // A wrapped label is whole when the height its text needs at the present width fits, a
            // plain one when its text is no wider than the label. The second test would fail
            // wrapped texts that are fully visible on two lines.
            const bool whole = l->wordWrap() ? l->heightForWidth(l->contentsRect().width()) <= l->contentsRect().height()
                                             : l->fontMetrics().horizontalAdvance(l->text()) <= l->contentsRect().width();
            if (l->isVisible() && whole)
                out << l->text();
        }
        return out;
    };
    // The words around the names differ in length between the languages, and with them the room
    // left for name and company. The loop ends in English, which stays set until the next loop.
    for (const char* language : {"de", "en"}) {
        SCOPED_TRACE(language);
        LocalizationService::shared().setLanguage(QString::fromLatin1(language));
        std::unique_ptr<SpeakerAssignmentWindow> window(openWindow(state, f.t));
        const QStringList shown = wholeTexts(window->findChild<SpeakerCard*>(QStringLiteral("speakerCard-A")));
        EXPECT_TRUE(shown.contains(QStringLiteral("Anna Berger")) && shown.contains(QStringLiteral("Nordlicht Consulting")))
            << shown.join(" | ").toStdString();
    }
    // The same Anna on both labels, not her namesake, so the window makes one grouped card that
    // has to show her company too.
    SpeakerFixtures::assign(f.t.get(), {{QStringLiteral("A"), f.anna}, {QStringLiteral("B"), f.anna}});
    db().save();
    const auto grouped = ScreenShots::renderChecked(QStringLiteral("speaker-assignment-namesakes-grouped"),
        [&] { return openWindow(state, f.t); }, QSize(900, 700));
    EXPECT_TRUE(grouped.clipped.isEmpty()) << grouped.clipped.join(", ").toStdString();
    std::unique_ptr<SpeakerAssignmentWindow> window(openWindow(state, f.t));
    const QStringList shown = wholeTexts(window->findChild<GroupedSpeakerCard*>(QStringLiteral("groupedSpeakerCard-A+B")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Anna Berger")) && shown.contains(QStringLiteral("Nordlicht Consulting")))
        << shown.join(" | ").toStdString();

    // The Workshop's question for its main speaker lists both, each with
    // its company whole on a line under the name.
    f.t->setIsWorkshopMode(true);
    f.t->setExpectedParticipants({});
    // Nobody on a label and nobody expected makes the workshop ask for its main speaker when the
    // window opens.
    SpeakerFixtures::assign(f.t.get(), {{QStringLiteral("A"), nullptr}, {QStringLiteral("B"), nullptr}});
    db().save();
    SpeakerAssignmentViewModel promptModel(state, f.t);
    promptModel.open();
    const auto prompt = ScreenShots::renderChecked(QStringLiteral("speaker-assignment-prompt-namesakes"), [&] {
        promptModel.setPromptSelectedMainName(QStringLiteral("Anna Berger"));
        return new MainSpeakerPromptSheet(promptModel);
    });
    EXPECT_TRUE(prompt.clipped.isEmpty()) << prompt.clipped.join(", ").toStdString();
    for (const char* language : {"de", "en"}) {
        SCOPED_TRACE(language);
        LocalizationService::shared().setLanguage(QString::fromLatin1(language));
        std::unique_ptr<SpeakerAssignmentWindow> promptWindow(openWindow(state, f.t));
        auto* sheet = promptWindow->findChild<MainSpeakerPromptSheet*>(QStringLiteral("mainSpeakerPromptSheet"));
        ASSERT_NE(sheet, nullptr);
        sheet->findChild<QLineEdit*>(QStringLiteral("promptNameField"))->setText(QStringLiteral("Anna Berger"));
        QApplication::processEvents();
        const QStringList texts = wholeTexts(sheet->findChild<QWidget*>(QStringLiteral("promptSuchTreffer")));
        // Two matches, each with a name label of its own. One shared or shortened label would give
        // a count below 2.
        EXPECT_EQ(texts.count(QStringLiteral("Anna Berger")), 2) << texts.join(" | ").toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("Nordlicht Consulting")) && texts.contains(QStringLiteral("Südwind Handel")))
            << texts.join(" | ").toStdString();
    }
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
}

// "× verwendet" follows the window: a person the confirmation takes off a
// meeting, by another person or by confirming without speakers, counts it no
// longer.
TEST(SpeakerAssignmentWindowTest, TheUseCountFollowsWhatTheWindowConfirms)
{
    Fixture f;
    AppState state(std::make_unique<IdleRecorder>());
    // Opens a window, lets the caller edit it, confirms and destroys it, so the steps below differ
    // only in the edit. They build on each other, since the transcription carries over from one to
    // the next.
    const auto confirmWith = [&](const std::function<void(SpeakerAssignmentWindow&)>& edit) {
        std::unique_ptr<SpeakerAssignmentWindow> window(openWindow(state, f.t));
        edit(*window);
        window->findChild<QAbstractButton*>(QStringLiteral("confirmButton"))->click();
        QApplication::processEvents();
    };
    // Confirming without an edit is enough to count Anna: her suggestion becomes a confirmed use.
    confirmWith([](SpeakerAssignmentWindow&) {});
    EXPECT_EQ(f.anna->usageCount(), 1);

    // The confirmation before has set the status to complete, so the meeting is put back into the
    // state that takes another one.
    f.t->setStatus(TranscriptionStatus::needsSpeakerAssignment);
    confirmWith([&](SpeakerAssignmentWindow& w) { drop(w.findChild<SpeakerCard*>(QStringLiteral("speakerCard-A")), TextRules::uuidString(f.ben->id())); });
    EXPECT_EQ(f.rows(), QStringLiteral("A=Ben Krause* B=-"));
    EXPECT_EQ(f.anna->usageCount(), 0);
    EXPECT_EQ(f.ben->usageCount(), 1);

    f.t->setStatus(TranscriptionStatus::needsSpeakerAssignment);
    confirmWith([](SpeakerAssignmentWindow& w) { w.findChild<QCheckBox*>(QStringLiteral("contextModeToggle"))->click(); });
    // In this mode the meeting is confirmed without speakers, so Ben's only use falls away and his
    // count goes from 1 to 0.
    EXPECT_EQ(f.ben->usageCount(), 0);
}

// The Workshop's merge stores at once: the person the label named before is
// used in one meeting less, and the main speaker counts this meeting.
TEST(SpeakerAssignmentWindowTest, TheMergeIntoTheMainSpeakerMovesTheUseCount)
{
    Fixture f(true);
    // Anna becomes the main speaker directly through the attendees, which spares this test the
    // question the window would otherwise open with.
    f.t->setAttendees({f.anna});
    for (SpeakerMapping* m : f.t->speakerMappings()) {
        if (m->speakerLabel() == QLatin1String("B"))
            m->setParticipant(f.ben);
        // Locked rows stand for a meeting confirmed earlier, so Ben already counts as used before
        // the window opens.
        m->setUserLocked(true);
    }
    // Taken from the rows just set rather than written as 1, so the stored count agrees with them.
    // Anna stays at 0: being an attendee alone is no use.
    f.ben->setUsageCount(f.ben->confirmedMeetingCount());
    db().save();
    ASSERT_EQ(f.ben->usageCount(), 1);
    ASSERT_EQ(f.anna->usageCount(), 0);

    AppState state(std::make_unique<IdleRecorder>());
    std::unique_ptr<SpeakerAssignmentWindow> window(openWindow(state, f.t));
    auto* cardB = window->findChild<SpeakerCard*>(QStringLiteral("speakerCard-B"));
    ASSERT_NE(cardB, nullptr);
    auto* merge = cardB->findChild<QAbstractButton*>(QStringLiteral("mergeToMainSpeakerButton"));
    ASSERT_NE(merge, nullptr);
    merge->click();
    QApplication::processEvents();
    // The confirm button was not pressed, so these rows come from the merge alone. B goes from Ben
    // to Anna and keeps its lock, while A stays without a person.
    EXPECT_EQ(f.rows(), QStringLiteral("A=-* B=Anna Berger*"));
    EXPECT_EQ(f.ben->usageCount(), 0);
    EXPECT_EQ(f.anna->usageCount(), 1);
}

// Return in "Teilnehmer suchen…" takes the person typed, as in the forms: the
// one of that whole name, or a new one of a name nobody's name holds; a part
// of a name is clicked. It never confirms the window.
TEST(SpeakerAssignmentWindowTest, ReturnInTheSearchTakesThePersonTypedAndNeverConfirms)
{
    Fixture f;
    // Both labels start empty, so the progress text counts just the names taken by Return: 0
    // before the first, 2 when both are filled.
    for (SpeakerMapping* m : f.t->speakerMappings())
        m->setParticipant(nullptr);
    db().save();
    AppState state(std::make_unique<IdleRecorder>());
    std::unique_ptr<SpeakerAssignmentWindow> window(openWindow(state, f.t));
    auto* search = window->findChild<QLineEdit*>(QStringLiteral("participantSearchField"));
    ASSERT_TRUE(search);
    // Counts people in the store by exact name. Compared with offered() it tells a person who is
    // merely typed from one who is kept.
    const auto stored = [](const QString& name) {
        return db().modelContext().fetchCount<StoredParticipant>([&](const StoredParticipant& p) { return p.name() == name; });
    };
    // The people the window offers of that name (a new one is offered
    // before the confirmation stores her).
    auto* list = window->findChild<QListView*>(QStringLiteral("participantList"));
    ASSERT_TRUE(list);
    // Counts rows of the list as the search and the filter leave it at that moment, so it is asked
    // right after the name was taken.
    const auto offered = [&](const QString& name) {
        int n = 0;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            n += list->model()->index(r, 0).data().toString() == name;
        return n;
    };

    search->setFocus();
    // Surname first with a comma: the name is turned round, so the person offered is "Jan Roth".
    QTest::keyClicks(search, QStringLiteral("Roth, Jan"));
    QTest::keyClick(search, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_TRUE(window->isVisible()) << "Return in the search never confirms";
    EXPECT_EQ(f.t->status(), TranscriptionStatus::needsSpeakerAssignment);
    EXPECT_EQ(offered(QStringLiteral("Jan Roth")), 1);
    EXPECT_EQ(stored(QStringLiteral("Jan Roth")), 0) << "stored only with the confirmation";
    EXPECT_EQ(labelText(window.get(), "assignProgress"), QStringLiteral("1 von 2 zugeordnet"));

    // A part of a name is clicked, not taken on Return, nor made anew.
    search->clear();
    QTest::keyClicks(search, QStringLiteral("ben"));
    // "ben" is only a part of "Ben Krause", so Return neither takes him nor makes somebody called
    // "ben". The count therefore stays at 1.
    QTest::keyClick(search, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(labelText(window.get(), "assignProgress"), QStringLiteral("1 von 2 zugeordnet"));
    EXPECT_EQ(stored(QStringLiteral("ben")) + stored(QStringLiteral("Ben")), 0);

    // A name that is one person's whole name takes her; nobody is made twice.
    search->clear();
    QTest::keyClicks(search, QStringLiteral("ben krause"));
    // The whole name in other letters is still Ben's name, so he himself goes to the open label
    // and the store keeps one Ben Krause.
    QTest::keyClick(search, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(labelText(window.get(), "assignProgress"), QStringLiteral("2 von 2 zugeordnet"));
    EXPECT_EQ(stored(QStringLiteral("Ben Krause")), 1);
    search->clear();
    QTest::keyClicks(search, QStringLiteral("Jan Roth"));
    // Jan is not in the store yet and both labels are taken. The window has to recognise its own
    // waiting person, or the list would offer two of her.
    QTest::keyClick(search, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(offered(QStringLiteral("Jan Roth")), 1);
    EXPECT_EQ(f.t->status(), TranscriptionStatus::needsSpeakerAssignment);
}

// A name taken by Return is taken once: a second Return, or the key held
// (repeated), puts nobody on the next speaker. A new name typed here is a
// person only with the confirmation: "Abbrechen" and "Verwerfen" leave none.
TEST(SpeakerAssignmentWindowTest, ReturnTakesANameOnceAndANewNameWaitsForTheConfirmation)
{
    Fixture f;
    for (SpeakerMapping* m : f.t->speakerMappings())
        m->setParticipant(nullptr);
    db().save();
    AppState state(std::make_unique<IdleRecorder>());
    std::unique_ptr<SpeakerAssignmentWindow> window(openWindow(state, f.t));
    auto* search = window->findChild<QLineEdit*>(QStringLiteral("participantSearchField"));
    ASSERT_TRUE(search);
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("Ben Krause"));
    // Three Returns in a row: the first takes Ben, the repeated one and the separate press after
    // it find no name to take. Were one of them to count, B would have Ben too and the text would
    // say "2 von 2".
    QTest::keyClick(search, Qt::Key_Return);
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
    QApplication::sendEvent(search, &held);
    QTest::keyClick(search, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(labelText(window.get(), "assignProgress"), QStringLiteral("1 von 2 zugeordnet"));

    // Typed without clearing the field, so it also relies on the first Return having emptied it.
    QTest::keyClicks(search, QStringLiteral("Lena Neu"));
    QTest::keyClick(search, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(labelText(window.get(), "assignProgress"), QStringLiteral("2 von 2 zugeordnet"));
    db().save(); // another screen saves the shared store meanwhile
    EXPECT_EQ(db().modelContext().fetchCount<StoredParticipant>([](const StoredParticipant& p) { return p.name() == QStringLiteral("Lena Neu"); }), 0)
        << "not in the store before the confirmation";
    // The button asks about unsaved changes just as Escape does, so the question has to be
    // answered before the window closes.
    window->findChild<QAbstractButton*>(QStringLiteral("cancelButton"))->click();
    alert(window.get())->findChild<QAbstractButton*>(QStringLiteral("alertDiscardButton"))->click();
    QApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(db().modelContext().fetchCount<StoredParticipant>([](const StoredParticipant& p) { return p.name() == QStringLiteral("Lena Neu"); }), 0);
    EXPECT_EQ(f.rows(), QStringLiteral("A=- B=-"));
    EXPECT_FALSE(f.company->effectiveVocabulary().contains(QStringLiteral("Lena Neu"))) << "nor her name as a key term";

    // Confirmed, she stays.
    window.reset(openWindow(state, f.t));
    // The earlier field went with its window, so it is fetched from the new one.
    search = window->findChild<QLineEdit*>(QStringLiteral("participantSearchField"));
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("Lena Neu"));
    QTest::keyClick(search, Qt::Key_Return);
    window->findChild<QAbstractButton*>(QStringLiteral("confirmButton"))->click();
    QApplication::processEvents();
    EXPECT_EQ(db().modelContext().fetchCount<StoredParticipant>([](const StoredParticipant& p) { return p.name() == QStringLiteral("Lena Neu"); }), 1);
    EXPECT_EQ(f.rows(), QStringLiteral("A=Lena Neu* B=-"));
    // The confirmation makes her name a key term of the meeting's company, which the discarded
    // window above must not have done.
    EXPECT_TRUE(f.company->effectiveVocabulary().contains(QStringLiteral("Lena Neu")));
}

// A name typed and taken off its speaker again before the confirmation (a
// slip, corrected by typing the right one) is no person and no key term
// afterwards: the confirmation keeps only the typed people it names.
TEST(SpeakerAssignmentWindowTest, ATypedNameTakenOffAgainIsNotKeptByTheConfirmation)
{
    Fixture f;
    for (SpeakerMapping* m : f.t->speakerMappings())
        m->setParticipant(nullptr);
    db().save();
    AppState state(std::make_unique<IdleRecorder>());
    std::unique_ptr<SpeakerAssignmentWindow> window(openWindow(state, f.t));
    auto* search = window->findChild<QLineEdit*>(QStringLiteral("participantSearchField"));
    ASSERT_TRUE(search);
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("Lena Nue"));
    QTest::keyClick(search, Qt::Key_Return);
    QApplication::processEvents();
    // Clearing A opens the label again, so the corrected name typed next lands on A as the slip
    // did.
    window->findChild<SpeakerCard*>(QStringLiteral("speakerCard-A"))->findChild<QAbstractButton*>(QStringLiteral("clearButton"))->click();
    QApplication::processEvents();
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("Lena Neu"));
    QTest::keyClick(search, Qt::Key_Return);
    QApplication::processEvents();
    window->findChild<QAbstractButton*>(QStringLiteral("confirmButton"))->click();
    QApplication::processEvents();
    EXPECT_EQ(f.rows(), QStringLiteral("A=Lena Neu* B=-"));
    const auto stored = [](const QString& name) {
        return db().modelContext().fetchCount<StoredParticipant>([&](const StoredParticipant& p) { return p.name() == name; });
    };
    EXPECT_EQ(stored(QStringLiteral("Lena Neu")), 1);
    // The slip was a person offered by this window, but no label names her when it is confirmed,
    // so she is not stored.
    EXPECT_EQ(stored(QStringLiteral("Lena Nue")), 0);
    EXPECT_FALSE(f.company->effectiveVocabulary().contains(QStringLiteral("Lena Nue"))) << "nor the slip as a key term";
}

// The preview's player says why nothing plays as the meeting's own player
// does: a file of two sound tracks stored before such files came as
// single-stream copies, whose copy the full disk does not take.
TEST(SpeakerAssignmentWindowTest, ThePreviewSaysWhyItsRecordingCannotPlay)
{
    // Where the full disk cannot be set up, the test ends here and passes without having checked
    // anything.
    if (!FullDisk::runsHere())
        return;
    Fixture f;
    AppState state(std::make_unique<IdleRecorder>());
    // The second sine is another input, and the two -map options put both into the file. Without
    // them ffmpeg would choose a single audio stream, and the recording would have just one track.
    const QString twoTracks = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Aufnahmen/Bildschirm.m4a")),
        QStringLiteral("sine=f=300:duration=3"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=f=3000:duration=2"), QStringLiteral("-map"),
            QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("aac")});
    f.t->setAudioURL(QUrl::fromLocalFile(twoTracks));
    db().save();
    // Set up only after the recording has been made and saved, so that what fails for want of
    // space is the copy the player needs.
    FullDisk disk(Paths::tempDir());
    disk.setFreeBytes(0);
    // The line first says that the file is being prepared; the reason comes
    // once the copy has failed.
    const auto said = [](QWidget* w) {
        // The label is searched for in each round of the wait, as it may not be there or visible
        // at first. The text is compared with the localized one, so the line about preparing does
        // not end the wait early.
        return TestEnvironment::waitUntil([w] {
            auto* line = w->findChild<QLabel*>(QStringLiteral("unplayableLabel"));
            return line && line->isVisible() && line->text() != localized("Die Aufnahme wird für die Wiedergabe vorbereitet …");
        }, 60000);
    };
    std::unique_ptr<SpeakerAssignmentWindow> window(openWindow(state, f.t));
    ASSERT_TRUE(said(window.get())) << "the preview never said why nothing plays";
    EXPECT_EQ(labelText(window.get(), "unplayableLabel"),
        QStringLiteral("Die Aufnahme kann nicht abgespielt werden: Sie enthält mehrere Tonspuren oder Abschnitte, und sie konnte nicht "
                       "in eine einzige umgewandelt werden."));
    // The failed copy must leave the meeting pointing at its own recording.
    EXPECT_EQ(f.t->audioURL()->toLocalFile(), twoTracks);
    EXPECT_TRUE(ScreenShots::clippedTexts(window.get()).isEmpty()) << ScreenShots::clippedTexts(window.get()).join(", ").toStdString();
    window.reset();
    ScreenShots::render(QStringLiteral("speaker-assignment-unplayable"), [&] {
        SpeakerAssignmentWindow* w = openWindow(state, f.t);
        // The result is not needed here; the wait makes sure that the picture shows the reason and
        // not the line about preparing.
        said(w);
        return w;
    }, QSize(900, 700));
}
