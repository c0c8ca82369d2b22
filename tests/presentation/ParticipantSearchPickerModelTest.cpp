/*
 * Checks the participant picker on two levels. Its static rules for searching, headings, short
 * names, the area shown and the Return key run through tables of input and expected result. One
 * live model is then driven through focus, typing, picking and removal, where each step starts
 * from the state the step before left behind, so the order of the calls matters. Signal spies
 * record what the model reports to its surroundings during that sequence.
 */
#include "localization/LocalizationService.h"
#include "models/StoredParticipant.h"
#include "presentation/ParticipantSearchPickerModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
using Area = ParticipantSearchPickerModel::ListArea;

// Owns the people through shared pointers and lends them out as the raw pointers the picker takes.
// The raw pointers hold as long as this object lives; growth of the vector moves the shared
// pointers, not the people.
struct People {
    std::vector<std::shared_ptr<StoredParticipant>> owned;
    QList<StoredParticipant*> list;
    // Appends to both containers, so an index into the list is the order of adding.
    StoredParticipant* add(const QString& name)
    {
        owned.push_back(StoredParticipant::create(name, std::nullopt, std::nullopt, nullptr));
        list.append(owned.back().get());
        return list.back();
    }
};

// Keeps order and duplicates, so a comparison of names also checks the sorting.
QStringList names(const QList<StoredParticipant*>& list)
{
    QStringList out;
    for (StoredParticipant* p : list)
        out << p->name();
    return out;
}
}

TEST(ParticipantSearchPickerModelTest, SearchHeadingAndChipNames)
{
    People people;
    for (const char* n : {"Anna Schmidt", "Müller", "Bert", "Carla Maria Roth", ""})
        people.add(QString::fromUtf8(n));
    // Bert, the third added, is the sole candidate. An empty search that finds him alone shows
    // that it answers from the candidates, while typed text searches all the people.
    const QList<StoredParticipant*> candidates {people.list[2]};
    struct Case {
        QString typed;
        QStringList found;
    };
    const Case cases[] = {
        {"", {"Bert"}},                                  // the caller's candidates
        {"ANNA", {"Anna Schmidt"}},                      // case does not count
        {"muller", {}},                                  // diacritics do
        {" anna", {}},                                   // taken as typed
        {" ", {"Anna Schmidt", "Carla Maria Roth"}},       // not the person without a name
        // The stored person written otherwise comes first, before other matches.
        {"Mueller", {"Müller"}},
        {"schmidt,  ANNA", {"Anna Schmidt"}},
        {"roth, carla maria", {"Carla Maria Roth"}},
    };
    // "Mueller" finds "Müller" although "muller" does not: the spelled-out umlaut counts as the
    // same name, the bare letter does not. A comma swaps the parts, so "roth, carla maria" is read
    // as "carla maria roth", and extra spaces after the comma are ignored.
    for (const Case& c : cases)
        EXPECT_EQ(names(ParticipantSearchPickerModel::filtered(people.list, candidates, c.typed)), c.found) << c.typed.toStdString();

    // No company and a company with an empty name give the same general heading. Once something is
    // typed, the search heading wins over the company.
    EXPECT_EQ(ParticipantSearchPickerModel::sectionHeader(QString(), std::nullopt), QStringLiteral("Alle Teilnehmer"));
    EXPECT_EQ(ParticipantSearchPickerModel::sectionHeader(QString(), QString()), QStringLiteral("Alle Teilnehmer"));
    EXPECT_EQ(ParticipantSearchPickerModel::sectionHeader(QString(), QStringLiteral("Beispiel AG")), QStringLiteral("Mitarbeiter von Beispiel AG"));
    EXPECT_EQ(ParticipantSearchPickerModel::sectionHeader(QStringLiteral("a"), QStringLiteral("Beispiel AG")), QStringLiteral("Suchergebnisse"));
    // The language belongs to a shared service, so it is set back to German below. The checks
    // between are EXPECTs, which let the test run on to that line even when they fail.
    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    EXPECT_EQ(ParticipantSearchPickerModel::sectionHeader(QString(), QStringLiteral("Beispiel AG")), QStringLiteral("Team at Beispiel AG"));
    LocalizationService::shared().setLanguage(QStringLiteral("de"));

    // The first word stays whole and the last one shrinks to its initial; words between are
    // dropped. A title counts as the first word, hence "Dr. S.". A single word comes back
    // untouched, its outer spaces included.
    const std::pair<QString, QString> short_[] = {
        {"Anna Schmidt", "Anna S."}, {"Anna Maria Schmidt", "Anna S."}, {"Dr. Anna Schmidt", "Dr. S."},
        {"Anna", "Anna"}, {"  Anna  ", "  Anna  "}, {"Anna  Özdemir ", "Anna Ö."},
    };
    for (const auto& [name, expected] : short_)
        EXPECT_EQ(ParticipantSearchPickerModel::abbreviatedName(name), expected) << name.toStdString();
}

TEST(ParticipantSearchPickerModelTest, ListAreaAndNewNames)
{
    struct Case {
        bool noPeople;
        QString typed;
        bool noMatches, hasRows, visible;
        Area area;
    };
    // An empty database wins over typed text. With people present, text without a match offers to
    // add it, but blanks alone cannot become a name and give the notice instead.
    const Case cases[] = {
        {true, "", false, true, true, Area::emptyDatabase},
        {true, "Anna ", true, false, true, Area::emptyDatabase},
        {false, " anna", true, false, true, Area::addRow},
        {false, "   ", true, false, true, Area::noParticipants},
        {false, "An", false, true, true, Area::suggestions},
        {false, "An", false, false, true, Area::nothing}, // every match already chosen
        {false, "", false, true, false, Area::nothing},   // transient list, field unused
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParticipantSearchPickerModel::listArea(c.noPeople, c.typed, c.noMatches, c.hasRows, c.visible), c.area)
            << c.typed.toStdString();

    // Return takes a whole name or makes a new one, never a part of a name.
    People people;
    for (const char* n : {"Tom Kranz", "Jan Roth", "Anna Berg", "Anna Berg"})
        people.add(QString::fromUtf8(n));
    struct ReturnCase {
        QString typed;
        std::optional<QString> handed;
    };
    // An empty optional means Return does nothing. "Tom" is withheld because it is part of "Tom
    // Kranz". What is handed over is trimmed but otherwise as typed: the case stays, and "Roth,
    // Jan" is not turned round.
    const ReturnCase onReturn[] = {
        {"   ", std::nullopt},
        {"Tom", std::nullopt},
        {" tom kranz ", QStringLiteral("tom kranz")},
        {"Roth, Jan", QStringLiteral("Roth, Jan")},
        {"Anna Berg", std::nullopt}, // two of that name: the user picks
        {" Uwe ", QStringLiteral("Uwe")},
    };
    for (const ReturnCase& c : onReturn)
        EXPECT_EQ(ParticipantSearchPickerModel::nameOnReturn(c.typed, people.list), c.handed) << c.typed.toStdString();
    EXPECT_EQ(ParticipantSearchPickerModel::nameOnReturn(QStringLiteral("Anna "), {}), QStringLiteral("Anna"));
}

TEST(ParticipantSearchPickerModelTest, SelectionCountAndTransientList)
{
    People people;
    StoredParticipant* anna = people.add(QStringLiteral("Anna Maria Schmidt"));
    StoredParticipant* bert = people.add(QStringLiteral("Bert Roth"));
    ParticipantSearchPickerModel model;
    // Attached before the first change, so it checks the row signals and indexes of each later one
    // and ends the run at the first breach.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setTransientList(true);
    model.setAllParticipants(people.list);
    model.setCandidates(people.list);
    // The spies start after the set-up, so they count only what the steps below cause.
    QSignalSpy edited(&model, &ParticipantSearchPickerModel::selectedIDsEdited);
    QSignalSpy count(&model, &ParticipantSearchPickerModel::fallbackCountEdited);
    QSignalSpy added(&model, &ParticipantSearchPickerModel::addNameRequested);

    EXPECT_EQ(model.listArea(), Area::nothing) << "no list until the field is used";
    model.setSearchFocused(true);
    EXPECT_EQ(model.listArea(), Area::suggestions);
    // Bert is picked by id while the search text is still set, which shows the pick itself
    // clearing it.
    model.setSearchText(QStringLiteral("Roth"));
    model.pick(bert->id());
    EXPECT_TRUE(model.searchText().isEmpty()) << "a pick empties the field for the next person";
    EXPECT_TRUE(model.searchFocused()) << "and leaves it in use";
    EXPECT_EQ(names(model.chips()), QStringList({"Bert Roth"}));
    EXPECT_EQ(names(model.rows()), QStringList({"Anna Maria Schmidt"})) << "the chosen are no suggestions";
    model.setSearchFocused(false);
    EXPECT_EQ(model.listArea(), Area::nothing) << "the transient list goes with the focus";

    model.setSearchFocused(true);
    model.setSearchText(QStringLiteral(" Neue Person "));
    EXPECT_EQ(model.listArea(), Area::addRow);
    EXPECT_TRUE(model.submitSearch());
    EXPECT_EQ(added.last().first().toString(), QStringLiteral("Neue Person"));
    EXPECT_TRUE(model.searchText().isEmpty());
    EXPECT_TRUE(model.searchFocused()) << "the field stays in use for the next name";
    model.setSearchText(QStringLiteral("Anna"));
    EXPECT_FALSE(model.submitSearch()) << "Return takes no part of a name";
    EXPECT_EQ(model.searchText(), QStringLiteral("Anna"));
    // The number of requests so far, to show that a whole known name selects the person without
    // another request to add one.
    const qsizetype handed = added.size();
    model.setSearchText(QStringLiteral("anna maria schmidt"));
    EXPECT_TRUE(model.submitSearch());
    EXPECT_TRUE(names(model.chips()).contains(QStringLiteral("Anna Maria Schmidt"))) << "her whole name is she";
    EXPECT_EQ(added.size(), handed) << "nobody is made of her name";
    model.setSearchText(QStringLiteral("Anna"));
    model.escape();
    EXPECT_TRUE(model.searchText().isEmpty());

    // The unknown speakers stay within 0 to 20.
    model.decrease();
    EXPECT_EQ(count.size(), 0);
    // At the upper end increase() changes nothing, just as decrease() above sent no signal at the
    // lower end.
    model.setFallbackCount(20);
    EXPECT_FALSE(model.canIncrease());
    model.increase();
    EXPECT_EQ(model.fallbackCount(), 20);
    model.setFallbackCount(1);
    // Setting the selection from outside is no edit: the count of edits below stays at 2. The
    // summary adds 2 chosen people and 1 unknown to 3 speakers.
    model.setSelectedIDs({anna->id(), bert->id()});
    EXPECT_EQ(model.speakerSummary(), QStringLiteral("Insgesamt: 2 benannt + 1 unbekannt = 3 Sprecher"));
    model.decrease();
    EXPECT_EQ(count.last().first().toInt(), 0);
    EXPECT_EQ(edited.size(), 2) << "Bert picked, Anna taken by Return";

    model.removeChip(anna->id());
    // The signal carries the whole remaining selection, not the id that was removed.
    EXPECT_EQ(edited.last().first().value<QSet<QUuid>>(), QSet<QUuid>({bert->id()}));
}
