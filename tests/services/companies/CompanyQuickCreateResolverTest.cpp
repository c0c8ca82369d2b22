/*
 * Checks how a typed company name is matched with known companies. One test runs the pure decision
 * through a table of inputs; the other applies it to the store and counts the saved companies, to
 * see whether an existing one was reused or a new one created.
 */
#include "models/Customer.h"
#include "services/companies/CompanyQuickCreate.h"
#include "services/companies/CompanyQuickCreateResolver.h"
#include "services/store/DatabaseService.h"

#include <gtest/gtest.h>

namespace {
using namespace CompanyQuickCreate;
const QUuid kA = QUuid::createUuid();
const QUuid kB = QUuid::createUuid();

// Asks the store itself, so a company created by mistake shows up even if the returned pointer
// looks right.
qsizetype storedCompanies() { return DatabaseService::shared().modelContext().fetchCount<Customer>(); }
}

TEST(CompanyQuickCreateResolverTest, Decision)
{
    struct Case {
        QString typed;
        QList<Kandidat> known;
        Ergebnis expected;
    };
    // Case and accents are ignored, outer spaces are dropped and the first match wins. Inner
    // spacing counts, so one space does not match two. An outer line break is kept: "Acme\n" does
    // not match "Acme" but does match " Acme\n".
    const Case cases[] = {
        {"", {}, Ignorieren {}},
        {"   ", {{kA, "Acme"}}, Ignorieren {}},
        {"\t\t", {}, Ignorieren {}},
        {"  Acme GmbH  ", {}, NeuAnlegen {"Acme GmbH"}},
        {"acme gmbh", {{kA, "ACME GMBH"}}, Bestehende {kA}},
        {"Muller", {{kA, "Müller"}}, Bestehende {kA}},
        {"müller", {{kA, "MULLER"}}, Bestehende {kA}},
        {"acme", {{kA, "Acme"}, {kB, "ACME"}}, Bestehende {kA}},
        {"Acme", {{kA, " Acme "}}, Bestehende {kA}},
        {"Acme GmbH", {{kA, "Acme  GmbH"}}, NeuAnlegen {"Acme GmbH"}},
        {"Acme\n", {{kA, "Acme"}}, NeuAnlegen {"Acme\n"}},
        {"Acme\n", {{kA, " Acme\n"}}, Bestehende {kA}},
        {"\u2003Acme\u00A0", {}, NeuAnlegen {"Acme"}}, // wide and non-breaking spaces
    };
    for (const Case& c : cases)
        EXPECT_EQ(entscheide(c.typed, c.known), c.expected) << c.typed.toStdString();
}

TEST(CompanyQuickCreateResolverTest, ReusesOrCreatesAndSaves)
{
    DatabaseService& db = DatabaseService::shared();
    auto mueller = Customer::create(QStringLiteral("Müller AG"));
    db.modelContext().insert(mueller);
    db.save();
    // Holds plain pointers; mueller keeps the object alive for the whole test.
    const QList<Customer*> list {mueller.get()};

    EXPECT_EQ(CompanyQuickCreateResolver::aufloesenOderAnlegen(QStringLiteral(" \t "), list), nullptr);
    EXPECT_EQ(storedCompanies(), 1);
    EXPECT_EQ(CompanyQuickCreateResolver::aufloesenOderAnlegen(QStringLiteral("muller ag"), list), mueller.get());
    EXPECT_EQ(storedCompanies(), 1);

    Customer* created = CompanyQuickCreateResolver::aufloesenOderAnlegen(QStringLiteral("  Beispiel AG  "), list);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->name(), QStringLiteral("Beispiel AG"));
    EXPECT_TRUE(created->customVocabulary().isEmpty());
    EXPECT_EQ(storedCompanies(), 2);
    EXPECT_FALSE(db.modelContext().hasChanges()) << "saved at once";
}
