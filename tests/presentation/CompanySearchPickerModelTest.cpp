/*
 * Checks the company picker's search, its row of frequent companies and the selection it reports.
 * The static search rules are tried on plain lists first, then a model is driven through the calls
 * a screen would make while signal spies record what it announces. Customers and their linked
 * transcriptions go into the shared store, but each case hands over its own list, so the companies
 * of other cases do not appear in its results.
 */
#include "models/Customer.h"
#include "models/Transcription.h"
#include "presentation/CompanySearchPickerModel.h"
#include "services/store/DatabaseService.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
// Companies in the store, each linked to `meetings` transcriptions.
class Companies {
public:
    // Inserts the customer and links one new transcription to it for each requested meeting, which
    // gives the ranking something to count. The returned pointer does not own the customer: the
    // local handle ends with this call, so the pointer relies on the store's context keeping the
    // object alive.
    Customer* add(const QString& name, int meetings = 0)
    {
        DatabaseService& db = DatabaseService::shared();
        auto c = Customer::create(name);
        db.modelContext().insert(c);
        for (int i = 0; i < meetings; ++i) {
            auto t = Transcription::create(name + QString::number(i), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
            db.modelContext().insert(t);
            t->setCustomers({c.get()});
        }
        list.append(c.get());
        return c.get();
    }
    // Keeps the order of the add calls, which the index lookups and the "given order" of the
    // frequent row depend on.
    QList<Customer*> list;
};

QStringList names(const QList<Customer*>& list)
{
    QStringList out;
    for (Customer* c : list)
        out << c->name();
    return out;
}

QSet<QUuid> ids(std::initializer_list<Customer*> list)
{
    QSet<QUuid> out;
    for (Customer* c : list)
        out.insert(c->id());
    return out;
}
}

TEST(CompanySearchPickerModelTest, ResultsAndCreateRow)
{
    Companies all;
    // Mixed case and out of order on purpose: "charlie" has to land between "Bravo" and "Echo",
    // which a case-sensitive sort would not do.
    for (const char* n : {"Lima", "delta", "Alpha", "Kilo", "Bravo", "Echo", "charlie", "Juliett", "Golf", "Foxtrot", "Hotel", "India"})
        all.add(QString::fromUtf8(n));
    // Ten companies remain after these two are left out. The limit of eight then cuts off Kilo and
    // Lima, the last in name order.
    const QSet<QUuid> twoChosen = ids({all.list[2], all.list[1]}); // Alpha, delta

    // Twelve companies, two chosen, an empty field: eight rows in name order.
    EXPECT_EQ(names(CompanySearchPickerModel::matches(all.list, QString(), twoChosen)),
        QStringList({"Bravo", "charlie", "Echo", "Foxtrot", "Golf", "Hotel", "India", "Juliett"}));
    EXPECT_EQ(CompanySearchPickerModel::createRowName(all.list, QString()), std::nullopt);

    Companies other;
    Customer* acme = other.add(QStringLiteral("Acme GmbH"));
    other.add(QStringLiteral("Müller AG"));
    other.add(QStringLiteral("Mueller Bau"));
    other.add(QStringLiteral("Zander Müller"));
    struct Case {
        QString typed;
        QSet<QUuid> chosen;
        QStringList results;
        std::optional<QString> createRow;
    };
    // Searching uses the text as typed, blanks included, and finds it anywhere in a name
    // regardless of case. The create row uses the trimmed text. So " Bau" finds "Mueller Bau" by
    // its inner blank yet offers "Bau", and " acme gmbh " finds nothing yet is recognised as the
    // existing company.
    const Case cases[] = {
        {" acme gmbh ", {}, {}, std::nullopt},                              // same name apart from case and blanks
        {"acme gmbh", {}, {"Acme GmbH"}, std::nullopt},
        {"Müller", {}, {"Müller AG", "Zander Müller"}, QStringLiteral("Müller")}, // a shorter name is offered
        {"Muller", {}, {}, QStringLiteral("Muller")},                       // diacritics count when searching
        {"Acme GmbH", ids({acme}), {}, std::nullopt},                        // chosen: no row, no create
        {"  ", {}, {}, std::nullopt},                                       // blanks search, never create
        {" ", {}, {"Acme GmbH", "Müller AG", "Mueller Bau", "Zander Müller"}, std::nullopt},
        {" Bau", {}, {"Mueller Bau"}, QStringLiteral("Bau")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(names(CompanySearchPickerModel::matches(other.list, c.typed, c.chosen)), c.results) << c.typed.toStdString();
        // This call gets no chosen set, so a company that is already chosen still blocks a second
        // one of the same name.
        EXPECT_EQ(CompanySearchPickerModel::createRowName(other.list, c.typed), c.createRow) << c.typed.toStdString();
    }

    // Only the exact "Müller" decides "Muller": no result, no create row.
    Companies umlaut;
    umlaut.add(QStringLiteral("Müller"));
    EXPECT_TRUE(CompanySearchPickerModel::matches(umlaut.list, QStringLiteral("Muller"), {}).isEmpty());
    // The name comparison for creating ignores diacritics, unlike the search. In the list above
    // "Muller" was offered because "Müller AG" is a different name even without its umlaut.
    EXPECT_EQ(CompanySearchPickerModel::createRowName(umlaut.list, QStringLiteral("Muller")), std::nullopt);
}

TEST(CompanySearchPickerModelTest, FrequentRowIsRankedOnceAndSkipsTheChosen)
{
    Companies all;
    Customer* a = all.add(QStringLiteral("A"), 0);
    Customer* b = all.add(QStringLiteral("B"), 3);
    all.add(QStringLiteral("C"), 0);
    Customer* d = all.add(QStringLiteral("D"), 1);
    all.add(QStringLiteral("E"), 0);
    (void)a;

    CompanySearchPickerModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setCustomers(all.list);
    // Ranks the customers set just before, so it has to follow setCustomers.
    model.takeFrequentSnapshot();
    // Two with meetings, filled up with the rest in the given order.
    EXPECT_EQ(names(model.frequentCustomers()), QStringList({"B", "D", "A", "C"}));

    QSignalSpy edited(&model, &CompanySearchPickerModel::selectedIDsEdited);
    model.pickFrequent(b->id());
    // B leaves the row and E, fifth in the ranking, moves up. The ranking therefore reaches beyond
    // the four shown.
    EXPECT_EQ(names(model.frequentCustomers()), QStringList({"D", "A", "C", "E"}));
    EXPECT_EQ(edited.size(), 1);
    EXPECT_EQ(names(model.selectedCustomers()), QStringList({"B"}));
    model.remove(b->id());
    // B returns to first place rather than to the end, because the ranking itself never changed.
    EXPECT_EQ(names(model.frequentCustomers()), QStringList({"B", "D", "A", "C"}));

    // The ranking stays while the picker is shown, whatever the counts do.
    all.add(QStringLiteral("F"), 9);
    model.setCustomers(all.list);
    EXPECT_EQ(names(model.frequentCustomers()), QStringList({"B", "D", "A", "C"}));
    // Only a new snapshot counts again, and F with its nine meetings now comes before B with
    // three.
    model.takeFrequentSnapshot();
    EXPECT_EQ(names(model.frequentCustomers()).first(), QStringLiteral("F"));

    // Everything chosen: nothing to suggest, nothing to find.
    QSet<QUuid> every;
    for (Customer* c : all.list)
        every.insert(c->id());
    model.setSelectedIDs(every);
    EXPECT_TRUE(model.frequentCustomers().isEmpty());
    // Focus with an empty field would normally list companies, so zero rows here come from the
    // selection alone.
    model.setSearchFocused(true);
    EXPECT_EQ(model.rowCount(), 0);
    (void)d;
}

TEST(CompanySearchPickerModelTest, ActionsChangeOnlyTheSelectionAndTheSearch)
{
    Companies all;
    Customer* acme = all.add(QStringLiteral("Acme"));
    all.add(QStringLiteral("Beta"));
    CompanySearchPickerModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setCustomers(all.list);
    QSignalSpy edited(&model, &CompanySearchPickerModel::selectedIDsEdited);
    QSignalSpy create(&model, &CompanySearchPickerModel::createCompanyRequested);

    EXPECT_FALSE(model.resultsVisible());
    model.setSearchFocused(true);
    EXPECT_TRUE(model.resultsVisible());
    EXPECT_EQ(model.rowCount(), 2);
    model.setSearchText(QStringLiteral("ac"));
    // Only "Acme" contains "ac". The create row is read through createRow() and is not among the
    // model's rows.
    ASSERT_EQ(model.rowCount(), 1);
    model.pickResult(model.index(0).data(CompanySearchPickerModel::IdRole).toUuid());
    // The signal carries the complete new selection, not just the id that was added.
    EXPECT_EQ(edited.last().first().value<QSet<QUuid>>(), QSet<QUuid>({acme->id()}));
    EXPECT_TRUE(model.searchText().isEmpty());
    EXPECT_TRUE(model.searchFocused()) << "the field stays in use for the next search";

    model.setSearchText(QStringLiteral("  Gamma "));
    model.setSearchFocused(false); // leaving the field keeps the results while text remains
    EXPECT_EQ(model.createRow(), QStringLiteral("Gamma"));
    model.pickCreateRow();
    ASSERT_EQ(create.size(), 1);
    EXPECT_EQ(create.first().first().toString(), QStringLiteral("Gamma"));
    EXPECT_EQ(edited.size(), 1) << "creating leaves the selection to the embedding screen";
    EXPECT_TRUE(model.searchText().isEmpty());

    model.setSearchText(QStringLiteral("x"));
    model.setSearchFocused(true);
    model.clearSearch(); // the clear button and Escape
    // With the text empty, focus alone would keep the results open, as seen at the start, so
    // clearing must give up the focus too.
    EXPECT_FALSE(model.resultsVisible());
    EXPECT_EQ(model.selectedIDs(), QSet<QUuid>({acme->id()}));

    // An id of no listed company stays in the set but shows no chip.
    const QUuid stranger = QUuid::createUuid();
    model.setSelectedIDs({acme->id(), stranger});
    EXPECT_EQ(names(model.selectedCustomers()), QStringList({"Acme"}));
    model.remove(acme->id());
    // Removing Acme reports the rest of the set, and the unlisted id survives in it although no
    // customer could be shown for it.
    EXPECT_EQ(edited.last().first().value<QSet<QUuid>>(), QSet<QUuid>({stranger}));
}
