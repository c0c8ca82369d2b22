/*
 * Drives the people and company lists over the shared store and checks what a rename, a deletion
 * and a repeated confirmation leave behind. A test empties the store, adds people, and gets
 * confirmed meetings from meeting(). It then works the real widgets, with select() opening a
 * person's panel, saves, and reads back the stored transcript, a freshly exported note or the
 * counts shown. Store and ticker are shared by the whole process, so the store has to be cleared
 * before the fixtures are made, and the fixtures have to exist before the views are.
 */
#include "app/AppState.h"
#include "models/Customer.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContext.h"
#include "presentation/ParticipantDirectoryModel.h"
#include "services/export/ObsidianExportService.h"
#include "services/speakers/SpeakerConfirmationService.h"
#include "services/speakers/SpeakerConfirmationTicker.h"
#include "services/store/DatabaseService.h"
#include "support/DirectoryStore.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/SpeakerFixtures.h"
#include "support/ui/ScreenShots.h"
#include "views/companies/CustomerListView.h"
#include "views/mainwindow/participants/ParticipantDetailPanel.h"
#include "views/mainwindow/participants/ParticipantListView.h"
#include "views/shared/BriselDeleteConfirmation.h"
#include "views/shared/BriselInlineTextEdit.h"
#include "views/shared/SymbolButton.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// A person's name is looked up by the person when a text is made: a rename
// reaches the stored transcript and the note, a deletion says what the
// meetings will show and then shows it, and the people list counts what is
// there now.
namespace {
QString u(const char* s) { return QString::fromUtf8(s); }

using DirectoryStore::ctx;
using DirectoryStore::person;

// Built on first use and kept until the process ends, so the reference given to confirm() stays
// valid across tests.
SpeakerConfirmationTicker& ticker()
{
    static SpeakerConfirmationTicker one;
    return one;
}

// A confirmed meeting: A is Anna, B is Jürgen, its transcript formatted.
Transcription* meeting(const char* title, StoredParticipant* a, StoredParticipant* b)
{
    auto t = Transcription::create(u(title), QDateTime(QDate(2025, 5, 2), QTime(10, 0), Qt::UTC), u("de"));
    // The labels A and B are the keys the assignment below uses; they are also what a transcript
    // falls back to once a person is gone.
    t->setUtterances({Utterance(u("A"), u("Guten Morgen."), 0, 4), Utterance(u("B"), u("Morgen, fangen wir an."), 4, 9)});
    ctx().insert(t);
    // The assignment comes before confirm(), which turns it into the names in the transcript text.
    // Either person may be null, which leaves that label without a name.
    SpeakerFixtures::assign(t.get(), {{u("A"), a}, {u("B"), b}});
    SpeakerConfirmationService::confirm(*t, ticker(), nullptr);
    // The local shared pointer ends here; the raw pointer stays usable because the context holds
    // the inserted meeting.
    return t.get();
}

// Exports the meeting into a temporary folder and returns the note's text. The folder is deleted
// on return, so the file is read before that. A failed export gives a marker that holds none of
// the expected lines, so the checks for a present name fail and print it.
QString note(const Transcription& t)
{
    QTemporaryDir dir;
    const auto written = ObsidianExportService::exportTranscription(t, dir.path(), true);
    if (!written.ok())
        return u("<no note>");
    QFile file(written.value());
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// Chooses the first row whose display text equals the name and returns the panel the view then
// shows, or null with a recorded failure when no row matches.
ParticipantDetailPanel* select(ParticipantListView& view, const QString& name)
{
    auto* list = view.findChild<QListView*>(u("participantList"));
    for (int i = 0; i < list->model()->rowCount(); ++i)
        if (list->model()->index(i, 0).data().toString() == name) {
            list->setCurrentIndex(list->model()->index(i, 0));
            // Lets the view build the new panel. processEvents() alone does not carry out deferred
            // deletions, hence the explicit call after it.
            QApplication::processEvents();
            // The panel of the person shown before goes on a posted event.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The lookup goes by type alone, so a panel still waiting for its deletion could be
            // returned in place of the new one.
            return view.findChild<ParticipantDetailPanel*>();
        }
    // ADD_FAILURE does not leave the function; the null result lets the caller stop with its own
    // assertion.
    ADD_FAILURE() << "no row " << name.toStdString();
    return nullptr;
}
}

TEST(PersonNameFollowsTest, RenameReachesTheTranscriptAndTheNote)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    DirectoryStore::clear();
    StoredParticipant* anna = person("Anna Berg");
    Transcription* t = meeting("Kick-off", anna, person("Jürgen Weiß"));
    // Shows that the old name really was in the stored text, without which the checks after the
    // rename would prove little.
    ASSERT_TRUE(t->transcriptText()->contains(u("**Anna Berg:**")));
    AppState state(std::make_unique<IdleRecorder>());
    ParticipantListView view(state, ctx());
    view.resize(1000, 640);
    view.show();
    QApplication::processEvents();

    ParticipantDetailPanel* panel = select(view, u("Anna Berg"));
    ASSERT_TRUE(panel);
    auto* edit = panel->findChild<BriselInlineTextEdit*>(u("participantNameEdit"));
    // The rename takes the user's path: open the inline field, replace its text, commit it.
    // Setting the name on the person directly would bypass the panel.
    edit->beginEditing();
    edit->editor()->setText(u("Anna Berg-Schäfer"));
    edit->save();
    DatabaseService::shared().save();

    // The field holds one string, so saving has to split it: "Anna Berg-Schäfer" must give the
    // last name "Berg-Schäfer", hyphen included.
    EXPECT_EQ(anna->lastName(), u("Berg-Schäfer"));
    const QString text = t->transcriptText().value_or(QString());
    EXPECT_TRUE(text.contains(u("**Anna Berg-Schäfer:**"))) << text.toStdString();
    const QString written = note(*t);
    // The colon matters: "Anna Berg:" does not occur in "Anna Berg-Schäfer:", so the new name
    // cannot trip this check.
    EXPECT_FALSE(written.contains(u("Anna Berg:"))) << written.toStdString();
    EXPECT_TRUE(written.contains(u("**Anna Berg-Schäfer:** Guten Morgen."))) << written.toStdString();
    // Besides the speaker label, the note carries the name as a quoted list entry, which has to
    // follow the rename too.
    EXPECT_TRUE(written.contains(u("  - \"Anna Berg-Schäfer\""))) << written.toStdString();

    // A text formatted before a rename and stored so (a library of an earlier
    // version): the note is made from the people as they are when it is made.
    t->setTranscriptText(t->transcriptText()->replace(u("Anna Berg-Schäfer"), u("Anna Berg")));
    DatabaseService::shared().save();
    const QString again = note(*t);
    EXPECT_TRUE(again.contains(u("**Anna Berg-Schäfer:** Guten Morgen."))) << again.toStdString();
}

// The deletion asks with the meetings that name him and what they will show;
// afterwards transcript and note agree on the label.
TEST(PersonNameFollowsTest, DeletionSaysWhatItsMeetingsShowAndTheyShowIt)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    DirectoryStore::clear();
    StoredParticipant* anna = person("Anna Berg");
    StoredParticipant* juergen = person("Jürgen Weiß");
    Transcription* first = meeting("Kick-off", anna, juergen);
    Transcription* second = meeting("Review", anna, juergen);
    // Tom speaks in no meeting; he is there for the question without a message at the end.
    person("Tom Roth");
    AppState state(std::make_unique<IdleRecorder>());
    ParticipantListView view(state, ctx());
    view.resize(1000, 640);
    view.show();
    QApplication::processEvents();

    // The question itself, in each language and appearance.
    std::vector<std::unique_ptr<ParticipantListView>> screens;
    // Makes a new view for every picture and clicks delete without answering, so Jürgen is still
    // in the store for the real deletion below. The returned box belongs to its view, which is why
    // the views are kept in the vector until the test ends.
    const auto question = [&] {
        screens.push_back(std::make_unique<ParticipantListView>(state, ctx()));
        ParticipantListView& screen = *screens.back();
        screen.resize(1000, 640);
        screen.show();
        QApplication::processEvents();
        select(screen, u("Jürgen Weiß"))->findChild<SymbolButton*>(u("deleteParticipantButton"))->click();
        QApplication::processEvents();
        return static_cast<QWidget*>(screen.findChild<BriselDeleteConfirmation*>()->messageBox());
    };
    const auto shots = ScreenShots::renderChecked(u("participant-delete-speaker-question"), question);
    EXPECT_TRUE(shots.clipped.isEmpty()) << shots.clipped.join(u(", ")).toStdString();

    ParticipantDetailPanel* panel = select(view, u("Jürgen Weiß"));
    ASSERT_TRUE(panel);
    panel->findChild<SymbolButton*>(u("deleteParticipantButton"))->click();
    // Looked up once and used again for Tom below: the view's one confirmation object carries
    // whichever request was made last.
    auto* confirmation = view.findChild<BriselDeleteConfirmation*>();
    ASSERT_TRUE(confirmation && confirmation->request());
    EXPECT_EQ(confirmation->request()->title, u("Jürgen Weiß löschen?"));
    // The 2 is Kick-off and Review, and the label is B because meeting() was given Jürgen as its
    // second person.
    EXPECT_EQ(confirmation->request()->message,
        u("Als Sprecher genannt in 2 Besprechungen. Dort zeigen Transkript und exportierte Notiz danach die "
          "Sprecherkennung (B) statt des Namens."));
    // Runs the deletion directly, in place of a click on the box's button.
    confirmation->request()->perform();
    DatabaseService::shared().save();

    for (Transcription* t : {first, second}) {
        const QString text = t->transcriptText().value_or(QString());
        EXPECT_TRUE(text.contains(u("**B:** Morgen"))) << text.toStdString();
        const QString written = note(*t);
        // Searches for the first name alone, so a remainder anywhere in the note is caught, not
        // just one in a speaker label.
        EXPECT_FALSE(written.contains(u("Jürgen"))) << written.toStdString();
        EXPECT_TRUE(written.contains(u("**B:** Morgen"))) << written.toStdString();
    }

    // A person no meeting names is asked about as before.
    panel = select(view, u("Tom Roth"));
    ASSERT_TRUE(panel);
    panel->findChild<SymbolButton*>(u("deleteParticipantButton"))->click();
    ASSERT_TRUE(confirmation->request());
    EXPECT_EQ(confirmation->request()->message, QString());
}

// "× verwendet" counts meetings: a meeting confirmed again, or a person behind
// two labels, is one use; a deleted further company leaves no count behind.
TEST(PersonNameFollowsTest, UseCountsMeetingsAndADeletedCompanyLeavesNoId)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    DirectoryStore::clear();
    auto acme = Customer::create(u("Acme GmbH"));
    ctx().insert(acme);
    auto beta = Customer::create(u("Beta AG"));
    ctx().insert(beta);
    StoredParticipant* anna = person("Anna Berg", acme.get());
    // Acme is Anna's own company and Beta a further one; the further ones are kept as a list of
    // ids, which the deletion below has to clean up.
    anna->addToCustomer(beta.get());
    // Anna stands behind both A and B, and the meeting is confirmed three times in all. Counting
    // labels or confirmations would give more than the expected 1.
    Transcription* t = meeting("Kick-off", anna, anna);
    SpeakerConfirmationService::confirm(*t, ticker(), nullptr);
    SpeakerConfirmationService::confirm(*t, ticker(), nullptr);
    EXPECT_EQ(anna->usageCount(), 1);
    meeting("Review", anna, nullptr);
    EXPECT_EQ(anna->usageCount(), 2);

    AppState state(std::make_unique<IdleRecorder>());
    CustomerListView companies(state, ctx());
    companies.resize(1000, 640);
    companies.show();
    QApplication::processEvents();
    auto* list = companies.findChild<QListView*>();
    ASSERT_TRUE(list);
    // Stays -1 when no row shows the name, and the assertion below then stops the test before a
    // wrong row is deleted.
    int betaRow = -1;
    for (int i = 0; i < list->model()->rowCount(); ++i)
        if (list->model()->index(i, 0).data().toString() == u("Beta AG"))
            betaRow = i;
    ASSERT_GE(betaRow, 0);
    // This call just raises the question; the company goes when the request is performed.
    companies.deleteCustomers({betaRow});
    auto* confirmation = companies.findChild<BriselDeleteConfirmation*>();
    ASSERT_TRUE(confirmation && confirmation->request());
    confirmation->request()->perform();
    DatabaseService::shared().save();
    EXPECT_TRUE(anna->additionalCustomerIDs().isEmpty());
    // An id a library of an earlier version kept after its company was deleted counts for nothing.
    anna->setAdditionalCustomerIDs({QUuid::createUuid()});

    ParticipantListView people(state, ctx());
    people.resize(1000, 640);
    people.show();
    QApplication::processEvents();
    auto* rows = people.findChild<QListView*>(u("participantList"));
    ASSERT_EQ(rows->model()->rowCount(), 1);
    EXPECT_EQ(rows->model()->index(0, 0).data(ParticipantDirectoryModel::AdditionalCountRole).toInt(), 0);
    ParticipantDetailPanel* panel = select(people, u("Anna Berg"));
    ASSERT_TRUE(panel);
    // Kick-off and Review make two uses, and the panel's label has to agree with usageCount().
    EXPECT_EQ(panel->findChild<QLabel*>(u("usageCount"))->text(), u("2× verwendet"));
}
