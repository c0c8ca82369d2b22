#include "views/mainwindow/participants/AddParticipantSheet.h"
#include "app/AppState.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContext.h"
#include "services/store/DatabaseService.h"
#include "support/DirectoryStore.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/PartlyReadLibrary.h"
#include "support/StoreRestarts.h"
#include "support/TestEnvironment.h"
#include "support/FakeBackend.h"
#include "services/cloud/CloudAuthService.h"
#include "support/ui/ScreenShots.h"
#include "views/companies/AddCustomerSheet.h"
#include "views/companies/CompanyContextEditor.h"
#include "views/companies/CustomerDetailPanel.h"
#include "views/companies/CustomerListView.h"
#include "presentation/companies/CustomerDirectoryModel.h"
#include "views/companies/SpellingCorrectionsEditor.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselDeleteConfirmation.h"
#include "views/shared/BriselInlineTextEdit.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolButton.h"

#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }

using DirectoryStore::ctx;

// Two companies; Acme with two people, terms, a rule, a folder and two meetings.
Customer* seed()
{
    DirectoryStore::clear();
    auto acme = Customer::create(u("Acme GmbH"));
    ctx().insert(acme);
    ctx().insert(Customer::create(u("Beta AG")));
    auto anna = StoredParticipant::create(u("Anna Berg"), std::nullopt, u("Geschäftsführerin"), acme.get());
    ctx().insert(anna);
    ctx().insert(StoredParticipant::create(u("Tom Roth"), std::nullopt, std::nullopt, acme.get()));
    acme->addToVocabulary({u("Acme GmbH"), u("Roadmap"), u("KPI")});
    acme->addSpellingCorrection({u("Kathrin"), u("Katrin")}, u("Catrin"));
    acme->setDefaultExportFolder(QUrl::fromLocalFile(u("/home/anna/Vault/Kunden/Acme/Meetings")));
    acme->setAiContext(u("Acme baut Verpackungsmaschinen für Lebensmittel."));
    for (auto [title, day] : {std::pair {"Kick-off", 2}, std::pair {"Review", 20}}) {
        auto t = Transcription::create(u(title), QDateTime(QDate(2025, 5, day), QTime(10, 0), Qt::UTC), u("de"));
        t->setDuration(3725);
        ctx().insert(t);
        t->setCustomer(acme.get());
    }
    return acme.get();
}

QListView* listOf(QWidget& view) { return view.findChild<QListView*>(u("customerList")); }

void select(QWidget& view, int row)
{
    QListView* list = listOf(view);
    list->setCurrentIndex(list->model()->index(row, 0));
    QApplication::processEvents();
}

// The list shown at a window's size with its first company selected: that
// company's panel.
CustomerDetailPanel* showFirst(CustomerListView& view)
{
    view.resize(1100, 900);
    view.show();
    select(view, 0);
    return view.findChild<CustomerDetailPanel*>();
}

// A rule typed into the panel's editor and added.
void addRule(CustomerDetailPanel* panel, const char* wrong, const char* right)
{
    panel->findChild<QLineEdit*>(u("wrongSpellingsField"))->setText(u(wrong));
    panel->findChild<QLineEdit*>(u("rightSpellingField"))->setText(u(right));
    panel->findChild<BriselButton*>(u("addCorrectionButton"))->click();
    QApplication::processEvents();
}

// The company's rules editor on its own, a rule typed and added: the
// editor as it answers.
SpellingCorrectionsEditor* editorAdding(Customer* company, const char* wrong, const char* right)
{
    auto* editor = new SpellingCorrectionsEditor(company);
    editor->findChild<QLineEdit*>(u("wrongSpellingsField"))->setText(u(wrong));
    editor->findChild<QLineEdit*>(u("rightSpellingField"))->setText(u(right));
    editor->addCorrection();
    return editor;
}

// The seeded store's list with its first company, Acme, open in the panel.
struct AcmeOpen {
    Customer* acme = seed();
    AppState state {std::make_unique<IdleRecorder>()};
    CustomerListView view {state, ctx()};
    CustomerDetailPanel* panel = showFirst(view);

    void addRule(const char* wrong, const char* right) { ::addRule(panel, wrong, right); }
};
}

TEST(CustomerListViewTest, EmptyStoreSearchAndAddSheet)
{
    DirectoryStore::clear();
    AppState state(std::make_unique<IdleRecorder>());
    CustomerListView view(state, ctx());
    view.resize(1000, 700);
    view.show();
    auto* content = view.findChild<QStackedWidget*>();
    auto* search = view.findChild<QLineEdit*>(u("customerSearchField"));
    search->setText(u("egal"));
    EXPECT_EQ(content->currentWidget()->objectName(), u("customersEmptyState"));
    search->clear();

    view.findChild<BriselButton*>(u("emptyAddButton"))->click();
    auto* sheet = view.findChild<AddCustomerSheet*>();
    ASSERT_TRUE(sheet && sheet->isVisible());
    auto* save = sheet->findChild<BriselButton*>(u("saveCustomerButton"));
    auto* name = sheet->findChild<QLineEdit*>(u("customerNameField"));
    name->setText(u(" \t "));
    EXPECT_FALSE(save->isEnabled());
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible());
    name->setText(u("  Acme  "));
    EXPECT_TRUE(save->isEnabled());
    save->click();
    QApplication::processEvents();
    EXPECT_FALSE(view.findChild<AddCustomerSheet*>() && view.findChild<AddCustomerSheet*>()->isVisible());
    ASSERT_EQ(listOf(view)->model()->rowCount(), 1);
    EXPECT_EQ(listOf(view)->model()->index(0, 0).data().toString(), u("Acme"));
    EXPECT_EQ(content->currentWidget(), listOf(view));
    EXPECT_TRUE(view.findChild<QWidget*>(u("detailPlaceholder"))) << "a new company is not selected";

    search->setText(u("zz"));
    EXPECT_EQ(content->currentWidget()->objectName(), u("noMatches"));
}

TEST(CustomerListViewTest, DetailPanelEditsAndNavigates)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    AcmeOpen open;
    Customer* acme = open.acme;
    CustomerDetailPanel* panel = open.panel;
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->customer(), acme);
    const auto factText = [&](const char* name) {
        auto* box = panel->findChild<QWidget*>(u(name));
        return box ? box->findChild<KitLabel*>()->text() : QString();
    };
    EXPECT_EQ(factText("participantCountFact"), u("2 Teilnehmer"));
    EXPECT_EQ(factText("transcriptCountFact"), u("2 Transkripte"));
    EXPECT_EQ(factText("exportFolderFact"), u("Meetings"));

    // Renaming: blanks trimmed, a blank name refused.
    auto* name = panel->findChild<BriselInlineTextEdit*>(u("customerNameEdit"));
    name->beginEditing();
    name->editor()->setText(u("  Acme AG "));
    name->save();
    EXPECT_EQ(acme->name(), u("Acme AG"));
    // The old name leaves the key terms the transcription is sent, in its place.
    EXPECT_EQ(acme->customVocabulary(), QStringList({"Anna Berg", "Tom Roth", "Acme AG", "Roadmap", "KPI"}));
    QApplication::processEvents();
    name = panel->findChild<BriselInlineTextEdit*>(u("customerNameEdit"));
    name->beginEditing();
    name->editor()->setText(u("   "));
    name->save();
    EXPECT_TRUE(name->isEditing());
    EXPECT_EQ(acme->name(), u("Acme AG"));
    name->cancel();

    // Key terms and rules edited in place.
    panel->findChild<QLineEdit*>(u("newTermField"))->setText(u("  Lieferkette "));
    QTest::keyClick(panel->findChild<QLineEdit*>(u("newTermField")), Qt::Key_Return);
    EXPECT_TRUE(acme->customVocabulary().contains(u("Lieferkette")));
    EXPECT_TRUE(panel->findChild<QLineEdit*>(u("newTermField"))->text().isEmpty());
    EXPECT_EQ(panel->findChild<KitLabel*>(u("termCount"))->text(), u("6 Begriffe"));
    panel->findChild<QLineEdit*>(u("wrongSpellingsField"))->setText(u("Tohm"));
    panel->findChild<QLineEdit*>(u("rightSpellingField"))->setText(u("Tom"));
    panel->findChild<BriselButton*>(u("addCorrectionButton"))->click();
    EXPECT_EQ(acme->spellingCorrections().size(), 2);
    EXPECT_EQ(panel->findChild<KitLabel*>(u("ruleCount"))->text(), u("2 Regeln"));
    // A rule the guard refuses keeps what was typed and says why.
    QTest::keyClicks(panel->findChild<QLineEdit*>(u("newTermField")), u("Verdichter"));
    QTest::keyClick(panel->findChild<QLineEdit*>(u("newTermField")), Qt::Key_Return);
    auto* wrongField = panel->findChild<QLineEdit*>(u("wrongSpellingsField"));
    auto* rightField = panel->findChild<QLineEdit*>(u("rightSpellingField"));
    QTest::keyClicks(wrongField, u("Verdichter"));
    QTest::keyClicks(rightField, u("Kompressor"));
    panel->findChild<BriselButton*>(u("addCorrectionButton"))->click();
    EXPECT_EQ(acme->spellingCorrections().size(), 2);
    EXPECT_EQ(wrongField->text(), u("Verdichter"));
    EXPECT_EQ(rightField->text(), u("Kompressor"));
    auto* note = panel->findChild<KitLabel*>(u("correctionRefusalNote"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), u("Nicht übernommen:\n„Verdichter“ ist ein Schlüsselbegriff oder der Name dieser Firma."));
    QTest::keyClick(wrongField, Qt::Key_Backspace);
    EXPECT_FALSE(note->isVisible()) << "the note belongs to the rule as it was tried";
    wrongField->clear();
    rightField->clear();
    panel->findChild<SymbolButton*>(u("removeExportFolderButton"))->click();
    EXPECT_EQ(acme->defaultExportFolder(), std::nullopt);
    EXPECT_EQ(panel->findChild<KitLabel*>(u("exportFolderPath"))->text(), u("Kein Ordner ausgewählt"));

    // The "+" beside the people adds a person whose company is this one.
    panel->findChild<SymbolButton*>(u("addCompanyParticipantButton"))->click();
    auto* sheet = panel->findChild<AddParticipantSheet*>(u("addParticipantSheet"));
    ASSERT_TRUE(sheet);
    sheet->findChild<QLineEdit*>(u("firstNameField"))->setText(u("Nina"));
    sheet->findChild<QLineEdit*>(u("lastNameField"))->setText(u("Neu"));
    sheet->findChild<BriselButton*>(u("saveParticipantButton"))->click();
    QApplication::processEvents();
    EXPECT_EQ(acme->participants().size(), 3);
    EXPECT_EQ(panel->findChild<QListView*>(u("companyPeopleList"))->model()->rowCount(), 3);

    // A meeting row opens the newest meeting.
    auto* meetings = panel->findChild<QListView*>(u("companyTranscriptList"));
    ASSERT_EQ(meetings->model()->rowCount(), 2);
    const QRect first = meetings->visualRect(meetings->model()->index(0, 0));
    QTest::mouseClick(meetings->viewport(), Qt::LeftButton, {}, first.center());
    ASSERT_TRUE(open.state.navigateToTranscription());
    EXPECT_EQ(open.state.navigateToTranscription()->title(), u("Review"));
    QApplication::processEvents();
    EXPECT_TRUE(ScreenShots::clippedTexts(&open.view).isEmpty()) << ScreenShots::clippedTexts(&open.view).join(u("\n")).toStdString();

    // A search that hides the selected company keeps it in the detail column.
    auto* search = open.view.findChild<QLineEdit*>(u("customerSearchField"));
    search->setText(u("Beta"));
    QApplication::processEvents();
    EXPECT_EQ(open.view.findChild<CustomerDetailPanel*>()->customer(), acme);
    search->clear();
    QApplication::processEvents();
    EXPECT_EQ(listOf(open.view)->currentIndex().row(), 0);

    // Hiding the detail keeps the selection; showing it shows the company again.
    open.view.findChild<SymbolButton*>(u("detailButton"))->click();
    EXPECT_FALSE(open.view.findChild<QWidget*>(u("customerDetailColumn"))->isVisible());
    open.view.findChild<SymbolButton*>(u("detailButton"))->click();
    EXPECT_EQ(open.view.findChild<CustomerDetailPanel*>()->customer(), acme);
}

// Rules typed into the editor one after another: a spelling that differs only
// by ß or an umlaut is a real correction; a rule that undoes, contradicts or
// chains onto a stored one, or would match anything, is refused with its reason.
TEST(CustomerListViewTest, SpellingRulesAreJudgedAgainstTheSpellingsAndTheRulesThere)
{
    AcmeOpen open;
    Customer* acme = open.acme;
    CustomerDetailPanel* panel = open.panel;
    ASSERT_TRUE(panel);
    auto* wrongField = panel->findChild<QLineEdit*>(u("wrongSpellingsField"));
    auto* note = panel->findChild<KitLabel*>(u("correctionRefusalNote"));
    ASSERT_TRUE(wrongField && note);
    const struct {
        const char* wrong;
        const char* right;
        const char* refusal; // none: stored
    } cases[] = {
        {"Strasse", "Straße", nullptr},
        {"Mueller, Muller", "Müller", nullptr},
        {"Müller", "Mueller", "„Müller“ ist die richtige Schreibweise der Regel „Mueller, Muller → Müller“ und würde sie aufheben."},
        {"Muller", "Möller", "„Muller“ wird schon zu „Müller“ korrigiert."},
        {"Moeller", "Muller", "„Muller“ wird selbst zu „Müller“ korrigiert."},
        {".*", "X", "„.*“ enthält weder Buchstaben noch Ziffern und würde beliebigen Text treffen."},
        {"i", "ich", "„i“ ist nur ein Zeichen und würde zu viele Stellen treffen."},
        // Only the case differs: a spelling of its own.
        {"iphone", "iPhone", nullptr},
        {"Sap", "SAP", nullptr},
        {"kpi", "KPI", nullptr},
    };
    for (const auto& c : cases) {
        const qsizetype before = acme->spellingCorrections().size();
        open.addRule(c.wrong, c.right);
        if (!c.refusal) {
            EXPECT_EQ(acme->spellingCorrections().size(), before + 1) << c.wrong;
            EXPECT_EQ(acme->spellingCorrections().last().to, u(c.right)) << c.wrong;
            EXPECT_TRUE(wrongField->text().isEmpty()) << c.wrong;
            EXPECT_FALSE(note->isVisible()) << c.wrong << ": " << note->text().toStdString();
        } else {
            EXPECT_EQ(acme->spellingCorrections().size(), before) << c.wrong;
            EXPECT_TRUE(note->isVisible()) << c.wrong;
            EXPECT_EQ(note->text(), u("Nicht übernommen:\n") + u(c.refusal)) << c.wrong;
            EXPECT_EQ(wrongField->text(), u(c.wrong)) << "kept to be changed";
        }
    }
    EXPECT_EQ(acme->spellingCorrections().at(2).from, QStringList({u("Mueller"), u("Muller")}));

    // The longest reason, as wide as the editor is in the company's panel.
    ScreenShots::render(u("companies-rule-refused"), [&] {
        auto* editor = new SpellingCorrectionsEditor(acme);
        editor->findChild<QLineEdit*>(u("wrongSpellingsField"))->setText(u("Müller"));
        editor->findChild<QLineEdit*>(u("rightSpellingField"))->setText(u("Mueller"));
        editor->findChild<BriselButton*>(u("addCorrectionButton"))->click();
        return editor;
    }, QSize(520, 420));
}

// A rule that would change the company's own name or one of its people's is
// stored only once the user said yes; another rule typed meanwhile is asked
// about anew.
TEST(CustomerListViewTest, ARuleThatChangesANameAsksFirst)
{
    AcmeOpen open;
    Customer* acme = open.acme;
    CustomerDetailPanel* panel = open.panel;
    ASSERT_TRUE(panel);
    auto* wrongField = panel->findChild<QLineEdit*>(u("wrongSpellingsField"));
    auto* rightField = panel->findChild<QLineEdit*>(u("rightSpellingField"));
    auto* question = panel->findChild<QWidget*>(u("nameQuestion"));
    ASSERT_TRUE(wrongField && rightField && question);
    const struct {
        const char *wrong, *right, *name;
    } cases[] = {
        {"Acme", "Akme", "„Acme GmbH“"},
        // A person's name is a key term of the company: refused as before.
        {"Berg", "Burg", nullptr},
        {"Tom Roth", "Tom Rot", nullptr},
    };
    for (const auto& c : cases) {
        const qsizetype before = acme->spellingCorrections().size();
        open.addRule(c.wrong, c.right);
        EXPECT_EQ(acme->spellingCorrections().size(), before) << c.wrong;
        if (!c.name) {
            EXPECT_FALSE(question->isVisible()) << c.wrong;
            continue;
        }
        ASSERT_TRUE(question->isVisible()) << c.wrong << panel->findChild<KitLabel*>(u("correctionRefusalNote"))->text().toStdString();
        EXPECT_EQ(panel->findChild<KitLabel*>(u("nameQuestionText"))->text(),
            u("Diese Regel ändert auch den Namen ") + u(c.name) + u(". Trotzdem hinzufügen?"));
        panel->findChild<BriselButton*>(u("confirmNamesButton"))->click();
        QApplication::processEvents();
        ASSERT_EQ(acme->spellingCorrections().size(), before + 1) << c.wrong;
        EXPECT_EQ(acme->spellingCorrections().last().from, QStringList {u(c.wrong)});
        EXPECT_FALSE(question->isVisible());
        EXPECT_TRUE(wrongField->text().isEmpty());
    }
    // Asked, then typed over: the question goes with the rule it was about.
    open.addRule("GmbH", "AG");
    ASSERT_TRUE(question->isVisible());
    QTest::keyClicks(rightField, u("x"));
    EXPECT_FALSE(question->isVisible());

    // A rule not stored yet: the question stands alone under the rules.
    ScreenShots::render(u("companies-rule-asks"), [&] { return editorAdding(acme, "GmbH", "AG"); }, QSize(520, 420));
}

// A company's rule reaches its meetings, where another company's people take
// part: a rule that would rewrite their names asks first as well, and says
// whose they are.
TEST(CustomerListViewTest, ARuleThatChangesAnotherCompanysPersonAsksFirst)
{
    Customer* acme = seed();
    Customer* beta = nullptr;
    for (const auto& c : ctx().fetch<Customer>())
        if (c->name() == u("Beta AG"))
            beta = c.get();
    ASSERT_TRUE(beta);
    // Of no company: no company is named.
    ctx().insert(StoredParticipant::create(u("Jan Berg"), std::nullopt, std::nullopt, nullptr));
    // Typed carelessly, she is asked about as well.
    ctx().insert(StoredParticipant::create(u("lena  roth"), std::nullopt, std::nullopt, nullptr));
    AppState state(std::make_unique<IdleRecorder>());
    CustomerListView view(state, ctx());
    view.resize(1100, 900);
    view.show();
    select(view, 1);
    auto* panel = view.findChild<CustomerDetailPanel*>();
    ASSERT_TRUE(panel);
    auto* question = panel->findChild<QWidget*>(u("nameQuestion"));
    ASSERT_TRUE(question);
    const struct {
        const char *wrong, *right, *question;
    } cases[] = {
        {"Anna", "Anne", "Diese Regel ändert auch den Namen „Anna Berg“ (Acme GmbH). Trotzdem hinzufügen?"},
        {"Berg", "Burg", "Diese Regel ändert auch die Namen „Anna Berg“ (Acme GmbH), „Jan Berg“. Trotzdem hinzufügen?"},
        {"Lena", "Lene", "Diese Regel ändert auch den Namen „lena  roth“. Trotzdem hinzufügen?"},
    };
    for (const auto& c : cases) {
        addRule(panel, c.wrong, c.right);
        EXPECT_TRUE(beta->spellingCorrections().isEmpty()) << c.wrong;
        ASSERT_TRUE(question->isVisible()) << c.wrong << panel->findChild<KitLabel*>(u("correctionRefusalNote"))->text().toStdString();
        EXPECT_EQ(panel->findChild<KitLabel*>(u("nameQuestionText"))->text(), u(c.question));
        panel->findChild<BriselButton*>(u("confirmNamesButton"))->click();
        QApplication::processEvents();
        ASSERT_EQ(beta->spellingCorrections().size(), 1) << c.wrong;
        EXPECT_EQ(beta->spellingCorrections().last().from, QStringList {u(c.wrong)});
        beta->setSpellingCorrections({});
    }
    EXPECT_EQ(acme->spellingCorrections().size(), 1) << "the other company keeps its rules";

    // The yes agrees to the names shown: a person added meanwhile is asked about first.
    addRule(panel, "Anna", "Anne");
    ctx().insert(StoredParticipant::create(u("Anna Roth"), std::nullopt, std::nullopt, nullptr));
    // Pressed twice before the first press is taken: the second one is no
    // yes to the question the first one puts.
    panel->findChild<BriselButton*>(u("confirmNamesButton"))->click();
    panel->findChild<BriselButton*>(u("confirmNamesButton"))->click();
    QApplication::processEvents();
    EXPECT_TRUE(beta->spellingCorrections().isEmpty());
    EXPECT_EQ(panel->findChild<KitLabel*>(u("nameQuestionText"))->text(),
        u("Diese Regel ändert auch die Namen „Anna Berg“ (Acme GmbH), „Anna Roth“. Trotzdem hinzufügen?"));
    panel->findChild<BriselButton*>(u("confirmNamesButton"))->click();
    QApplication::processEvents();
    EXPECT_EQ(beta->spellingCorrections().size(), 1);
    beta->setSpellingCorrections({});

    ScreenShots::render(u("companies-rule-asks-other-company"), [&] { return editorAdding(beta, "Berg", "Burg"); }, QSize(520, 420));
}

// A meeting of the company that knows a person by her name alone, or a
// person of no company typed in lower case into one of its meetings: a rule
// that would change that name asks first, naming her.
TEST(CustomerListViewTest, ARuleThatChangesANameOneOfItsMeetingsKnowsAloneAsksFirst)
{
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "attendee in lower case" : "expected by name");
        AcmeOpen open;
        ASSERT_TRUE(open.panel);
        Transcription* kickoff = open.acme->transcriptions().value(0);
        ASSERT_NE(kickoff, nullptr);
        const QString name = typed ? u("kai  lenz") : u("Kai Lenz");
        if (typed) {
            auto kai = StoredParticipant::create(name, std::nullopt, std::nullopt, nullptr);
            ctx().insert(kai);
            kickoff->setAttendees({kai.get()});
        } else {
            kickoff->setExpectedParticipants({name});
        }
        open.addRule("Kai", "Kay");
        EXPECT_EQ(open.acme->spellingCorrections().size(), 1) << "only the seeded rule";
        auto* question = open.panel->findChild<QWidget*>(u("nameQuestion"));
        ASSERT_TRUE(question && question->isVisible());
        EXPECT_EQ(open.panel->findChild<KitLabel*>(u("nameQuestionText"))->text(),
            u("Diese Regel ändert auch den Namen „%1“. Trotzdem hinzufügen?").arg(name));
        open.panel->findChild<BriselButton*>(u("confirmNamesButton"))->click();
        QApplication::processEvents();
        EXPECT_EQ(open.acme->spellingCorrections().size(), 2);
    }
}

// A rule that leaves every name as written is no question: a name's own
// casing, or a word of it spelt another way, is not the wrong spelling.
TEST(CustomerListViewTest, ARuleThatLeavesTheNamesAsWrittenIsStoredAtOnce)
{
    AcmeOpen open;
    ASSERT_TRUE(open.panel);
    auto* question = open.panel->findChild<QWidget*>(u("nameQuestion"));
    ASSERT_TRUE(question);
    for (const auto& [wrong, right] : {std::pair {"Gmbh", "GmbH"}, std::pair {"ROTH", "Roth"}}) {
        const qsizetype before = open.acme->spellingCorrections().size();
        open.addRule(wrong, right);
        EXPECT_FALSE(question->isVisible()) << wrong;
        EXPECT_EQ(open.acme->spellingCorrections().size(), before + 1) << wrong;
    }
}

TEST(CustomerListViewTest, DeletingTheSelectedCompanyWithUnsavedContext)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    seed();
    AppState state(std::make_unique<IdleRecorder>());
    CustomerListView view(state, ctx());
    showFirst(view);
    auto* field = view.findChild<QPlainTextEdit*>(u("editorField"));
    ASSERT_TRUE(field);
    field->setPlainText(u("Ungespeichert"));
    EXPECT_TRUE(view.findChild<BriselButton*>(u("saveContextButton"))->isEnabled());

    view.deleteCustomers({0});
    auto* confirmation = view.findChild<BriselDeleteConfirmation*>();
    ASSERT_TRUE(confirmation && confirmation->request());
    EXPECT_EQ(confirmation->request()->title, u("Acme GmbH löschen?"));
    confirmation->request()->perform();
    QApplication::processEvents();
    EXPECT_EQ(listOf(view)->model()->rowCount(), 1);
    EXPECT_TRUE(view.findChild<QWidget*>(u("detailPlaceholder")));
    EXPECT_FALSE(TestEnvironment::readLog().contains(u("Ignored change")));
    for (const auto& p : ctx().fetch<StoredParticipant>())
        EXPECT_EQ(p->customer(), nullptr);
    EXPECT_EQ(ctx().fetchCount<StoredParticipant>(), 2);
}

TEST(CustomerListViewTest, TheContextCardKeepsEveryButtonWholeInTheWindowsDefaultSize)
{
    FakeBackend fake;
    fake.exportAsBackendURL();
    fake.addAccount(u("anna@example.com"), u("geheim123"), u("user-7"));
    fake.setReply(u("/api/analyze"), FakeBackend::Reply::json({{"result", u("Acme baut Verpackungsmaschinen.")},
                                         {"review_items", QJsonArray()}, {"cost_cents", 2}, {"new_balance_cents", 98}}));
    seed();
    AppState state(std::make_unique<IdleRecorder>());
    ASSERT_TRUE(TestEnvironment::signIn());
    // The section's share of the main window at 1000×700, beside the sidebar.
    const QSize section(750, 700);
    const auto clipped = [](QWidget& w) { return ScreenShots::clippedTexts(&w).join(u("\n")).toStdString(); };
    {
        CustomerListView view(state, ctx());
        view.resize(section);
        view.show();
        select(view, 0);
        EXPECT_TRUE(ScreenShots::clippedTexts(&view).isEmpty()) << clipped(view);

        // A suggestion waits with its discard button beside the suggest button.
        view.findChild<BriselButton*>(u("suggestDraftButton"))->click();
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return view.findChild<BriselButton*>(u("discardDraftButton"))->isVisible(); }));
        QApplication::processEvents();
        EXPECT_TRUE(ScreenShots::clippedTexts(&view).isEmpty()) << clipped(view);

        // Saved: the indicator beside "Speichern".
        view.findChild<BriselButton*>(u("saveContextButton"))->click();
        QApplication::processEvents();
        ASSERT_TRUE(view.findChild<QWidget*>(u("savedIndicator"))->isVisible());
        EXPECT_TRUE(ScreenShots::clippedTexts(&view).isEmpty()) << clipped(view);
    }
    ScreenShots::render(u("companies-context-suggested"), [&] {
        auto* view = new CustomerListView(state, ctx());
        select(*view, 0);
        view->findChild<BriselButton*>(u("suggestDraftButton"))->click();
        TestEnvironment::waitUntil([&] { return !view->findChild<QWidget*>(u("suggestionHint"))->isHidden(); });
        view->findChild<BriselButton*>(u("saveContextButton"))->click();
        return static_cast<QWidget*>(view);
    }, section);
    CloudAuthService::shared().logout();
}

TEST(CustomerListViewTest, ScreensAreLookedAt)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    seed();
    AppState state(std::make_unique<IdleRecorder>());
    ScreenShots::render(u("companies-detail"), [&] {
        auto* view = new CustomerListView(state, ctx());
        select(*view, 0);
        return static_cast<QWidget*>(view);
    }, QSize(1100, 800));
    ScreenShots::render(u("companies-detail-full"), [&] {
        auto* panel = new CustomerDetailPanel(ctx().fetch<Customer>([](const Customer& c) { return c.name() == u("Acme GmbH"); }).front().get(),
            state, ctx());
        return static_cast<QWidget*>(panel);
    }, QSize(760, 1500));
    ScreenShots::render(u("companies-add-sheet"), [&] { return static_cast<QWidget*>(new AddCustomerSheet({})); });
    ScreenShots::render(u("companies-corrections-refused"), [&] {
        Customer* acme = ctx().fetch<Customer>([](const Customer& c) { return c.name() == u("Acme GmbH"); }).front().get();
        acme->addToVocabulary({u("Verdichter")});
        return static_cast<QWidget*>(editorAdding(acme, "Verdichter", "Kompressor"));
    }, QSize(560, 380));
    {
        // Two people of one name at the company, told apart by the one's e-mail.
        Customer* acme = ctx().fetch<Customer>([](const Customer& c) { return c.name() == u("Acme GmbH"); }).front().get();
        auto namesake = StoredParticipant::create(u("Anna Berg"), u("anna.berg@acme.example"), std::nullopt, acme);
        ctx().insert(namesake);
        ScreenShots::render(u("companies-detail-namesakes"),
            [&] { return static_cast<QWidget*>(new CustomerDetailPanel(acme, state, ctx())); }, QSize(760, 1500));
        ctx().remove(namesake.get());
    }
    state.setIsDemoMode(true);
    ScreenShots::render(u("companies-demo"), [&] {
        auto* view = new CustomerListView(state, ctx());
        select(*view, 0);
        return static_cast<QWidget*>(view);
    }, QSize(1100, 800));
    state.setIsDemoMode(false);
    DirectoryStore::clear();
    ScreenShots::render(u("companies-empty"), [&] { return static_cast<QWidget*>(new CustomerListView(state, ctx())); },
        QSize(900, 560));
}

// After a read of the meetings that failed part-way, a company does not
// count the meetings that were read as all of its own: its row and its
// detail say its transcripts were not read.
TEST(CustomerListViewTest, AfterAReadThatFailedPartWayACompanySaysItsTranscriptsWereNotRead)
{
    QString why;
    ASSERT_TRUE(PartlyReadLibrary::open(2000, u("Acme GmbH"), &why)) << why.toStdString();
    AppState state(std::make_unique<IdleRecorder>());
    CustomerListView view(state, ctx());
    CustomerDetailPanel* panel = showFirst(view);
    ASSERT_NE(panel, nullptr);
    const QString counts = listOf(view)->model()->index(0, 0).data(CustomerDirectoryModel::CountsRole).toString();
    EXPECT_EQ(counts, u("0 Teilnehmer · Transkripte nicht gelesen"));
    auto* fact = panel->findChild<QWidget*>(u("transcriptCountFact"));
    ASSERT_NE(fact, nullptr);
    EXPECT_EQ(fact->findChild<KitLabel*>()->text(), u("Transkripte nicht gelesen"));
    ScreenShots::render(u("companies-transcripts-not-read"), [&] {
        auto* shown = new CustomerListView(state, ctx());
        select(*shown, 0);
        return static_cast<QWidget*>(shown);
    }, QSize(1100, 800));
}

// Clicked while the meetings are still read beside the window, the
// companies' screen shows at once without reading them: each row's counts,
// the open company's facts and its list of transcripts say that they are
// being read, and all fill in when they are.
TEST(CustomerListViewTest, WhileTheMeetingsAreReadACompanySaysSoAndFillsInAfter)
{
    seed();
    ASSERT_TRUE(DatabaseService::shared().save());
    StoreRestarts::restartWithMeetingsWaiting();
    ModelContext& context = ctx();
    const int meetings = Transcription::entityDescription().index;
    // Asked for and held, as between two of its steps: nothing here may end it.
    context.readWaitingRowsAside();
    context.stopReadingAside();
    AppState state(std::make_unique<IdleRecorder>());
    CustomerListView view(state, context);
    CustomerDetailPanel* panel = showFirst(view);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(context.waitsToRead(meetings)) << "the companies' screen read the meetings at once";
    const auto counts = [&] { return listOf(view)->model()->index(0, 0).data(CustomerDirectoryModel::CountsRole).toString(); };
    const auto fact = [&] { return panel->findChild<QWidget*>(u("transcriptCountFact"))->findChild<KitLabel*>()->text(); };
    auto* none = panel->findChild<KitLabel*>(u("noTranscripts"));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(counts().toStdString(), "2 Teilnehmer · Transkripte werden gelesen … · 5 Begriffe");
    EXPECT_EQ(fact(), u("Transkripte werden gelesen …"));
    EXPECT_TRUE(none->isVisible());
    EXPECT_EQ(none->text(), u("Transkripte werden gelesen …"));
    const auto shots = ScreenShots::renderChecked(u("companies-transcripts-reading"), [&] {
        auto* shown = new CustomerListView(state, context);
        select(*shown, 0);
        return static_cast<QWidget*>(shown);
    }, QSize(1100, 800));
    EXPECT_TRUE(shots.clipped.isEmpty()) << shots.clipped.join(u("; ")).toStdString();
    EXPECT_TRUE(context.waitsToRead(meetings));

    context.readWaitingRowsAside();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !context.waitsToRead(meetings) && fact() == u("2 Transkripte"); }));
    EXPECT_EQ(counts().toStdString(), "2 Teilnehmer · 2 Transkripte · 5 Begriffe");
    EXPECT_FALSE(none->isVisible());
    EXPECT_EQ(panel->findChild<QListView*>(u("companyTranscriptList"))->model()->rowCount(), 2);
}
