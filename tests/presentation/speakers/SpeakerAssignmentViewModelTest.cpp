/*
 * Checks how the labels of a recorded meeting are matched to people, from the pure rules up to the
 * window's whole life. The static functions are tested first on plain lists: shares, grouping,
 * filtering, search and drops. The later tests put meetings into the shared database, open a view
 * model on them through an AppState, act as a user would, and then compare the working assignment
 * in the view model with the rows in the store. Edits stay in the view model until they are saved,
 * except for a few keynote actions that are stored at once. Opening must come first, since it
 * fills the labels and sets the state that later changes are measured against. The last tests
 * attach the list and preview models to the same view model.
 */
#include "app/AppState.h"
#include "core/TextRules.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "presentation/AudioPlayerViewModel.h"
#include "presentation/speakers/PreviewPlayerModel.h"
#include "presentation/speakers/SpeakerAssignmentViewModel.h"
#include "presentation/speakers/SpeakerParticipantListModel.h"
#include "services/speakers/SpeakerConfirmationTicker.h"
#include "services/store/DatabaseService.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/SpeakerFixtures.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QMimeData>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
using VM = SpeakerAssignmentViewModel;

DatabaseService& db() { return DatabaseService::shared(); }

// Returns a plain pointer although the object is held by a shared one. The local reference ends
// with the function, so the tests rely on the database context keeping the inserted object alive.
StoredParticipant* person(const QString& name, Customer* company = nullptr)
{
    auto p = StoredParticipant::create(name, std::nullopt, std::nullopt, company);
    db().modelContext().insert(p);
    return p.get();
}

Customer* company(const QString& name)
{
    auto c = Customer::create(name);
    db().modelContext().insert(c);
    return c.get();
}

// A meeting with utterances of the given lengths per label, in that order.
std::shared_ptr<Transcription> meeting(const QList<QPair<QString, double>>& speech = {})
{
    // The record is inserted but not saved here; tests that need a clean or reloaded state call
    // save themselves.
    auto t = Transcription::create(QStringLiteral("Kickoff Nord"), QDateTime::currentDateTime(), QStringLiteral("de"));
    QList<Utterance> utterances;
    // Each utterance starts where the previous one ended, so a label's share depends only on the
    // lengths passed in.
    double at = 0;
    for (const auto& [label, length] : speech) {
        utterances.append(Utterance(label, QStringLiteral("Text von ") + label, at, at + length));
        at += length;
    }
    t->setUtterances(utterances);
    db().modelContext().insert(t);
    return t;
}

QStringList names(const VM::People& list)
{
    QStringList out;
    for (StoredParticipant* p : list)
        out << p->name();
    return out;
}

// Gives a missing person a visible mark, so unassigned labels can be seen in the compared strings.
QString nameOf(StoredParticipant* p) { return p ? p->name() : QStringLiteral("-"); }

// The window's working assignment as "A=Anna B=-".
QString assignment(const VM& vm)
{
    // Follows the view model's label order. A key without a person and no key both print as "-",
    // so tests that care about that difference look at mappings() or isDirty() instead.
    QStringList out;
    for (const QString& l : vm.labels())
        out << l + QLatin1Char('=') + nameOf(vm.personFor(l));
    return out.join(QLatin1Char(' '));
}

// One open assignment window with its own application state. The view model is declared after the
// state it is built with, so it is destroyed before it.
struct Window {
    AppState state {std::make_unique<IdleRecorder>()};
    std::unique_ptr<VM> vm;
    void open(const std::shared_ptr<Transcription>& t)
    {
        // The state has to name the meeting before the view model opens, because closing is later
        // recognized by this entry becoming null.
        state.setSpeakerAssignmentTranscription(t);
        vm = std::make_unique<VM>(state, t);
        vm->open();
    }
};
}

TEST(SpeakerAssignmentViewModelTest, SpeakingSharesTruncateAndStayInRange)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        QList<Utterance> utterances;
        QHash<QString, int> expected;
    };
    // In the first case C speaks for 19.1 of 100 s and gets 19, so the shares add up to 99. The
    // negative case has B at 40 - 100 = -60 s; taken into the total as it is, A would reach 100 /
    // 40 = 250 %. An infinite total leaves every share at 0. A total of zero or one that is not a
    // number gives an empty result, which differs from a result full of zeros.
    const QList<Case> cases = {
        {"truncated, not rounded", {{"A", "", 0, 50.9}, {"B", "", 50.9, 80.9}, {"C", "", 80.9, 100}}, {{"A", 50}, {"B", 30}, {"C", 19}}},
        {"zero lengths give nothing", {{"A", "", 3, 3}, {"B", "", 4, 4}}, {}},
        {"no utterances", {}, {}},
        {"unmapped labels count in the total only", {{"A", "", 0, 25}, {"X", "", 25, 100}}, {{"A", 25}, {"B", 0}, {"C", 0}}},
        {"a negative length cannot push a share past 100", {{"A", "", 0, 100}, {"B", "", 100, 40}}, {{"A", 100}, {"B", 0}, {"C", 0}}},
        {"an infinite end", {{"A", "", 0, inf}, {"B", "", 0, 10}}, {{"A", 0}, {"B", 0}, {"C", 0}}},
        {"a time that is not a number", {{"A", "", 0, nan}, {"B", "", 0, 10}}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VM::speakingPercentages(c.utterances, {"A", "B", "C"}), c.expected) << c.what;

    EXPECT_EQ(VM::largestShareLabel({"A", "B", "C"}, {{"A", 30}, {"B", 40}, {"C", 40}}), QStringLiteral("B"))
        << "a tie goes to the first label in order";
    // Without any shares there is no main speaker, not even when only one label exists.
    EXPECT_EQ(VM::largestShareLabel({"A"}, {}), std::nullopt);
}

TEST(SpeakerAssignmentViewModelTest, GroupsFollowPeopleSplitsAndOrder)
{
    StoredParticipant* anna = person("Anna");
    StoredParticipant* ben = person("Ben");
    // The mappings hold shared pointers while the helpers hand out plain ones; this gets a shared
    // pointer to the same object.
    auto ref = [](StoredParticipant* p) { return p->sharedAs<StoredParticipant>(); };
    const QHash<QString, int> shares {{"A", 40}, {"B", 35}, {"C", 20}};
    // Writes each group as "id:share", where the id joins the labels with plus signs, so
    // membership, order and the summed share are checked in one string.
    auto ids = [](const QList<VM::SpeakerGroup>& groups) {
        QStringList out;
        for (const auto& g : groups)
            out << g.id + QLatin1Char(':') + QString::number(g.speakingPercentage);
        return out.join(QLatin1Char(' '));
    };
    VM::Mappings m {{"A", ref(anna)}, {"B", ref(ben)}, {"C", ref(anna)}};
    // A and C are both Anna, so they merge at A's place with 40 + 20 = 60, ahead of B.
    EXPECT_EQ(ids(VM::groupSpeakers({"A", "B", "C"}, m, {}, shares)), QStringLiteral("A+C:60 B:35"));
    EXPECT_EQ(ids(VM::groupSpeakers({"A", "B", "C"}, m, {"A", "C"}, shares)), QStringLiteral("A:40 B:35 C:20"));
    m.insert("B", ref(anna));
    EXPECT_EQ(ids(VM::groupSpeakers({"A", "B", "C"}, m, {}, shares)), QStringLiteral("A+B+C:95"));
    // All three labels are Anna now, but A and C were split off by the user. That leaves B alone,
    // so nothing merges.
    EXPECT_EQ(ids(VM::groupSpeakers({"A", "B", "C"}, m, {"A", "C"}, shares)), QStringLiteral("A:40 B:35 C:20"));
    // B has a key without a person and C has no key. Neither may be merged with the other just
    // because both lack a person, and a label missing from the shares shows 0.
    m.insert("B", nullptr);
    m.remove("C");
    EXPECT_EQ(ids(VM::groupSpeakers({"A", "B", "C"}, m, {}, {})), QStringLiteral("A:0 B:0 C:0"));

    // A key without a person and no key at all look alike everywhere but here.
    EXPECT_FALSE(VM::sameAssignment({{"A", nullptr}}, {}));
    EXPECT_TRUE(VM::sameAssignment({{"A", ref(anna)}}, {{"A", ref(anna)}}));
    EXPECT_FALSE(VM::sameAssignment({{"A", ref(anna)}}, {{"A", ref(ben)}}));
    EXPECT_FALSE(VM::sameAssignment({{"A", nullptr}}, {{"A", ref(ben)}}));
}

TEST(SpeakerAssignmentViewModelTest, OfferedPeopleFollowCompaniesExpectedNamesAndSearch)
{
    Customer* nord = company("Nord AG");
    Customer* sued = company("Süd GmbH");
    StoredParticipant* delta = person("Delta", nord);
    StoredParticipant* alphaLower = person("alpha", nord);
    StoredParticipant* gamma = person("Gamma", nord);
    StoredParticipant* alpha = person("Alpha", nord);
    StoredParticipant* other = person("Olga", sued);
    StoredParticipant* guest = person("Gast", sued);
    guest->addToCustomer(nord);
    StoredParticipant* boss = person("Chefin");
    boss->setIsSuperuser(true);
    const VM::People all {delta, alphaLower, gamma, alpha, other, guest, boss};

    // With Nord chosen, four people match by their own company, Gast by the additional one and
    // Chefin as superuser; Olga drops out. The order of the input is kept and nothing is sorted
    // here.
    EXPECT_EQ(names(VM::filteredParticipants(all, {nord->id()}, false, {})),
        QStringList({"Delta", "alpha", "Gamma", "Alpha", "Gast", "Chefin"}));
    // Showing all switches the company filter off, and the next line shows that a meeting without
    // companies has no filter either.
    EXPECT_EQ(VM::filteredParticipants(all, {nord->id()}, true, {}), all);
    EXPECT_EQ(VM::filteredParticipants(all, {}, false, {}), all);
    // Expected people move to the front, where Alpha stands before Gamma although the input has
    // them the other way round. The rest follow in their input order.
    EXPECT_EQ(names(VM::filteredParticipants({delta, alphaLower, gamma, alpha}, {}, false, {alpha->id(), gamma->id()})),
        QStringList({"Alpha", "Gamma", "Delta", "alpha"}));
    // The meeting's own people stay under the company filter, whatever their company.
    EXPECT_EQ(names(VM::filteredParticipants({other, delta}, {nord->id()}, false, {other->id()})), QStringList({"Olga", "Delta"}));

    StoredParticipant* abc = person("ÄBC");
    StoredParticipant* xaby = person("xäby");
    StoredParticipant* twoWords = person("Ab Cd");
    const VM::People searchable {abc, xaby, twoWords, delta};
    // The search finds text anywhere in the name and ignores case, umlauts included. It does not
    // fold diacritics, so "Ab Cd" is no match for "äb".
    EXPECT_EQ(names(VM::searchFiltered(searchable, "äb")), QStringList({"ÄBC", "xäby"}));
    // The search text is not trimmed: a single space finds only the name that contains one. The
    // prompt's search further below does trim.
    EXPECT_EQ(names(VM::searchFiltered(searchable, " ")), QStringList({"Ab Cd"}));
    EXPECT_EQ(VM::searchFiltered(searchable, ""), searchable);

    VM::People twelve;
    for (int i = 0; i < 12; ++i)
        twelve << person(QStringLiteral("P%1").arg(i));
    // Only the first nine entries have a digit key, with indexes 0 to 8. The tenth entry, and a
    // person who is not in the list, get none.
    EXPECT_EQ(VM::shortcutIndex(twelve, *twelve[0]), 0);
    EXPECT_EQ(VM::shortcutIndex(twelve, *twelve[8]), 8);
    EXPECT_EQ(VM::shortcutIndex(twelve, *twelve[9]), std::nullopt);
    EXPECT_EQ(VM::shortcutIndex(twelve, *delta), std::nullopt);
}

TEST(SpeakerAssignmentViewModelTest, PromptSearchAndDroppedTexts)
{
    VM::People all;
    for (const char* n : {"Anna", "Annabell", "Hannah", "Johanna", "Marianne", "Nanna", "Susanna", "Tanne", "Zanna", "Ännchen"})
        all << person(QString::fromUtf8(n));
    // Nine of the ten names contain "ann", so the limit of eight really cuts one off; Ännchen is
    // not among them.
    EXPECT_EQ(VM::promptSearchMatches(all, "ann").size(), 8) << "at most eight";
    EXPECT_EQ(names(VM::promptSearchMatches(all, "  JOHAN\t")), QStringList({"Johanna"}));
    EXPECT_TRUE(VM::promptSearchMatches(all, "Johanna").isEmpty()) << "the field already holds the only match";
    // The suggestion disappears only on an exact match including case. Typed in lower case, the
    // name is still offered so that its proper spelling can be picked.
    EXPECT_EQ(names(VM::promptSearchMatches(all, "johanna")), QStringList({"Johanna"}));
    EXPECT_TRUE(VM::promptSearchMatches(all, "   ").isEmpty());
    EXPECT_EQ(names(VM::promptSearchMatches(all, "änn")), QStringList({"Ännchen"})) << "no folding of diacritics";

    StoredParticipant* anna = all.first();
    const QString id = TextRules::uuidString(anna->id());
    struct Case {
        QStringList items;
        bool found;
    };
    // Only the first dropped item counts, so an id in second place is ignored. Upper and lower
    // case are both accepted, but the text must be the bare id: braces or a trailing space make it
    // invalid. A well-formed id that belongs to nobody finds nobody.
    const QList<Case> cases = {
        {{id}, true},
        {{id.toLower()}, true},
        {{id, "hello"}, true},
        {{"hello", id}, false},
        {{"hello"}, false},
        {{}, false},
        {{QLatin1Char('{') + id + QLatin1Char('}')}, false},
        {{id + QLatin1Char(' ')}, false},
        {{TextRules::uuidString(QUuid::createUuid())}, false},
    };
    // A null result is simply not equal to Anna, so one comparison covers both the found and the
    // rejected cases.
    for (const Case& c : cases)
        EXPECT_EQ(VM::droppedParticipant(c.items) == anna, c.found) << c.items.join(QLatin1Char('|')).toStdString();
}

TEST(SpeakerAssignmentViewModelTest, OpeningCreatesMissingMappingsAndCountsWhatWasRecognized)
{
    Window w;
    // B speaks first and twice. The labels must still come out as A, B, and B's two parts of 10 s
    // add up to 20 of 50 s, hence 40 %.
    auto t = meeting({{"B", 10}, {"A", 30}, {"B", 10}});
    w.open(t);
    ASSERT_EQ(t->speakerMappings().size(), 2);
    EXPECT_EQ(w.vm->labels(), QStringList({"A", "B"}));
    EXPECT_EQ(w.vm->cachedSpeakerMappings()[0]->orderIndex(), 0);
    EXPECT_FALSE(db().modelContext().hasChanges()) << "the new mappings are saved at once";
    // The title depends on how many labels already had a person at opening: none here, so it asks
    // to assign. With at least one it asks to confirm, as the next test shows.
    EXPECT_EQ(w.vm->headerTitle(w.vm->initialAutoMappedCount()), QStringLiteral("Sprecher zuordnen"));
    EXPECT_EQ(w.vm->summaryText(), QStringLiteral("Kickoff Nord"));
    EXPECT_EQ(w.vm->percentages(), (QHash<QString, int> {{"A", 60}, {"B", 40}}));
    // Creating the missing rows must not count as a change by the user, otherwise closing at once
    // would ask about unsaved changes.
    EXPECT_FALSE(w.vm->isDirty());

    // Without utterances there are no labels, so opening creates no rows and every derived list
    // stays empty.
    Window empty;
    auto none = meeting();
    empty.open(none);
    EXPECT_TRUE(none->speakerMappings().isEmpty());
    EXPECT_TRUE(empty.vm->labels().isEmpty());
    EXPECT_TRUE(empty.vm->percentages().isEmpty());
}

TEST(SpeakerAssignmentViewModelTest, DigitsAndClicksGoToTheSelectedOrNextLabel)
{
    Window w;
    StoredParticipant* anna = person("Anna");
    StoredParticipant* ben = person("Ben");
    StoredParticipant* cara = person("Cara");
    auto t = meeting({{"A", 10}, {"B", 10}});
    // B gets a row without a person, so one of two labels counts as recognized.
    SpeakerFixtures::assign(t.get(), {{"A", anna}, {"B", nullptr}});
    db().save();
    w.open(t);
    EXPECT_EQ(VM::headerTitle(w.vm->initialAutoMappedCount()), QStringLiteral("Sprecher bestätigen"));
    EXPECT_EQ(w.vm->summaryText(), QStringLiteral("1 von 2 erkannt — bitte bestätigen oder korrigieren"));
    EXPECT_EQ(L10n::assignProgress(w.vm->assignedLabelCount(), 2), QStringLiteral("1 von 2 zugeordnet"));

    EXPECT_FALSE(w.vm->handleDigit(4)) << "three people listed";
    // The digits count the offered people from 1, here Anna, Ben and Cara. With nothing selected,
    // Ben goes to the first label without a person, which is B.
    EXPECT_TRUE(w.vm->handleDigit(2));
    EXPECT_EQ(assignment(*w.vm), QStringLiteral("A=Anna B=Ben"));
    EXPECT_EQ(L10n::assignProgress(w.vm->assignedLabelCount(), 2), QStringLiteral("2 von 2 zugeordnet"));
    // With every label taken there is no next target, so a click on a person needs a selected
    // label to have any effect.
    EXPECT_EQ(w.vm->nextUnassignedSpeaker(), nullptr);
    w.vm->tapParticipant(cara);
    EXPECT_EQ(assignment(*w.vm), QStringLiteral("A=Anna B=Ben")) << "every label taken, nothing selected";

    w.vm->selectTarget("A");
    w.vm->selectTarget("A");
    EXPECT_EQ(w.vm->selectedSpeakerLabel(), std::nullopt) << "a second click deselects";
    w.vm->selectTarget("B");
    // A selected label may be overwritten although it already has a person. The selection ends
    // with the assignment, so the next click cannot overwrite the same label again by accident.
    w.vm->tapParticipant(cara);
    EXPECT_EQ(assignment(*w.vm), QStringLiteral("A=Anna B=Cara"));
    EXPECT_EQ(w.vm->selectedSpeakerLabel(), std::nullopt);

    // One person on both labels forms a group; a selected label of the group
    // takes the whole group along.
    w.vm->assign("B", anna);
    EXPECT_EQ(w.vm->groupedSpeakerCards().size(), 1);
    EXPECT_EQ(w.vm->otherLabelsForAssignedParticipant("A"), QStringList({"B"}));
    // Progress counts labels and not people: one person on two labels still makes 2 of 2.
    EXPECT_EQ(L10n::assignProgress(w.vm->assignedLabelCount(), 2), QStringLiteral("2 von 2 zugeordnet"));
    w.vm->selectTarget("B");
    // B alone is selected, but A changes with it, because both labels form one group under Anna.
    EXPECT_TRUE(w.vm->handleDigit(3));
    EXPECT_EQ(assignment(*w.vm), QStringLiteral("A=Cara B=Cara"));

    // Search narrows the list and renumbers the digits.
    w.vm->setParticipantSearchText("en");
    EXPECT_EQ(names(w.vm->cachedSearchFilteredParticipants()), QStringList({"Ben"}));
    // The shortcut follows the filtered list: Ben was at index 1 and is now at 0, so digit 1 picks
    // him and digit 2 has nobody behind it.
    EXPECT_EQ(w.vm->pickShortcutIndex(*ben), 0);
    EXPECT_FALSE(w.vm->handleDigit(2));

    w.vm->setContextMode(true);
    EXPECT_FALSE(w.vm->handleDigit(1)) << "digits do nothing in context mode";
    // In context mode a click toggles whether a person was present. Ben is clicked once and stays
    // in, Anna twice and is out again, and the working assignment is left untouched.
    w.vm->tapParticipant(ben);
    w.vm->tapParticipant(anna);
    w.vm->tapParticipant(anna);
    EXPECT_EQ(w.vm->presentIDs(), QSet<QUuid>({ben->id()}));
    EXPECT_EQ(assignment(*w.vm), QStringLiteral("A=Cara B=Cara"));
}

TEST(SpeakerAssignmentViewModelTest, ClearSwapAndUndoNotice)
{
    // The manual clock drives the 5 s lifetime of the undo notice, so the overlap of two notices
    // can be placed exactly.
    ManualClock clock;
    ManualClock::Scope scope(clock);
    Window w;
    StoredParticipant* anna = person("Anna");
    StoredParticipant* ben = person("Ben");
    auto t = meeting({{"A", 10}, {"B", 10}});
    SpeakerFixtures::assign(t.get(), {{"A", anna}, {"B", ben}});
    w.open(t);

    w.vm->clearMapping("B");
    EXPECT_EQ(w.vm->undoSpeakerLabel(), QStringLiteral("B"));
    EXPECT_EQ(L10n::deletedAssignment(*w.vm->undoSpeakerLabel()), QStringLiteral("Zuordnung für B gelöscht"));
    // Undo puts the person back and takes the notice down at the same moment, so it cannot be
    // applied twice.
    w.vm->undoClear();
    EXPECT_EQ(assignment(*w.vm), QStringLiteral("A=Anna B=Ben"));
    EXPECT_EQ(w.vm->undoSpeakerLabel(), std::nullopt);

    w.vm->clearMapping("B");
    // B is cleared at 0 s and A at 3 s. At 5 s B's notice would have expired, but A's has replaced
    // it and runs until 8 s, so B's expiry must not take A's notice down.
    clock.advance(3000);
    w.vm->clearMapping("A");
    clock.advance(2000);
    EXPECT_EQ(w.vm->undoSpeakerLabel(), QStringLiteral("A")) << "the expiry of B's notice leaves A's";
    w.vm->clearMapping("A");
    EXPECT_EQ(w.vm->undoSpeakerLabel(), QStringLiteral("A")) << "clearing an unassigned label changes nothing";
    // This reaches 8 s, the end of A's own 5 s. The clearing of the empty label at 5 s did not
    // prolong it.
    clock.advance(3000);
    EXPECT_EQ(w.vm->undoSpeakerLabel(), std::nullopt);
    // Once the notice has expired, undo has nothing left to restore and must do nothing.
    w.vm->undoClear();
    EXPECT_EQ(assignment(*w.vm), QStringLiteral("A=- B=-"));

    w.vm->assign("A", anna);
    // Only A has a person here. The swap moves Anna to B and removes A's key instead of leaving a
    // key without a person.
    w.vm->swapSpeakerAssignments();
    EXPECT_EQ(assignment(*w.vm), QStringLiteral("A=- B=Anna"));
    EXPECT_FALSE(w.vm->mappings().contains("A")) << "an unassigned partner removes the key";
    w.vm->assign("A", ben);
    w.vm->swapSpeakerAssignments();
    EXPECT_EQ(assignment(*w.vm), QStringLiteral("A=Anna B=Ben"));
    EXPECT_TRUE(w.vm->showsSwapButton());
    // Swapping concerns assignments, so the button is hidden while the window only records who was
    // present.
    w.vm->setContextMode(true);
    EXPECT_FALSE(w.vm->showsSwapButton());

    // Clearing a group clears every label; the notice names the last.
    Window three;
    auto t3 = meeting({{"A", 10}, {"B", 10}, {"C", 10}});
    SpeakerFixtures::assign(t3.get(), {{"A", anna}, {"B", anna}, {"C", anna}});
    three.open(t3);
    // Two labels showed the button above; with three there is no single pair to swap.
    EXPECT_FALSE(three.vm->showsSwapButton());
    // Three labels for one person mean two duplicates, since the first label is the one the others
    // are merged into.
    EXPECT_EQ(three.vm->mergedSpeakersText(), QStringLiteral("2 Sprecher wurden doppelt erkannt und automatisch zusammengeführt"));
    three.vm->clearGroup({"A", "B", "C"});
    EXPECT_EQ(assignment(*three.vm), QStringLiteral("A=- B=- C=-"));
    EXPECT_EQ(three.vm->undoSpeakerLabel(), QStringLiteral("C"));
    // Clearing a group clears label by label, and each step replaces the undo entry of the one
    // before. Undo therefore brings back C only.
    three.vm->undoClear();
    EXPECT_EQ(assignment(*three.vm), QStringLiteral("A=- B=- C=Anna"));
}

TEST(SpeakerAssignmentViewModelTest, DirtyTracking)
{
    Window w;
    StoredParticipant* anna = person("Anna");
    auto t = meeting({{"A", 10}, {"B", 10}});
    // These rows exist but have no person, so the state at opening holds a key with a null value
    // for both labels.
    SpeakerFixtures::assign(t.get(), {{"A", nullptr}, {"B", nullptr}});
    w.state.speakerAssignmentPresetContextMode = true;
    w.open(t);
    EXPECT_TRUE(w.vm->contextMode()) << "opened from the detail screen in context mode";
    // The preset is used up by opening; left set, it would push the next window into context mode
    // as well.
    EXPECT_FALSE(w.state.speakerAssignmentPresetContextMode);
    // The stored meeting is not marked as unattributable, so the preset mode already differs from
    // the store. Leaving the mode makes the window clean again.
    EXPECT_TRUE(w.vm->isDirty());
    w.vm->setContextMode(false);
    EXPECT_FALSE(w.vm->isDirty());
    w.vm->assign("A", anna);
    EXPECT_TRUE(w.vm->isDirty());
    w.vm->clearMapping("A");
    EXPECT_TRUE(w.vm->isDirty()) << "the label had a key without a person at opening";
    // With unsaved changes the request only raises the alert. The state keeps the meeting, so the
    // window stays open until the user decides.
    w.vm->requestClose();
    EXPECT_TRUE(w.vm->showUnsavedChangesAlert());
    EXPECT_EQ(w.state.speakerAssignmentTranscription(), t);

    // Stored as not attributable: presence alone leaves the window clean.
    Window ctx;
    auto u = meeting({{"A", 10}});
    SpeakerFixtures::assign(u.get(), {{"A", nullptr}});
    // The mark is stored before opening, so context mode is part of the state that changes are
    // measured against.
    u->setSpeakerAttributionUnreliable(true);
    ctx.open(u);
    EXPECT_TRUE(ctx.vm->contextMode());
    ctx.vm->tapParticipant(anna);
    // Split groups and the search text affect only the view and are never saved, so they must not
    // count as changes.
    ctx.vm->splitGroup({"A"});
    ctx.vm->setParticipantSearchText("x");
    EXPECT_FALSE(ctx.vm->isDirty());
    bool closed = false;
    QObject::connect(ctx.vm.get(), &VM::closeRequested, [&] { closed = true; });
    // A clean window closes without asking: it emits the signal and clears the meeting from the
    // state.
    ctx.vm->requestClose();
    EXPECT_TRUE(closed);
    EXPECT_EQ(ctx.state.speakerAssignmentTranscription(), nullptr);
}

TEST(SpeakerAssignmentViewModelTest, SavingLocksTheAssignmentAndDiscardingLeavesTheStore)
{
    StoredParticipant* anna = person("Anna");
    StoredParticipant* ben = person("Ben");
    auto t = meeting({{"A", 10}, {"B", 10}});
    SpeakerFixtures::assign(t.get(), {{"A", anna}, {"B", nullptr}});
    t->setStatus(TranscriptionStatus::needsSpeakerAssignment);
    db().save();
    // Reads the stored rows, not the window, and marks locked ones with an asterisk. Sorting makes
    // the result independent of the order in which the relation returns them.
    auto rows = [&] {
        QStringList out;
        for (SpeakerMapping* m : t->speakerMappings())
            out << m->speakerLabel() + QLatin1Char('=') + nameOf(m->participant()) + (m->userLocked() ? "*" : "");
        std::sort(out.begin(), out.end());
        return out.join(QLatin1Char(' '));
    };

    Window discard;
    discard.open(t);
    discard.vm->handleDigit(2);
    // Closes directly, without the question that requestClose would ask. Ben was assigned in the
    // window only, so the store still shows B without a person and without locks.
    discard.vm->performClose();
    EXPECT_EQ(rows(), QStringLiteral("A=Anna B=-"));
    EXPECT_EQ(t->status(), TranscriptionStatus::needsSpeakerAssignment);

    Window save;
    save.open(t);
    // Remembered before saving, so the check below can ask for exactly one step.
    const int revision = save.state.speakerConfirmationTicker().revision();
    save.vm->handleDigit(2);
    // Saving writes the people, locks both rows, moves the status on, announces the confirmation
    // once, saves the database and closes the window. Anna's row is locked too although she was
    // not changed: saving confirms the whole assignment.
    save.vm->saveMappings();
    EXPECT_EQ(rows(), QStringLiteral("A=Anna* B=Ben*"));
    EXPECT_EQ(t->status(), TranscriptionStatus::complete) << "signed out: no summary";
    EXPECT_EQ(save.state.speakerConfirmationTicker().revision(), revision + 1);
    EXPECT_EQ(save.state.speakerAssignmentTranscription(), nullptr);
    EXPECT_FALSE(db().modelContext().hasChanges());
    // The stored transcript text has to carry the new name, so saving rebuilds it as well.
    EXPECT_TRUE(t->transcriptText().value_or(QString()).contains(QStringLiteral("Ben")));
    (void)ben;
}

TEST(SpeakerAssignmentViewModelTest, ContextModeSavesPresenceAndDropsTheOldSummary)
{
    StoredParticipant* zora = person("Zora");
    StoredParticipant* anna = person("Anna");
    StoredParticipant* ben = person("Ben");
    auto t = meeting({{"A", 10}, {"B", 10}});
    // Both labels have people here, so the test can show that saving in context mode removes them.
    SpeakerFixtures::assign(t.get(), {{"A", anna}, {"B", ben}});
    t->setSummary(QStringLiteral("Alte Zusammenfassung"));
    t->setKeyTopics(QStringList {"Thema"});
    t->setAttendees({anna});
    // Saved before opening, so the summary, topics and attendee are what the window finds in the
    // store.
    db().save();

    Window w;
    w.open(t);
    w.vm->setContextMode(true);
    // The warning appears because a summary exists and saving in this mode will drop it.
    EXPECT_TRUE(w.vm->showsSummaryWarning());
    // Presence starts from the stored attendees, so Zora joins Anna. Ben was only assigned to a
    // label and not listed as attending, so he is not carried over.
    w.vm->tapParticipant(zora);
    w.vm->saveMappings();
    EXPECT_TRUE(t->speakerAttributionUnreliable());
    EXPECT_TRUE(t->smartDefaultApplied());
    EXPECT_EQ(names(t->attendees()), QStringList({"Anna", "Zora"})) << "the present people in name order";
    for (SpeakerMapping* m : t->speakerMappings()) {
        // No row keeps a person, yet all are locked, so that a later automatic step does not fill
        // them again. The summary and topics go because they were built on the old attribution.
        EXPECT_EQ(m->participant(), nullptr);
        EXPECT_TRUE(m->userLocked());
    }
    EXPECT_EQ(t->summary(), std::nullopt);
    EXPECT_EQ(t->keyTopics(), std::nullopt);

    // Back to assignments: mappings left without a person are unlocked again.
    Window back;
    back.open(t);
    EXPECT_TRUE(back.vm->contextMode());
    back.vm->setContextMode(false);
    // The people were removed by the previous save, so both labels are free and Ben goes to the
    // first one, A.
    back.vm->tapParticipant(ben);
    back.vm->saveMappings();
    EXPECT_FALSE(t->speakerAttributionUnreliable());
    QStringList out;
    for (SpeakerMapping* m : t->speakerMappings())
        out << m->speakerLabel() + QLatin1Char('=') + nameOf(m->participant()) + (m->userLocked() ? "*" : "");
    std::sort(out.begin(), out.end());
    // Only the row with a person stays locked; B is open for automatic assignment again.
    EXPECT_EQ(out, QStringList({"A=Ben*", "B=-"}));
}

TEST(SpeakerAssignmentViewModelTest, KeynoteAssignsMainSpeakerAndAudience)
{
    Customer* nord = company("Nord AG");
    StoredParticipant* anna = person("Anna", nord);
    // B has the largest share with 50 of 100 s, which makes it the main speaker although it is
    // second in label order.
    auto t = meeting({{"A", 20}, {"B", 50}, {"C", 30}});
    SpeakerFixtures::assign(t.get(), {{"A", nullptr}, {"B", nullptr}, {"C", nullptr}});
    t->setIsWorkshopMode(true);
    t->setCustomers({nord});
    t->setAttendees({anna});
    db().save();

    Window discard;
    discard.open(t);
    // Opening a keynote assigns by itself: the label with the largest share gets the attendee, and
    // the others get an audience person created for this purpose.
    EXPECT_EQ(assignment(*discard.vm), QStringLiteral("A=Publikum B=Anna C=Publikum"));
    // The automatic assignment becomes the state changes are measured against, so closing right
    // away does not ask.
    EXPECT_FALSE(discard.vm->isDirty());
    EXPECT_FALSE(discard.vm->showMainSpeakerPrompt());
    EXPECT_TRUE(discard.vm->isWorkshopMainSpeaker("B"));
    EXPECT_FALSE(discard.vm->isWorkshopMainSpeaker("A"));
    EXPECT_EQ(discard.vm->summaryText(), QStringLiteral("Kickoff Nord"));
    ASSERT_NE(discard.vm->workshopCreatedAudience(), nullptr);
    // The created audience belongs to the meeting's first company.
    EXPECT_EQ(discard.vm->workshopCreatedAudience()->customer(), nord);
    discard.vm->mergeLabelToMainSpeaker("C");
    EXPECT_FALSE(discard.vm->isDirty()) << "the merge is stored at once";
    // The merged row is written and locked in the store without a save of the window.
    for (SpeakerMapping* m : t->speakerMappings())
        if (m->speakerLabel() == QLatin1String("C"))
            EXPECT_TRUE(m->participant() == anna && m->userLocked());
    // Closing without saving has to remove the audience person that opening created, or each look
    // at a keynote would leave another one behind.
    discard.vm->performClose();
    EXPECT_EQ(db().modelContext().fetchCount<StoredParticipant>(
                  [](const StoredParticipant& p) { return p.name() == QLatin1String("Publikum"); }),
        0);

    Window save;
    save.open(t);
    // One locked row is enough to hold back the automatic assignment. A and B had their people
    // only in the discarded window, while C keeps Anna from the stored merge.
    EXPECT_EQ(save.vm->workshopCreatedAudience(), nullptr) << "locked by the merge: no automatic assignment";
    EXPECT_EQ(assignment(*save.vm), QStringLiteral("A=- B=- C=Anna"));

    // An existing audience person is reused and never deleted.
    StoredParticipant* audience = person("Publikum");
    auto fresh = meeting({{"A", 60}, {"B", 40}});
    SpeakerFixtures::assign(fresh.get(), {{"A", nullptr}, {"B", nullptr}});
    fresh->setIsWorkshopMode(true);
    fresh->setAttendees({anna});
    Window reuse;
    // The window finds an audience person that existed before and uses it. Only a person it
    // created itself may be deleted on closing, so this one has to survive.
    reuse.open(fresh);
    EXPECT_EQ(assignment(*reuse.vm), QStringLiteral("A=Anna B=Publikum"));
    EXPECT_EQ(reuse.vm->personFor("B"), audience);
    reuse.vm->performClose();
    EXPECT_FALSE(audience->isDeleted());
}

TEST(SpeakerAssignmentViewModelTest, KeynoteWithoutAttendeesAsksForItsMainSpeaker)
{
    Customer* nord = company("Nord AG");
    StoredParticipant* anna = person("Anna");
    auto t = meeting({{"A", 70}, {"B", 30}});
    SpeakerFixtures::assign(t.get(), {{"A", nullptr}, {"B", nullptr}});
    t->setIsWorkshopMode(true);
    t->setCustomers({nord});
    db().save();

    Window w;
    w.open(t);
    // There are no attendees to take the main speaker from, so the window asks, and it accepts no
    // answer while the name is empty.
    EXPECT_TRUE(w.vm->showMainSpeakerPrompt());
    EXPECT_FALSE(w.vm->canConfirmMainSpeakerPrompt());
    // The typed name is trimmed and matched without regard to case, so this finds the existing
    // Anna instead of creating a second person.
    w.vm->setPromptSelectedMainName("  anna ");
    w.vm->confirmMainSpeakerPrompt();
    EXPECT_FALSE(w.vm->showMainSpeakerPrompt());
    // The answer is stored at once: Anna becomes the only attendee. After that the automatic
    // assignment runs as it does for a keynote that had one from the start, and the window counts
    // as unchanged.
    EXPECT_EQ(t->attendees(), QList<StoredParticipant*>({anna}));
    EXPECT_TRUE(t->smartDefaultApplied());
    EXPECT_EQ(assignment(*w.vm), QStringLiteral("A=Anna B=Publikum"));
    EXPECT_FALSE(w.vm->isDirty());

    // A name nobody has becomes exactly one new person of the first company.
    Window other;
    auto u = meeting({{"A", 70}});
    SpeakerFixtures::assign(u.get(), {{"A", nullptr}});
    u->setIsWorkshopMode(true);
    u->setCustomers({nord});
    other.open(u);
    other.vm->setPromptSelectedMainName("Dr. Neu");
    other.vm->confirmMainSpeakerPrompt();
    const auto created = db().modelContext().fetch<StoredParticipant>([](const StoredParticipant& p) { return p.name() == "Dr. Neu"; });
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created.front()->customer(), nord);
    // The new name also goes into the company's vocabulary, along with the person itself.
    EXPECT_TRUE(nord->customVocabulary().contains(QStringLiteral("Dr. Neu")));
    EXPECT_EQ(assignment(*other.vm), QStringLiteral("A=Dr. Neu"));

    // An open workshop never asks.
    Window open;
    auto v = meeting({{"A", 70}});
    v->setIsWorkshopMode(true);
    // This flag, on top of workshop mode, makes it an open workshop without a single main speaker.
    v->setAutoDetectSpeakers(true);
    open.open(v);
    EXPECT_FALSE(open.vm->showMainSpeakerPrompt());
}

TEST(SpeakerAssignmentViewModelTest, AddedPeopleJoinTheOfferedList)
{
    Customer* nord = company("Nord AG");
    person("Anna", nord);
    // Belongs to another company, so this person appears only once all people are shown.
    person("Zed", company("Süd"));
    auto t = meeting({{"A", 10}});
    t->setCustomers({nord});
    Window w;
    w.open(t);
    SpeakerParticipantListModel chips(*w.vm);
    // Checks the model's signals and indexes on every change and aborts on the first
    // inconsistency, so the row count checks below also cover how rows are announced.
    QAbstractItemModelTester tester(&chips, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(w.vm->assignedCustomerNames(), QStringLiteral("Nord AG"));
    EXPECT_EQ(chips.rowCount(), 1);

    w.vm->setNewParticipantName("   ");
    // A name of blanks only counts as empty.
    EXPECT_FALSE(w.vm->canAddParticipant());
    w.vm->setShowAddParticipant(true);
    w.vm->setNewParticipantName("  Bea Berg \n");
    w.vm->addNewParticipant();
    // Delivers events that are still queued, so the list model has caught up before its rows are
    // counted.
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.vm->showAddParticipant());
    EXPECT_TRUE(w.vm->newParticipantName().isEmpty());
    // The name is stored trimmed. The new person takes the meeting's company, which is why the
    // company filter lets the entry through.
    EXPECT_EQ(names(w.vm->cachedSearchFilteredParticipants()), QStringList({"Anna", "Bea Berg"}));
    EXPECT_EQ(chips.rowCount(), 2);
    // The role holds an index from 0, so 1 belongs to digit key 2.
    EXPECT_EQ(chips.data(chips.index(1), SpeakerParticipantListModel::ShortcutRole), 1);
    EXPECT_EQ(chips.data(chips.index(1), SpeakerParticipantListModel::CompanyRole), QStringLiteral("Nord AG"));
    // The caller owns the object returned by mimeData, hence the unique pointer. Its text goes
    // back through the drop function, which proves that both sides of a drag agree on the format.
    std::unique_ptr<QMimeData> drag(chips.mimeData({chips.index(1)}));
    EXPECT_EQ(VM::droppedParticipant({drag->text()}), w.vm->cachedSearchFilteredParticipants()[1]);

    w.vm->setShowAllParticipants(true);
    EXPECT_EQ(chips.rowCount(), 3);
    w.vm->setContextMode(true);
    // Dragging and digit keys both assign a person to a label, which context mode does not do, so
    // the list offers neither.
    EXPECT_FALSE(chips.flags(chips.index(0)) & Qt::ItemIsDragEnabled);
    EXPECT_FALSE(chips.data(chips.index(0), SpeakerParticipantListModel::ShortcutRole).isValid());
}

TEST(SpeakerAssignmentViewModelTest, PreviewFollowsTheAssignmentAndPlaysOn)
{
    StoredParticipant* anna = person("Anna");
    // The utterances start at 0, 65.4 and 3725 s. The start times drop fractions, giving 1:05 and,
    // with an hour part from 3600 s on, 1:02:05.
    auto t = meeting({{"A", 65.4}, {"B", 3659.6}, {"A", 5}});
    SpeakerFixtures::assign(t.get(), {{"A", nullptr}, {"B", nullptr}});
    // A location without a file: the controls work, nothing is heard.
    t->setAudioURL(QUrl::fromLocalFile(QStringLiteral("/nonexistent/kickoff.mp3")));
    Window w;
    w.open(t);
    PreviewPlayerModel preview(*w.vm);
    QAbstractItemModelTester tester(&preview, QAbstractItemModelTester::FailureReportingMode::Fatal);
    preview.appear();
    auto row = [&](int i, int role) { return preview.data(preview.index(i), role); };
    EXPECT_EQ(row(1, PreviewPlayerModel::StartTextRole), QStringLiteral("[1:05]"));
    EXPECT_EQ(row(2, PreviewPlayerModel::StartTextRole), QStringLiteral("[1:02:05]"));
    EXPECT_EQ(row(0, PreviewPlayerModel::SpeakerNameRole), QStringLiteral("A"));
    w.vm->assign("A", anna);
    // The preview was built before the assignment, so the name has to be looked up through the
    // view model. Row 2 carries label A as row 0 does, so both change.
    EXPECT_EQ(row(2, PreviewPlayerModel::SpeakerNameRole), QStringLiteral("Anna"));

    AudioPlayerViewModel& player = preview.audioPlayer();
    preview.playUtterance(1);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(row(1, PreviewPlayerModel::PlayingRole), true);
    // Row 0 ends exactly where row 1 starts, at 65.4 s. The shared boundary belongs to the later
    // row, so only one is highlighted.
    EXPECT_EQ(row(0, PreviewPlayerModel::HighlightedRole), false);
    preview.playUtterance(1);
    EXPECT_FALSE(player.isPlaying()) << "the playing row's button pauses";
    preview.playUtterance(1);
    EXPECT_TRUE(player.isPlaying());
    // Pausing and pressing again leaves the position at the start of the utterance, 65.4 s.
    EXPECT_DOUBLE_EQ(player.currentTime(), 65.4);
    preview.playUtterance(2);
    EXPECT_TRUE(player.isPlaying()) << "another row jumps there and keeps playing";
    EXPECT_EQ(row(2, PreviewPlayerModel::HighlightedRole), true);
    // Hiding the preview has to stop playback, otherwise the sound would go on without any control
    // on screen.
    preview.disappear();
    EXPECT_FALSE(player.isPlaying());

    // A length of zero, or one that is not finite, gives 1 as the upper end, so the slider always
    // has a usable range. Real lengths pass through unchanged.
    EXPECT_DOUBLE_EQ(PreviewPlayerModel::sliderMaximum(0), 1.0);
    EXPECT_DOUBLE_EQ(PreviewPlayerModel::sliderMaximum(std::numeric_limits<double>::quiet_NaN()), 1.0);
    EXPECT_DOUBLE_EQ(PreviewPlayerModel::sliderMaximum(std::numeric_limits<double>::infinity()), 1.0);
    EXPECT_DOUBLE_EQ(PreviewPlayerModel::sliderMaximum(90), 90.0);
}
