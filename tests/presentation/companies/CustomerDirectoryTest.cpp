// The companies directory's state and rules on a real store file: the list,
// the add and delete rules, the key-term import and the spelling rules.
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/StoreSchema.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContainer.h"
#include "platform/persistence/SqliteDatabase.h"
#include "presentation/companies/CompanyEditorRules.h"
#include "presentation/companies/CompanyPeopleModel.h"
#include "presentation/companies/CompanyTranscriptsModel.h"
#include "presentation/companies/CustomerDirectoryModel.h"
#include "presentation/companies/CustomerDirectoryRules.h"
#include "services/store/DemoModeService.h"
#include "support/FifoTrap.h"
#include "support/Unprivileged.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QLocale>
#include <QFile>

#include <QSet>

#include <gtest/gtest.h>

namespace {
// Reads the literals as UTF-8, so the umlauts, German quotes and middle dots in the expected texts
// compare as characters and not as single bytes.
QString u(const char* s) { return QString::fromUtf8(s); }

// The tests take a reference to the main context from this store and build models on it. They
// declare the store first, so it is destroyed after those models.
std::unique_ptr<ModelContainer> openStore()
{
    // SQLite creates a missing database file but not a missing folder, so the folder has to be
    // there before the store opens.
    QDir().mkpath(TestEnvironment::home() + QStringLiteral("/store"));
    return ModelContainer::open(StoreSchema::shared(), TestEnvironment::home() + QStringLiteral("/store/Test.store"));
}

// Asks the model for its display text, as a view would, so the result follows the model's row
// order and holds pseudonyms while demo mode is on.
QStringList shownNames(const CustomerDirectoryModel& model)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.index(r, 0).data().toString();
    return out;
}

// The QFile closes when the function returns, so the bytes are flushed to disk before the caller
// passes the path to an import.
QString writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = TestEnvironment::home() + QLatin1Char('/') + name;
    QFile f(path);
    // WriteOnly truncates, so a name used twice, as broken.csv is, holds only the latest bytes.
    // Without the Text flag, line ends and invalid bytes reach the file unchanged.
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}
}

// Calls the rule functions directly, without a store or a model, so a failure here points at a
// rule and not at the list that applies it.
TEST(CustomerDirectoryTest, RulesTable)
{
    using namespace CustomerDirectoryRules;
    struct SearchCase {
        const char* name;
        const char* search;
        bool match;
    };
    // The search is a case-insensitive substring test. A single blank therefore finds "Acme GmbH",
    // which contains one, but not "Acme".
    const SearchCase searches[] = {
        {"Acme GmbH", "", true},
        {"Acme GmbH", "ACME", true},
        {"Acme GmbH", "gmb", true},
        {"Acme GmbH", " ", true},
        {"Acme", " ", false},
        {"Acme", " acme", false}, // the text is not trimmed
        {"Müller AG", "MÜLLER", true},
        {"Müller AG", "muller", false}, // accents count
    };
    for (const auto& c : searches)
        EXPECT_EQ(matchesSearch(u(c.name), u(c.search)), c.match) << c.name << " / " << c.search;

    // Upper case sorts before lower case: "Z" (U+005A) comes before "a" (U+0061). The directory
    // list below relies on the same order.
    EXPECT_TRUE(nameLess(u("Zeta"), u("acme")));
    // People and transcripts are shown even at zero, while the key-term part appears only when
    // there is a term, as the next line shows with zero terms.
    EXPECT_EQ(countsLine(0, 0, 1), u("0 Teilnehmer · 0 Transkripte · 1 Begriff"));
    EXPECT_EQ(countsLine(2, 3, 0), u("2 Teilnehmer · 3 Transkripte"));
    // No value means the transcripts could not be counted, which must not read like a count of
    // zero.
    EXPECT_EQ(countsLine(2, std::nullopt, 0), u("2 Teilnehmer · Transkripte nicht gelesen"));
    EXPECT_EQ(deleteTexts({u("Acme")}).title, u("Acme löschen?"));
    EXPECT_TRUE(deleteTexts({u("Acme")}).message.startsWith(u("„Acme“ und alle Verknüpfungen")));
    EXPECT_EQ(deleteTexts({u("A"), u("B")}).title, u("2 Unternehmen löschen?"));
    EXPECT_TRUE(deleteTexts({u("A"), u("B")}).message.startsWith(u("2 Unternehmen und alle Verknüpfungen")));
    // Blanks and tabs are cut from both ends, but a line break is not, as the next line shows.
    EXPECT_EQ(trimmedName(u(" \t Acme  ")), u("Acme"));
    EXPECT_EQ(trimmedName(u("Acme\n")), u("Acme\n"));
    EXPECT_FALSE(canSaveName(u(" \t ")));
    EXPECT_EQ(roleSuffix(std::nullopt), QString());
    EXPECT_EQ(roleSuffix(u("")), QString());
    // Only a missing or empty role gives no suffix. Two blanks count as a role, so the result is
    // the dot, one separating blank and those two blanks.
    EXPECT_EQ(roleSuffix(u("  ")), u("·   "));
    // The trailing slash must not make the label empty; the last named folder is wanted.
    EXPECT_EQ(folderLabel(QUrl::fromLocalFile(u("/home/a/Vault/Meetings/"))), u("Meetings"));
}

TEST(CustomerDirectoryTest, ListSearchCreateAndDelete)
{
    ManualClock clock;
    // The manual clock is in place before the store opens and, being declared first, is still
    // there when the store is destroyed.
    ManualClock::Scope scope(clock);
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    // The test never saves by hand. The rows reach the file through autosave once the clock is
    // moved past the delay, and the raw query below depends on that.
    ctx.setAutosaveEnabled(true);
    for (const char* name : {"beta", "Zeta", "Acme"})
        ctx.insert(Customer::create(u(name)));
    CustomerDirectoryModel model(ctx);
    // The tester checks the model's consistency as it changes and aborts the test run on a
    // violation, so the inserts, searches and deletes below are checked for correct signals too.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(shownNames(model), (QStringList {u("Acme"), u("Zeta"), u("beta")}));

    // A new company: trimmed, its own name as first key term, duplicates allowed.
    EXPECT_FALSE(model.createCustomer(u("   ")));
    ASSERT_TRUE(model.createCustomer(u("  Acme  ")));
    EXPECT_EQ(shownNames(model), (QStringList {u("Acme"), u("Acme"), u("Zeta"), u("beta")}));
    Customer* fresh = nullptr;
    // Two companies are now called Acme, so the name cannot find the new one. Only createCustomer
    // gave its company a key term; those inserted directly have none.
    for (Customer* c : model.filteredCustomers())
        if (!c->customVocabulary().isEmpty())
            fresh = c;
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->customVocabulary(), QStringList {u("Acme")});
    // The row is looked up by id because the two Acme rows look alike.
    EXPECT_EQ(model.index(model.rowOf(fresh->id()), 0).data(CustomerDirectoryModel::CountsRole).toString(),
        u("0 Teilnehmer · 0 Transkripte · 1 Begriff"));
    clock.advance(ModelContext::autosaveDelayMs + 10);
    {
        // A second, read-only connection sees what is in the file, not the objects the context
        // holds in memory. Two rows are expected: the inserted Acme and the created one.
        SqliteDatabase raw;
        ASSERT_TRUE(raw.open(store->path(), SqliteDatabase::Mode::ReadOnly));
        EXPECT_EQ(raw.scalarInt(QStringLiteral("SELECT COUNT(*) FROM ZCUSTOMER WHERE ZNAME = 'Acme'")), 2);
    }

    // The search narrows by the stored name, also while pseudonyms show.
    model.setDemoMode(true);
    model.setSearchText(u("ZET"));
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0, 0).data().toString(), DemoModeService::companyName(model.customerAt(0)->id()));
    // Rows count within the filtered list, so row 0 is Zeta here. The title uses the stored name
    // although the row shows a pseudonym. Asking for a request deletes nothing; only perform()
    // does.
    const auto zeta = model.deleteRequest({0});
    ASSERT_TRUE(zeta);
    EXPECT_EQ(zeta->title, u("Zeta löschen?"));
    model.setSearchText(QString());
    model.setDemoMode(false);

    // Deleting keeps people and meetings; only the selected company clears the selection.
    Customer* acme = model.customerAt(0);
    auto anna = StoredParticipant::create(u("Anna Berg"), std::nullopt, std::nullopt, acme);
    ctx.insert(anna);
    auto meeting = Transcription::create(u("Kickoff"), QDateTime::currentDateTimeUtc(), u("de"));
    ctx.insert(meeting);
    meeting->setCustomer(acme);
    // Only the start is compared, because either Acme may be in row 0 and just one of them has a
    // key term to add to the line.
    EXPECT_TRUE(model.index(0, 0).data(CustomerDirectoryModel::CountsRole).toString().startsWith(
        u("1 Teilnehmer · 1 Transkript")));
    model.setSelectedCustomer(model.customerAt(1)->id());
    const QUuid kept = model.customerAt(1)->id();
    auto first = model.deleteRequest({0});
    ASSERT_TRUE(first);
    first->perform();
    // With no selection the comparison uses a null id, so a wrongly cleared selection fails the
    // check instead of dereferencing a null pointer.
    EXPECT_EQ(model.selectedCustomer() ? model.selectedCustomer()->id() : QUuid(), kept);
    EXPECT_EQ(anna->customer(), nullptr);
    EXPECT_FALSE(anna->isDeleted());
    EXPECT_TRUE(meeting->customers().isEmpty());
    EXPECT_EQ(model.totalCount(), 3);

    // The rows are now Acme, Zeta and beta. Rows 2 and 0 name beta and Acme, and row 7 does not
    // exist and is dropped, which leaves two companies in the title.
    auto many = model.deleteRequest({2, 0, 7});
    ASSERT_TRUE(many);
    EXPECT_EQ(many->title, u("2 Unternehmen löschen?"));
    // Selected after the request was made but before it is performed, so the selection to clear is
    // judged when the deletion runs.
    model.setSelectedCustomer(model.customerAt(0)->id());
    many->perform();
    EXPECT_EQ(model.selectedCustomer(), nullptr);
    EXPECT_EQ(shownNames(model), QStringList {u("Zeta")});
    // With no valid row left there is no request at all, so the caller has nothing to confirm.
    EXPECT_FALSE(model.deleteRequest({5}));
}

TEST(CustomerDirectoryTest, DetailListsOrderPeopleAndMeetings)
{
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    auto acme = Customer::create(u("Acme"));
    auto other = Customer::create(u("Other"));
    ctx.insert(acme);
    ctx.insert(other);
    for (const char* name : {"anna", "Zoe", "Ärger", "Zoe"})
        ctx.insert(StoredParticipant::create(u(name), std::nullopt, std::nullopt, acme.get()));
    auto guest = StoredParticipant::create(u("Gast"), std::nullopt, std::nullopt, other.get());
    ctx.insert(guest);
    // The guest's own company stays Other, so the people list goes by a participant's main company
    // and not by every link to Acme.
    guest->addToCustomer(acme.get()); // a further company only: not listed
    CompanyPeopleModel people(acme.get(), ctx, false);
    QAbstractItemModelTester peopleTester(&people, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QStringList names;
    for (int r = 0; r < people.rowCount(); ++r)
        names << people.index(r).data().toString();
    // Two of one name that nothing stored tells apart are numbered.
    ASSERT_EQ(names.size(), 4);
    // Compared as a set, because the order of the two numbered rows is left open. The rest follows
    // by code point: "Z", then "a", then "Ä" (U+00C4).
    EXPECT_EQ(QSet<QString>(names.cbegin(), names.cbegin() + 2), (QSet<QString> {u("Zoe · #1"), u("Zoe · #2")}));
    EXPECT_EQ(names.mid(2), (QStringList {u("anna"), u("Ärger")}));
    // Told apart by their roles, which the row shows beside the name, or by an e-mail.
    auto annaMail = StoredParticipant::create(u("anna"), u("anna@acme.example"), std::nullopt, acme.get());
    ctx.insert(annaMail);
    auto zoeRole = StoredParticipant::create(u("Zoe"), std::nullopt, u("Einkauf"), acme.get());
    ctx.insert(zoeRole);
    QStringList told;
    // The same model object is read again without a reload, so it has to pick up the inserted
    // people itself. Name and role are joined without a separator, which gives "Zoe· Einkauf"; a
    // number in that name would break the match.
    for (int r = 0; r < people.rowCount(); ++r)
        told << people.index(r).data().toString() + people.index(r).data(CompanyPeopleModel::RoleTextRole).toString();
    EXPECT_TRUE(told.contains(u("anna · anna@acme.example"))) << told.join(u("|")).toStdString();
    EXPECT_TRUE(told.contains(u("anna"))) << told.join(u("|")).toStdString();
    EXPECT_TRUE(told.contains(u("Zoe· Einkauf"))) << told.join(u("|")).toStdString();
    ctx.remove(annaMail.get());
    ctx.remove(zoeRole.get());

    const QDateTime day(QDate(2025, 5, 2), QTime(10, 0), Qt::UTC);
    QList<std::shared_ptr<Transcription>> meetings;
    // "Later" is one hour after the other two, which share a timestamp. This tests both
    // newest-first order and a stable result for equal dates.
    for (auto [title, offset] : {std::pair {"Same A", 0}, std::pair {"Later", 3600}, std::pair {"Same B", 0}}) {
        auto t = Transcription::create(u(title), day.addSecs(offset), u("de"));
        ctx.insert(t);
        t->setCustomer(acme.get());
        meetings << t;
    }
    CompanyTranscriptsModel transcripts(acme.get(), ctx, false);
    QAbstractItemModelTester transcriptsTester(&transcripts, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QStringList titles;
    for (int r = 0; r < transcripts.rowCount(); ++r)
        titles << transcripts.index(r).data().toString();
    EXPECT_EQ(titles, (QStringList {u("Later"), u("Same A"), u("Same B")}));
    // The meeting's date in the interface's language, on a system whose region writes it otherwise.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The meeting is at 11:00 UTC, which is 2 May in every zone from UTC-11 to UTC+12. The default
    // locale is American here, so the German text can only come from the language setting.
    EXPECT_EQ(transcripts.index(0).data(CompanyTranscriptsModel::DateRole).toString(), u("2. Mai 2025"));
    LocalizationService::shared().setLanguage(u("en"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(transcripts.index(0).data(CompanyTranscriptsModel::DateRole).toString(), u("May 2, 2025"));
    // The localization service is shared, so German is restored for whatever runs next in this
    // process.
    LocalizationService::shared().setLanguage(u("de"));

    // A meeting that loses the company leaves the list.
    meetings[1]->setCustomers(QList<Customer*> {});
    // The meeting taken away is "Later", the top row, so the two with equal dates remain.
    EXPECT_EQ(transcripts.rowCount(), 2);
}

TEST(CustomerDirectoryTest, KeyTermParsingTable)
{
    struct Case {
        const char* text;
        QStringList terms;
    };
    // Text is split at commas and line breaks, each piece is trimmed, and then a quote is stripped
    // from either end. So " A, B " in quotes splits first, and the blanks next to the quotes
    // survive as " A" and "B ". Pieces left empty give no term, and a semicolon does not split.
    const Case cases[] = {
        {"", {}},
        {"Alpha, \"Beta\"\nGamma", {u("Alpha"), u("Beta"), u("Gamma")}},
        {"Alpha, \"Beta\"\r\nGamma\r\n", {u("Alpha"), u("Beta"), u("Gamma")}},
        {"Eins; Zwei\nDrei", {u("Eins; Zwei"), u("Drei")}},
        {"\" A, B \"", {u(" A"), u("B ")}}, // a quoted comma still splits; blanks inside quotes stay
        {"  'Kunde'  \n\n\t\"x\"y\"", {u("Kunde"), u("x\"y")}},
        {"Term\u2028Zwei\u0085Drei", {u("Term"), u("Zwei"), u("Drei")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompanyEditorRules::parseCSV(u(c.text)), c.terms) << c.text;
}

TEST(CustomerDirectoryTest, KeyTermsTypedAndImported)
{
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    auto acme = Customer::create(u("Acme"));
    ctx.insert(acme);
    acme->addToVocabulary({u("Gamma")});

    // Typed: trimmed, never split, added once; the field empties unless blank.
    EXPECT_FALSE(CompanyEditorRules::addTerm(*acme, u(" \t ")));
    EXPECT_TRUE(CompanyEditorRules::addTerm(*acme, u("  a, b  ")));
    // True means the input was handled and the field may empty, not that a term was added: Gamma
    // is already there and the list stays as it was.
    EXPECT_TRUE(CompanyEditorRules::addTerm(*acme, u("Gamma")));
    EXPECT_TRUE(CompanyEditorRules::addTerm(*acme, u("gamma")));
    EXPECT_EQ(acme->customVocabulary(), (QStringList {u("Gamma"), u("a, b"), u("gamma")}));
    // Resets the list to one known term, so the counts of the import below can be worked out.
    acme->setCustomVocabulary({u("Gamma")});

    using namespace CompanyEditorRules;
    const ImportResult mixed = importFile(*acme, writeFile(u("terms.csv"), "Alpha, \"Beta\"\nGamma"));
    // Three terms are read. Alpha and Beta are new and Gamma is already held, which makes two
    // added and one skipped.
    EXPECT_EQ(mixed, ImportResult(ImportAdded {2, 1}));
    EXPECT_EQ(importTitle(mixed), u("Import erfolgreich"));
    EXPECT_EQ(importMessage(mixed), u("2 Begriffe hinzugefügt, 1 Duplikat übersprungen"));
    EXPECT_EQ(acme->customVocabulary(), (QStringList {u("Gamma"), u("Alpha"), u("Beta")}));

    // A term new to the company and named twice is added once; case tells
    // terms apart, as it does for typed ones.
    EXPECT_EQ(importFile(*acme, writeFile(u("twice.txt"), "Delta\nDelta\ndelta\nAlpha")), ImportResult(ImportAdded {2, 2}));
    // Of the four lines, the first Delta and delta are new, while the second Delta and Alpha are
    // duplicates, hence two and two.
    EXPECT_EQ(acme->customVocabulary().count(u("Delta")), 1);
    EXPECT_EQ(acme->customVocabulary().count(u("delta")), 1);

    // The bytes FC and 80 are not valid UTF-8 here, so the import has to fall back to
    // Windows-1252, where they are "ü" and "€".
    EXPECT_EQ(importFile(*acme, writeFile(u("cp1252.txt"), "M\xFCller\n\x80uro")), ImportResult(ImportAdded {2, 0}));
    EXPECT_TRUE(acme->customVocabulary().contains(u("Müller")));
    EXPECT_TRUE(acme->customVocabulary().contains(u("€uro")));
    // An empty file is a successful import of nothing, not a failure, and its message leaves out
    // the duplicates.
    EXPECT_EQ(importFile(*acme, writeFile(u("empty.txt"), "")), ImportResult(ImportAdded {0, 0}));
    EXPECT_EQ(importMessage(ImportAdded {0, 0}), u("0 Begriffe hinzugefügt"));

    const QStringList before = acme->customVocabulary();
    // 81 and 8D are neither valid UTF-8 on their own nor assigned in Windows-1252, so no decoding
    // fits. The readable "Neu" before them must not be added either, which the comparison with the
    // earlier list at the end confirms.
    for (const QByteArray& bytes : {QByteArray("Neu\n\x81"), QByteArray("Neu\x8D")}) {
        const ImportResult broken = importFile(*acme, writeFile(u("broken.csv"), bytes));
        ASSERT_TRUE(std::holds_alternative<ImportFailed>(broken));
        EXPECT_EQ(importTitle(broken), u("Import fehlgeschlagen"));
        EXPECT_TRUE(importMessage(broken).contains(u("broken.csv")));
    }

    // The file dialog takes any name typed into it: a FIFO is refused without
    // waiting for a writer, a (sparse) file of 4 GB without reading it.
    FifoTrap trap;
    const QString fifo = TestEnvironment::home() + u("/pipe.csv");
    ASSERT_TRUE(trap.make(fifo));
    const QString huge = writeFile(u("huge.csv"), {});
    // The long long literal is needed because 4 << 30 overflows a 32-bit int. The size is exactly
    // 2^32 bytes, which would look like zero if it were ever cut to 32 bits.
    ASSERT_TRUE(QFile(huge).resize(4LL << 30));
    // What cannot be read is not blamed on its encoding.
    const QString locked = writeFile(u("locked.csv"), "Alpha\n");
    ASSERT_TRUE(QFile::setPermissions(locked, {}));
    // Each refusal has its own message. The locked file is not in this table because its import
    // needs the scope further down.
    const struct {
        QString path;
        QString message;
    } refused[] = {
        {fifo, u("„pipe.csv“ ist keine gewöhnliche Datei und kann nicht importiert werden.")},
        {huge, u("„huge.csv“ ist zu groß für eine Liste von Schlüsselbegriffen (höchstens 1 MB).")},
        {TestEnvironment::home() + u("/missing.csv"), u("Die Datei „missing.csv“ wurde nicht gefunden.")},
    };
    for (const auto& c : refused) {
        const ImportResult result = importFile(*acme, c.path);
        ASSERT_TRUE(std::holds_alternative<ImportFailed>(result)) << c.path.toStdString();
        EXPECT_EQ(importMessage(result), c.message);
    }
    {
        // Root can read a file whatever its permission bits say, so the refusal only shows while
        // the import runs as an ordinary user.
        const Unprivileged asUser;
        EXPECT_EQ(importMessage(importFile(*acme, locked)), u("Die Datei „locked.csv“ kann nicht gelesen werden."));
    }
    EXPECT_FALSE(trap.fired()) << "the import waited for a writer on a FIFO";
    // Covers every failed import since the list was noted: none may leave a part of its terms
    // behind.
    EXPECT_EQ(acme->customVocabulary(), before);
}

TEST(CustomerDirectoryTest, SpellingRulesGoThroughTheGuard)
{
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    auto acme = Customer::create(u("Acme"));
    ctx.insert(acme);
    // Gives the company a person whose surname the guard must protect when "Berg" is entered as a
    // wrong spelling below.
    ctx.insert(StoredParticipant::create(u("Anna Berg"), std::nullopt, std::nullopt, acme.get()));

    using namespace CompanyEditorRules;
    EXPECT_EQ(wrongSpellings(u(" Kathrin ,, Katrin , ")), (QStringList {u("Kathrin"), u("Katrin")}));
    // This check only asks whether the raw text is empty, so a lone comma passes. addCorrection
    // splits the text and then finds nothing to attempt.
    EXPECT_TRUE(canAddCorrection(u(", "), u("x")));
    EXPECT_FALSE(canAddCorrection(QString(), u("x")));
    // Blank sides change nothing and keep the fields.
    EXPECT_FALSE(addCorrection(*acme, u(" , ,"), u("Anna")).attempted);
    EXPECT_FALSE(addCorrection(*acme, u("Ana"), u("  ")).attempted);

    // Case alone ("anna") is a spelling of its own; the same as written is none.
    const CorrectionOutcome partly = addCorrection(*acme, u("Ana, anna, Anna, Berg"), u("Anna"));
    // Two of the four spellings were accepted, which is enough to empty the fields, although the
    // other two are still reported.
    EXPECT_TRUE(emptiesFields(partly));
    EXPECT_EQ(refusalText(partly), u("Nicht übernommen:\n„Anna“ ist schon die richtige Schreibweise.\n"
                                     "„Berg“ gehört zum Namen einer Person dieser Firma."));
    ASSERT_EQ(acme->spellingCorrections().size(), 1);
    // The accepted spellings stay together in one rule, in the order typed, instead of becoming a
    // rule each.
    EXPECT_EQ(acme->spellingCorrections().front().from, (QStringList {u("Ana"), u("anna")}));
    EXPECT_EQ(acme->spellingCorrections().front().to, u("Anna"));
    const QString log = TestEnvironment::readLog();
    EXPECT_TRUE(log.contains(u("Schreibweisen-Regel abgelehnt (selbstMapping): 'Anna' -> 'Anna'")));
    EXPECT_TRUE(log.contains(u("Schreibweisen-Regel abgelehnt (fremdnameKollision): 'Berg' -> 'Anna'")));

    // The same rule twice stays one row; another order is another rule.
    addCorrection(*acme, u("Kathrin, Katrin"), u("Catrin"));
    // Both texts split into the same list, so this adds nothing. The reversed list is a rule of
    // its own, which gives three with the one for Anna.
    addCorrection(*acme, u("Kathrin,Katrin"), u("Catrin"));
    addCorrection(*acme, u("Katrin, Kathrin"), u("Catrin"));
    EXPECT_EQ(acme->spellingCorrections().size(), 3);
    // Every rule wrongly naming a key term or the company is refused.
    const CorrectionOutcome refused = addCorrection(*acme, u("ACME"), u("Akme"));
    // Nothing was stored, so the fields keep the text for correction. The company has no key terms
    // here, so "ACME" is caught by the company name, regardless of case.
    EXPECT_FALSE(emptiesFields(refused));
    EXPECT_EQ(refusalText(refused), u("Nicht übernommen:\n„ACME“ ist ein Schlüsselbegriff oder der Name dieser Firma."));
    EXPECT_EQ(acme->spellingCorrections().size(), 3);
    // A rule already held counts as stored: nothing left to keep.
    EXPECT_TRUE(emptiesFields(addCorrection(*acme, u("Kathrin, Katrin"), u("Catrin"))));
}
