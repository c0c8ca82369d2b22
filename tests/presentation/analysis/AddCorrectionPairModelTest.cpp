// The correction-pair sheet's state: the trimmed prefill, the company the pair
// goes to, when it can be added, and what adding stores.
#include "presentation/analysis/AddCorrectionPairModel.h"

#include "models/Customer.h"
#include "models/SpellingCorrection.h"
#include "models/StoreSchema.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContainer.h"
#include "support/TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }

// Two companies share one meeting and only Beta knows "DLB", so a test can tell a target chosen by
// vocabulary from one chosen by list order, where Acme comes first.
class AddCorrectionPairModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(TestEnvironment::home() + u("/s"));
        const QString path = TestEnvironment::home() + u("/s/pair.store");
        // Without the removal, companies and rules left in the file by an earlier test would be
        // loaded again.
        QFile::remove(path);
        store = ModelContainer::open(StoreSchema::shared(), path);
        ASSERT_TRUE(store);
        acme = Customer::create(u("Acme"));
        beta = Customer::create(u("Beta"));
        ctx().insert(acme);
        ctx().insert(beta);
        beta->addToVocabulary({u("DLB")});
        meeting = Transcription::create(u("Termin"), QDateTime::currentDateTimeUtc(), u("de"));
        ctx().insert(meeting);
        meeting->setCustomers({acme.get(), beta.get()});
        // Saving here leaves the context without pending changes, so a later hasChanges() speaks
        // only of what the sheet did.
        ASSERT_TRUE(ctx().save());
    }
    ModelContext& ctx() { return store->mainContext(); }

    // Declared before the models and therefore destroyed after them, as members go in reverse
    // order.
    std::unique_ptr<ModelContainer> store;
    std::shared_ptr<Customer> acme, beta;
    std::shared_ptr<Transcription> meeting;
};
}

TEST_F(AddCorrectionPairModelTest, InputIsCompleteOnlyWithBothSpellings)
{
    struct Case {
        const char* from;
        const char* to;
        bool ok;
    };
    const Case cases[] = {
        {"DLP", "DLB", true},
        {" \t", "DLB", false},
        {"DLP", "  ", false},
        {"", "", false},
        {" DLP ", "\tDLB", true},
        {"\n", "DLB", true}, // line breaks are no blanks here
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddCorrectionPairModel::canSubmit(u(c.from), u(c.to)), c.ok) << c.from << "|" << c.to;
}

TEST_F(AddCorrectionPairModelTest, TargetFollowsTheRightSpellingAndAddingStoresRuleAndTerm)
{
    // The prefill loses its line break as well as its blanks, while canSubmit() counts a lone "\n"
    // as text.
    AddCorrectionPairModel sheet(*meeting, ctx(), u("  DLP\n"));
    EXPECT_EQ(sheet.fromText(), u("DLP"));
    EXPECT_EQ(sheet.toText(), u(""));
    // Without a right spelling there is still a target; which of the two companies it is stays
    // open here.
    EXPECT_FALSE(sheet.zielFirmaName().isEmpty());

    // The company that already knows the right spelling learns it.
    sheet.setToText(u("DLB"));
    EXPECT_EQ(sheet.zielFirmaName(), u("Beta"));
    // A wrong spelling that equals the name of the other company must not pull the target away
    // from Beta.
    sheet.setFromText(u("Acme"));
    EXPECT_EQ(sheet.zielFirmaName(), u("Beta"));
    sheet.setFromText(u("DLP"));

    EXPECT_TRUE(sheet.addAndDismiss());
    ASSERT_EQ(beta->spellingCorrections().size(), 1);
    EXPECT_EQ(beta->spellingCorrections()[0].from, QStringList {u("DLP")});
    EXPECT_EQ(beta->spellingCorrections()[0].to, u("DLB"));
    EXPECT_TRUE(acme->spellingCorrections().isEmpty());
    // The sheet saves by itself; the caller has nothing left to write.
    EXPECT_FALSE(ctx().hasChanges());

    // Twice: still one rule and one key term.
    EXPECT_TRUE(sheet.addAndDismiss());
    EXPECT_EQ(beta->spellingCorrections().size(), 1);
    EXPECT_EQ(beta->customVocabulary().count(u("DLB")), 1);

    // Blank input: the sheet stays open.
    sheet.setToText(u("  "));
    EXPECT_FALSE(sheet.addAndDismiss());
}

TEST_F(AddCorrectionPairModelTest, RefusedRuleIsSaidAndStillTeachesTheTermAndNoCompanyStoresNothing)
{
    AddCorrectionPairModel refused(*meeting, ctx(), QString());
    // One letter would hit too many places; a rule of case alone ("dlb")
    // would be taken.
    refused.setFromText(u("B"));
    refused.setToText(u("DLB"));
    // Refused is said, and the sheet stays for another spelling.
    EXPECT_FALSE(refused.addAndDismiss());
    EXPECT_EQ(refused.refusal(), u("Nicht übernommen:\n„B“ ist nur ein Zeichen und würde zu viele Stellen treffen."));
    // The rule and the term are separate outcomes: "B" is turned down as a wrong spelling, yet
    // "DLB" still counts as a term of Beta.
    EXPECT_TRUE(beta->spellingCorrections().isEmpty());
    EXPECT_TRUE(beta->customVocabulary().contains(u("DLB")));
    EXPECT_TRUE(TestEnvironment::readLog().contains(u("Schreibweisen-Regel abgelehnt (")));
    // Editing a spelling clears the message, so an old refusal never stands beside new input.
    refused.setFromText(u("BB"));
    EXPECT_TRUE(refused.refusal().isEmpty());

    meeting->setCustomers({});
    AddCorrectionPairModel none(*meeting, ctx(), QString());
    none.setFromText(u("XYZ"));
    none.setToText(u("XYB"));
    EXPECT_TRUE(none.zielFirmaName().isEmpty());
    // True although nothing is stored: with no company to teach, the sheet closes as after a
    // success. Only blank input and a refused rule keep it open in these tests.
    EXPECT_TRUE(none.addAndDismiss());
    EXPECT_FALSE(acme->customVocabulary().contains(u("XYB")));
    EXPECT_FALSE(beta->customVocabulary().contains(u("XYB")));
}
