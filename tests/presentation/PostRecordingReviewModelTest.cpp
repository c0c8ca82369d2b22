/*
 * Tests the form that follows a recording, first through its static rules in tables, then as a
 * whole model on top of the application state and the shared store. A fixture puts people and
 * companies into the store and the same objects go to the model as its inputs; appear() then fills
 * the form, setters change it, and confirming or cancelling ends it. People made in the form reach
 * the store with the confirmation. Outside import mode confirming yields a saved record through
 * the state, while in import mode the values go to a callback.
 */
#include "app/AppState.h"
#include "app/pipeline/TranscriptionPipeline.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/AppLogger.h"
#include "presentation/ParticipantSearchPickerModel.h"
#include "presentation/PostRecordingReviewModel.h"
#include "services/audio/WavLayout.h"
#include "services/store/DatabaseService.h"
#include "support/AudioTestUtil.h"
#include "support/IdleRecorder.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {
using Model = PostRecordingReviewModel;
using WC = Model::WorkshopChoice;

DatabaseService& db() { return DatabaseService::shared(); }

// People and companies in the store, with the handles the tests need.
struct Fixture {
    // Shared pointers in the types the model's inputs use, so a test can hand these lists over
    // directly. They also keep the raw pointers returned below valid.
    Model::People people;
    Model::Companies companies;

    // Inserts without saving; a test that needs the companies saved calls save() itself.
    Customer* company(const QString& name)
    {
        auto c = Customer::create(name);
        db().modelContext().insert(c);
        companies.push_back(c);
        return c.get();
    }
    // The main company is fixed at creation, further ones are added afterwards. An absent e-mail
    // stays an empty optional rather than an empty string.
    StoredParticipant* person(const QString& name, Customer* main = nullptr, QList<Customer*> more = {}, bool superuser = false,
        std::optional<QString> email = std::nullopt)
    {
        auto p = StoredParticipant::create(name, email, std::nullopt, main);
        for (Customer* c : more)
            p->addToCustomer(c);
        p->setIsSuperuser(superuser);
        db().modelContext().insert(p);
        people.push_back(p);
        return p.get();
    }
    // Gives the people in the order they were made, which the expectations on unsorted and
    // numbered results rely on.
    QList<StoredParticipant*> list() const
    {
        QList<StoredParticipant*> out;
        for (const auto& p : people)
            out.append(p.get());
        return out;
    }
};

QStringList names(const QList<StoredParticipant*>& list)
{
    QStringList out;
    for (StoredParticipant* p : list)
        out << p->name();
    return out;
}

// Writes a tone of one second into the application's data folder below the test home and returns
// its path. The file has real samples, so it counts as a recording with sound.
QString makeWav(const QString& name)
{
    return AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral(".local/share/Halvora/") + name),
        QStringLiteral("sine=frequency=440:duration=1"));
}
}

TEST(PostRecordingReviewModelTest, ColumnsBalanceAndConfirmRules)
{
    // The border is exactly 760: 759.5 is still narrow, 760 no longer. A width of 0 does not count
    // as narrow.
    const std::pair<double, bool> widths[] = {{759.5, true}, {760, false}, {0, false}, {700, true}, {900, false}};
    for (const auto& [w, narrow] : widths)
        EXPECT_EQ(Model::istSchmal(w), narrow) << w;

    struct Balance {
        double seconds;
        qint64 cents;
        bool short_;
    };
    // For 100 cents the border lies between 59 minutes (3540 s, enough) and 59.5 minutes (3570 s,
    // short). Zero seconds are still short at 1 cent, and an amount of 0 or below gives no such
    // hint, however long the recording.
    const Balance balances[] = {{3570, 0, false}, {3570, -5, false}, {3570, 100, true}, {3540, 100, false}, {0, 1, true}, {30, 3, false}};
    for (const Balance& b : balances)
        EXPECT_EQ(Model::istGuthabenKnapp(b.seconds, b.cents), b.short_) << b.seconds << " s, " << b.cents << " ct";

    struct Confirm {
        QString title;
        bool transcribe;
        WC choice;
        QString mainSpeaker;
        bool enabled;
        // What is said beside the resting button.
        const char* refusal;
    };
    // The title is checked before the main speaker: the second row lacks both and names the title
    // alone. Blanks and tabs count as no title, and blanks as no main speaker.
    const Confirm confirms[] = {
        {" \t ", false, WC::normal, "", false, "Gib dem Meeting einen Titel."},
        {"", true, WC::keynote, "", false, "Gib dem Meeting einen Titel."},
        {" Kickoff ", true, WC::normal, "", true, ""},
        {"Talk", true, WC::keynote, "  ", false, "Benenne den Hauptsprecher der Keynote."},
        {"Talk", true, WC::keynote, "Dr. Weber", true, ""},
        {"Talk", false, WC::keynote, "", true, ""}, // switch off: the main speaker is not needed
    };
    for (const Confirm& c : confirms) {
        EXPECT_EQ(Model::confirmEnabled(c.title, c.transcribe, c.choice, c.mainSpeaker), c.enabled) << c.title.toStdString();
        // No refusal is read as an empty text here, so the enabled rows can carry "" in the table.
        EXPECT_EQ(Model::confirmRefusal(c.title, c.transcribe, c.choice, c.mainSpeaker).value_or(QString()), QString::fromUtf8(c.refusal))
            << c.title.toStdString();
    }

    EXPECT_EQ(Model::confirmTitle(false), QStringLiteral("Ohne Transkription speichern"));
    EXPECT_EQ(Model::confirmTitle(true), QStringLiteral("Jetzt transkribieren"));

    // Cancelling the import form never offers to discard a recording that waits from earlier.
    EXPECT_EQ(Model::cancelAction(false, true), Model::CancelAction::askDiscard);
    // The first argument is the import mode, the second whether a recording waits. Of the four
    // combinations one asks; the other three close at once.
    EXPECT_EQ(Model::cancelAction(false, false), Model::CancelAction::close);
    EXPECT_EQ(Model::cancelAction(true, true), Model::CancelAction::close);
    EXPECT_EQ(Model::cancelAction(true, false), Model::CancelAction::close);
}

TEST(PostRecordingReviewModelTest, CandidatesAndMainSpeakerMatches)
{
    Fixture f;
    Customer* a = f.company(QStringLiteral("A"));
    Customer* b = f.company(QStringLiteral("B"));
    f.person(QStringLiteral("Dora"), b);
    f.person(QStringLiteral("Carl"), b, {}, true);
    f.person(QStringLiteral("Bea"), a);
    f.person(QStringLiteral("Zed"), a, {}, true); // a superuser of a chosen company sorts with its people
    f.person(QStringLiteral("anna"), nullptr, {a});
    const QList<StoredParticipant*> all = f.list();

    // The people were added unsorted, so the unchanged order shows that nothing is sorted while no
    // company is chosen.
    EXPECT_EQ(names(Model::candidateParticipants(all, {})), names(all)) << "no company: everyone in the given order";
    // The people of A come first, sorted without regard to case, so "anna" stands before "Bea";
    // she belongs to A through an added company, not her main one. Carl follows as a superuser
    // from another company. Dora, also of B but no superuser, is left out.
    EXPECT_EQ(names(Model::candidateParticipants(all, {a->id()})), QStringList({"anna", "Bea", "Zed", "Carl"}));

    // A second set of people for the search. The list is passed in explicitly, so those of the
    // first fixture do not show up although both sets went into the same store.
    Fixture g;
    for (const char* n : {"Anna Berg", "Johanna Kurz", "Ännchen", "Bert"})
        g.person(QString::fromUtf8(n));
    // Ten people of one pattern, two more than the search offers, so the last case shows the list
    // cut after the first eight.
    for (int i = 0; i < 10; ++i)
        g.person(QStringLiteral("Xaver %1").arg(i));
    struct Case {
        QString typed;
        QStringList offered;
    };
    // The typed text is trimmed and may match inside a name, which is why "anna" also finds
    // "Johanna Kurz". Blanks alone offer nobody rather than everybody. A name typed in another
    // case or order is still offered, so the user can take the stored spelling.
    const Case cases[] = {
        {"  anna ", {"Anna Berg", "Johanna Kurz"}},
        {"Anna Berg", {}},                 // names exactly one person
        {"anna berg", {"Anna Berg"}},      // the case differs
        {"Berg, Anna", {"Anna Berg"}},     // last name first
        {"   ", {}},
        {"anne", {}},                      // no diacritic folding
        {"xaver", {"Xaver 0", "Xaver 1", "Xaver 2", "Xaver 3", "Xaver 4", "Xaver 5", "Xaver 6", "Xaver 7"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(Model::mainSpeakerSearchMatches(g.list(), c.typed)), c.offered) << c.typed.toStdString();
}

TEST(PostRecordingReviewModelTest, ConfirmMappingAndEmailLearning)
{
    Fixture f;
    // Two people who differ in nothing but their id. Code that went by name would mix them up in
    // the cases below.
    StoredParticipant* anna1 = f.person(QStringLiteral("Anna Berg"));
    StoredParticipant* anna2 = f.person(QStringLiteral("Anna Berg"));
    StoredParticipant* tom = f.person(QStringLiteral("Tom Roth"), nullptr, {}, false, QStringLiteral("tom@old.example"));
    const QList<StoredParticipant*> all = f.list();

    struct Case {
        QSet<QUuid> chosen;
        int unnamed;
        WC choice;
        QString main;
        std::optional<QUuid> mainPicked;
        // The parts in order: the expected names, the number of speakers, two flags (both set for
        // an open workshop, the first alone for a keynote), the main speaker's name, the ids of
        // the chosen people and the id of the main speaker.
        Model::Selection expected;
    };
    // Two people of one name are two people and two speakers; the main
    // speaker picked is that person while the field reads their name.
    const Case cases[] = {
        {{anna1->id(), anna2->id()}, 1, WC::normal, "", std::nullopt,
            {{"Anna Berg"}, 3, false, false, std::nullopt, {anna1->id(), anna2->id()}, std::nullopt}},
        {{}, 0, WC::normal, "", std::nullopt, {{}, 0, false, false, std::nullopt, {}, std::nullopt}},
        {{}, 0, WC::open, "", anna1->id(), {{}, 0, true, true, std::nullopt, {}, std::nullopt}},
        {{anna1->id(), tom->id()}, 1, WC::keynote, " Dr. Weber ", std::nullopt,
            {{"Anna Berg", "Tom Roth", "Dr. Weber"}, 3, true, false, QStringLiteral("Dr. Weber"), {anna1->id(), tom->id()}, std::nullopt}},
        {{tom->id()}, 0, WC::keynote, "Anna Berg ", anna2->id(),
            {{"Tom Roth", "Anna Berg"}, 1, true, false, QStringLiteral("Anna Berg"), {tom->id()}, anna2->id()}},
        {{}, 0, WC::keynote, "Anna Bergmann", anna2->id(),
            {{"Anna Bergmann"}, 0, true, false, QStringLiteral("Anna Bergmann"), {}, std::nullopt}},
        // Typed last name first, the one person of that name, under her stored name.
        {{}, 0, WC::keynote, "Roth, Tom", std::nullopt,
            {{"Tom Roth"}, 0, true, false, QStringLiteral("Tom Roth"), {}, tom->id()}},
        // Of two of the name typed, neither.
        {{}, 0, WC::keynote, "berg, anna", std::nullopt,
            {{"berg, anna"}, 0, true, false, QStringLiteral("berg, anna"), {}, std::nullopt}},
    };
    // In the first case the two Annas give one name but two speakers, and 2 chosen plus 1 unnamed
    // make 3. With Dr. Weber the count is again 2 + 1 = 3: the main speaker joins the names but
    // not the number. "Anna Berg " still reads as the person picked once trimmed, so her id stays;
    // "Anna Bergmann" does not, so the id is dropped. The open workshop ignores a picked main
    // speaker.
    for (const Case& c : cases)
        EXPECT_EQ(Model::confirmSelection(all, c.chosen, c.unnamed, c.choice, c.main, c.mainPicked), c.expected) << int(c.choice);

    // An address goes only to a person matched to, or chosen for, its
    // invitee, and only while she is chosen; nothing is read from names.
    const QHash<QUuid, QString> learnt {{anna2->id(), QStringLiteral("anna2@x.example")},
        {tom->id(), QStringLiteral("tom@x.example")}, {QUuid::createUuid(), QStringLiteral("no@x.example")}};
    // Tom alone remains, and the address he already has does not keep the new one out. The second
    // Anna is not chosen, though her namesake is, and the third id belongs to nobody in the list.
    const QList<std::pair<QUuid, QString>> expected {{tom->id(), "tom@x.example"}};
    EXPECT_EQ(Model::emailsToLearn(learnt, all, {anna1->id(), tom->id()}), expected);
}

TEST(PostRecordingReviewModelTest, SuggestionChips)
{
    Fixture f;
    StoredParticipant* berg = f.person(QStringLiteral("Anna Berg"));
    StoredParticipant* roth = f.person(QStringLiteral("Anna Roth"));
    // An id that no person in the list has, as a candidate that cannot be found.
    const QUuid ghost = QUuid::createUuid();
    using Chip = Model::SuggestionChip;
    // The last value says whether the attendee may also be somebody new. It is false here, so the
    // two candidates are the only choices for this attendee.
    const AttendeeSuggestion sure {"a1", "Anna", std::nullopt, {berg->id(), roth->id()}, false};
    const AttendeeSuggestion fuzzy {"a2", "Anna B.", std::nullopt, {berg->id()}, true};
    const AttendeeSuggestion fresh {"a3", "Neu Mann", std::nullopt, {}, false};
    const AttendeeSuggestion lost {"a4", "Geist", std::nullopt, {ghost}, false};
    // A chip for a stored person ends in "(?)" and carries that person's id; a chip that would
    // make a new person shows the invited name and has no id. The fuzzy attendee gets both kinds.
    // The lost one gets no chip: the candidate is not found, and the flag does not allow a new
    // person in its place.
    EXPECT_EQ(Model::suggestionChips({sure, fuzzy, fresh, lost}, f.list()),
        QList<Chip>({{"Anna Berg (?)", "a1", berg->id()}, {"Anna Roth (?)", "a1", roth->id()}, {"Anna Berg (?)", "a2", berg->id()},
            {"Anna B.", "a2", std::nullopt}, {"Neu Mann", "a3", std::nullopt}}));

}

// Two "Tom Roth" on one invitation: each chip names what tells him apart,
// the first of company, e-mail and role no namesake shares; those nothing
// stored tells apart are numbered in the order they were added.
TEST(PostRecordingReviewModelTest, ChipsOfOneNameTellThePeopleApart)
{
    // One namesake as plain values. An empty text stands for a detail that is not stored.
    struct Tom {
        const char* company;
        const char* email;
        const char* role;
        int addedDay;
    };
    // Addresses that differ only in case count as the same, so in the third case the role has to
    // decide. Where just one Tom has a role, the other keeps the bare name. In the last case the
    // third Tom's address sets him apart, so he gets no number; the other two, added on days 5 and
    // 3, become #2 and #1, while the chips keep the order of the candidates.
    const struct {
        const char* name;
        QList<Tom> toms;
        QStringList chips;
    } cases[] = {
        {"two companies", {{"Nordwind", "", "", 1}, {"Südstern", "", "", 2}}, {"Tom Roth · Nordwind (?)", "Tom Roth · Südstern (?)"}},
        {"one company, e-mails", {{"Südstern", "a@x.example", "", 1}, {"Südstern", "b@x.example", "", 2}},
            {"Tom Roth · a@x.example (?)", "Tom Roth · b@x.example (?)"}},
        {"one company, one e-mail, roles", {{"Südstern", "t@x.example", "Einkauf", 1}, {"Südstern", "T@x.example", "Vertrieb", 2}},
            {"Tom Roth · Einkauf (?)", "Tom Roth · Vertrieb (?)"}},
        {"one with a role", {{"Südstern", "", "Einkauf", 1}, {"Südstern", "", "", 2}}, {"Tom Roth · Einkauf (?)", "Tom Roth (?)"}},
        {"nothing apart", {{"Südstern", "", "", 5}, {"Südstern", "", "", 3}, {"Südstern", "t@x.example", "", 4}},
            {"Tom Roth · #2 (?)", "Tom Roth · #1 (?)", "Tom Roth · t@x.example (?)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New people for each case; as the list comes from this fixture, the Toms of earlier cases
        // are no namesakes here.
        Fixture f;
        QHash<QString, Customer*> companies;
        AttendeeSuggestion invited {"a1", "Tom Roth", std::nullopt, {}, false};
        for (const Tom& t : c.toms) {
            const QString company = QString::fromUtf8(t.company);
            // Each company is made once per case, so Toms with the same company name share one
            // company object and do not differ by it.
            if (!companies.contains(company))
                companies.insert(company, f.company(company));
            const QString email = QString::fromUtf8(t.email);
            StoredParticipant* p = f.person(QStringLiteral("Tom Roth"), companies.value(company), {}, false,
                email.isEmpty() ? std::nullopt : std::optional<QString>(email));
            if (*t.role)
                p->setRole(QString::fromUtf8(t.role));
            // A fixed day replaces the real time of creation, which would follow the order of the
            // list and could not show numbering by age.
            p->setCreatedAt(QDateTime(QDate(2026, 1, t.addedDay), QTime(9, 0), Qt::UTC));
            // The order of these ids is the order in which the chips are expected.
            invited.kandidatenIDs.append(p->id());
        }
        QStringList chips;
        for (const Model::SuggestionChip& chip : Model::suggestionChips({invited}, f.list()))
            chips << chip.text;
        EXPECT_EQ(chips, c.chips);
    }
}

TEST(PostRecordingReviewModelTest, TheFormFillsCreatesAndSaves)
{
    AppState state(std::make_unique<IdleRecorder>());
    Fixture f;
    Customer* a = f.company(QStringLiteral("A"));
    Customer* b = f.company(QStringLiteral("B"));
    f.person(QStringLiteral("Bea"), a);
    StoredParticipant* known = f.person(QStringLiteral("Karl Klein"));
    db().save();
    state.setPendingFilename(QStringLiteral("2026-03-02 - Meeting"));

    Model::Inputs in;
    in.allParticipants = f.people;
    in.customers = f.companies;
    // Karl is in the store without an address, Nina is not in it at all. appear() therefore
    // selects Karl by his name and notes the calendar's address for him, and leaves Nina as the
    // one open suggestion.
    in.calendarParticipants = QList<Participant> {Participant("mailto:karl@k.example", "Karl Klein", "karl@k.example", false),
        Participant("mailto:nina@n.example", "Nina Neu", "nina@n.example", false)};
    Model model(state, in);
    model.appear();
    // No default title was given, so the form takes the name of the pending recording.
    EXPECT_EQ(model.title(), QStringLiteral("2026-03-02 - Meeting"));
    EXPECT_EQ(model.selectedLanguage(), QStringLiteral("de"));
    EXPECT_TRUE(model.selectedCustomerIDs().isEmpty());
    EXPECT_TRUE(model.selectedParticipantIDs().contains(known->id()));
    EXPECT_EQ(model.lernEmails().value(known->id()), QStringLiteral("karl@k.example"));
    ASSERT_EQ(model.terminVorschlaege().size(), 1);

    // The participant picker of the form: A's people under A's name.
    model.setSelectedCustomerIDs({a->id()});
    // The picker is filled from the form's getters, which shows that the two fit together. Bea is
    // its only row, since she is the one person who belongs to A.
    ParticipantSearchPickerModel picker;
    picker.setAllParticipants(model.allParticipants());
    picker.setCandidates(model.candidateParticipants());
    picker.setCustomerName(model.firstCustomerName());
    EXPECT_EQ(picker.sectionHeader(), QStringLiteral("Mitarbeiter von A"));
    EXPECT_EQ(names(picker.rows()), QStringList({"Bea"}));

    // A chip makes the attendee in the form, noted as coming from the
    // calendar; the store has him only once the form is confirmed.
    const auto stored = [](const char* name) {
        // Counts by the exact stored name and asks the store, not the form. Compared with the
        // lookup below, it tells whether a person exists in the form alone.
        return db().modelContext().fetchCount<StoredParticipant>([&](const StoredParticipant& p) { return p.name() == QString::fromUtf8(name); });
    };
    // Looks among the form's people, those just made included. Gives the first one of that name,
    // or null.
    const auto inForm = [&](const char* name) -> StoredParticipant* {
        for (StoredParticipant* p : model.allParticipants())
            if (p->name() == QString::fromUtf8(name))
                return p;
        return nullptr;
    };
    const auto chips = model.suggestionChips();
    // One chip, for Nina: Karl was already taken over when the form appeared.
    ASSERT_EQ(chips.size(), 1);
    model.useChip(chips.first());
    StoredParticipant* nina = inForm("Nina Neu");
    ASSERT_TRUE(nina);
    EXPECT_EQ(nina->email(), QStringLiteral("nina@n.example"));
    EXPECT_TRUE(model.vomKalenderIDs().contains(nina->id()));
    // Using the chip settles the suggestion, so the same attendee cannot be added twice from it.
    EXPECT_TRUE(model.terminVorschlaege().isEmpty());
    EXPECT_EQ(stored("Nina Neu"), 0);

    // A typed name becomes a person of the form; a name that is a known
    // person's written otherwise is that person.
    model.setSelectedCustomerIDs({b->id(), a->id()});
    // The outer spaces are dropped before the person is made, and the person is selected right
    // away.
    model.addName(QStringLiteral("  Olaf Ost "));
    StoredParticipant* olaf = inForm("Olaf Ost");
    ASSERT_TRUE(olaf);
    EXPECT_TRUE(model.selectedParticipantIDs().contains(olaf->id()));
    EXPECT_EQ(stored("Olaf Ost"), 0);
    // Olaf exists only in the form at this point, so the unchanged number shows that names are
    // also compared with people who are not stored yet.
    const qsizetype before = model.allParticipants().size();
    model.addName(QStringLiteral("ost,  OLAF"));
    EXPECT_EQ(model.allParticipants().size(), before);

    // A typed company reuses an existing one or is created and chosen.
    model.createCompany(QStringLiteral(" b "));
    // " b " means the company B once trimmed and compared without case, so the number stays at 2.
    EXPECT_EQ(model.customers().size(), 2);
    model.createCompany(QStringLiteral("Gamma"));
    ASSERT_EQ(model.customers().size(), 3);
    // A and B were chosen before and Gamma is chosen on creation, which makes three.
    EXPECT_EQ(model.selectedCustomers().size(), 3);

    // Without a waiting recording, cancel simply closes.
    int dismissed = 0;
    QObject::connect(&model, &Model::dismissRequested, [&] { ++dismissed; });
    model.requestCancel();
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(model.showDiscardConfirm());
    EXPECT_EQ(stored("Nina Neu") + stored("Olaf Ost"), 0) << "a form not confirmed stores nobody";
}

TEST(PostRecordingReviewModelTest, ConfirmWritesTheSelectionAndSavesTheRecording)
{
    AppState state(std::make_unique<IdleRecorder>());
    Fixture f;
    Customer* a = f.company(QStringLiteral("A"));
    StoredParticipant* anna = f.person(QStringLiteral("Anna Berg"), a);
    f.person(QStringLiteral("Tom Roth"), a);
    db().save();
    const QString wav = makeWav(QStringLiteral("temp_recording_kickoff.wav"));
    // The path makes a recording wait. It is what the cancel question and the later conversion
    // depend on.
    state.setPendingWavURL(wav);
    state.setPendingFilename(QStringLiteral("generated"));

    Model::Inputs in;
    in.allParticipants = f.people;
    in.customers = f.companies;
    Model model(state, in);
    model.appear();
    // The typed title replaces the generated name; without its outer spaces it also becomes the
    // name of the finished audio file.
    model.setTitle(QStringLiteral(" Kickoff "));
    model.setSelectedCustomerIDs({a->id()});
    model.setSelectedParticipantIDs({anna->id()});
    // One speaker without a name, on top of the people chosen by name.
    model.setSpeakerCount(1);
    // Typed "Last, First" with stray spaces: the known person; a new name in
    // that form is a person whose first name is the first name.
    model.addName(QStringLiteral("roth,  TOM"));
    model.addName(QString::fromUtf8("Müller-Lüdenscheidt, Zoë"));
    // Anna was set directly, Tom was recognised and Zoë was made new. Had Tom not been recognised,
    // the number would be the same, so the names on the record are compared as well further down.
    EXPECT_EQ(model.selectedParticipantIDs().size(), 3);

    // With a waiting recording, cancel asks first.
    model.requestCancel();
    // The request only raises the question. The form stays open, and putting the flag back stands
    // for a user who decides against discarding.
    EXPECT_TRUE(model.showDiscardConfirm());
    model.setShowDiscardConfirm(false);

    int dismissed = 0;
    QObject::connect(&model, &Model::dismissRequested, [&] { ++dismissed; });
    model.confirmAction(); // signed out: saved without transcription
    EXPECT_EQ(dismissed, 1);
    // The saved record is handed over through the state. The checks below use it, so the test
    // stops here if there is none.
    const auto record = state.navigateToTranscription();
    ASSERT_TRUE(record);
    // The record keeps the company and the people; the next recording starts without them.
    EXPECT_EQ(record->customers(), QList<Customer*>({a}));
    // Sorted, because the order of the people on the record is not what is tested.
    QStringList people = record->expectedParticipants();
    people.sort();
    EXPECT_EQ(people, QStringList({"Anna Berg", "Tom Roth", QString::fromUtf8("Zoë Müller-Lüdenscheidt")}));
    // Searched by last name alone, which shows that the typed name was split at the comma and the
    // hyphenated part kept whole. Just one such person may exist, or the form would have stored
    // her twice.
    const auto zoe = db().modelContext().fetch<StoredParticipant>([](const StoredParticipant& p) { return p.lastName() == QString::fromUtf8("Müller-Lüdenscheidt"); });
    ASSERT_EQ(zoe.size(), 1u) << "kept with the confirmation";
    EXPECT_EQ(zoe.front()->firstName(), QString::fromUtf8("Zoë"));
    // A person made in the form gets the chosen company as the main one.
    EXPECT_EQ(zoe.front()->customer(), a);
    EXPECT_FALSE(db().modelContext().hasChanges()) << "saved";
    EXPECT_TRUE(state.selectedParticipants().isEmpty());
    EXPECT_EQ(record->title(), QStringLiteral("Kickoff"));
    // Three people by name and one unknown make 4. The people added after the number was set still
    // count.
    EXPECT_EQ(record->speakersExpected(), 4);
    // Brings pending log lines into the file before it is read.
    AppLogger::shared().flush();
    EXPECT_TRUE(TestEnvironment::readLog().contains(
        QStringLiteral("beginSave: filename=Kickoff, transcribe=false, wav=temp_recording_kickoff.wav")));
    // The conversion continues after confirmAction() has returned, so the file checks have to
    // wait. Both conditions are needed here: no conversion is running any more, and the record is
    // marked complete.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !state.pipeline().conversions().isDraining() && record->statusRaw() == "complete"; }, 30000));
    EXPECT_EQ(QFileInfo(record->audioURL()->toLocalFile()).fileName(), QStringLiteral("Kickoff.mp3"));
    // Once the MP3 exists, the recorded WAV is removed.
    EXPECT_FALSE(QFile::exists(wav));
}

TEST(PostRecordingReviewModelTest, ImportModeHandsTheResultOverAndStaysOpen)
{
    AppState state(std::make_unique<IdleRecorder>());
    state.setPendingWavURL(makeWav(QStringLiteral("temp_recording_other.wav"))); // an unrelated recording waits
    // Declared before the model, because the callback stores into these lists by reference and
    // they have to outlive it.
    QList<std::tuple<QString, QString, bool>> calls;
    QList<RecordingSetUp> setUps;
    Model::Inputs in;
    in.isImportMode = true;
    in.defaultTitle = QStringLiteral(" Interview ");
    in.defaultLanguagePrefill = QStringLiteral("en");
    // Collects the values instead of checking them inside, so the test can also tell how often the
    // callback ran.
    in.onConfirm = [&](const QString& t, const QString& l, bool tr, const RecordingSetUp& s) {
        calls.append({t, l, tr});
        setUps.append(s);
    };
    Model model(state, in);
    int dismissed = 0;
    QObject::connect(&model, &Model::dismissRequested, [&] { ++dismissed; });
    model.appear();
    // An open workshop switches on both the workshop mode and the detection of speakers, which the
    // set-up below has to carry.
    model.setWorkshopChoice(WC::open);
    model.confirmAction();
    // Stops the test if the callback did not run, since reading the first element of an empty list
    // is not allowed.
    ASSERT_EQ(calls.size(), 1);
    // The title arrives trimmed, the language is the prefilled one and not the German default, and
    // the last value says that no transcription was requested.
    EXPECT_EQ(calls.first(), std::make_tuple(QStringLiteral("Interview"), QStringLiteral("en"), false));
    ASSERT_EQ(setUps.size(), 1);
    EXPECT_TRUE(setUps.first().isWorkshopMode);
    EXPECT_TRUE(setUps.first().autoDetectSpeakers);
    // The form leaves closing to whoever receives the result; cancelling below is what ends it.
    EXPECT_EQ(dismissed, 0);
    EXPECT_FALSE(model.balanceHint().has_value());

    model.requestCancel();
    // A recording waits, yet the import form closes without a question.
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(model.showDiscardConfirm());
    EXPECT_TRUE(QFile::exists(*state.pendingWavURL())) << "the waiting recording is not this form's to discard";
}

// A recording whose file holds its header alone (the capture wrote no
// sample) offers no transcription: it would be uploaded and charged for
// nothing. A recording of one second is offered one as any other.
TEST(PostRecordingReviewModelTest, ARecordingWithoutSoundOffersNoTranscription)
{
    AppState state(std::make_unique<IdleRecorder>());
    // Both passes share one state but have their own file and model, so the different answers come
    // from the content of the file.
    for (const bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "header alone" : "one second");
        const QString wav = makeWav(silent ? QStringLiteral("temp_recording_leer.wav") : QStringLiteral("temp_recording_kurz.wav"));
        if (silent) {
            QFile f(wav);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            // The start of the samples is read from the file itself, as the header of a WAV can
            // vary in length.
            const std::optional<WavLayout> layout = WavLayout::read(f, f.size());
            ASSERT_TRUE(layout);
            // Cutting the file exactly where the samples begin leaves a complete header and no
            // sound. The file object goes out of scope right after, so the file is closed before
            // the model looks at it.
            ASSERT_TRUE(f.resize(layout->dataOffset));
        }
        state.setPendingWavURL(wav);
        Model model(state, Model::Inputs {});
        model.appear();
        const std::optional<QString> refusal = model.transcribeRefusal();
        // Compares both directions at once: the empty file must be refused and the one with sound
        // must not.
        EXPECT_EQ(refusal.has_value(), silent) << refusal.value_or(QString()).toStdString();
        if (silent)
            EXPECT_TRUE(refusal->contains(QStringLiteral("keinen Ton"))) << refusal->toStdString();
    }
}
