#include "app/AppState.h"
#include "core/SettingsKeys.h"
#include "models/Customer.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/ModelContext.h"
#include "presentation/ParticipantDirectoryModel.h"
#include "presentation/ParticipantDirectoryRules.h"
#include "presentation/ParticipantProfileEditorModel.h"
#include "presentation/profilereview/ReviewSheetModel.h"
#include "services/store/DatabaseService.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/ui/ScreenShots.h"
#include "support/ui/ShowActive.h"
#include "views/mainwindow/participants/AddParticipantSheet.h"
#include "views/mainwindow/participants/ParticipantCompanyPopover.h"
#include "views/mainwindow/participants/ParticipantDetailPanel.h"
#include "views/mainwindow/participants/ParticipantListView.h"
#include "views/mainwindow/participants/ParticipantProfileTab.h"
#include "views/mainwindow/participants/TranscriptionMiniRow.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselDeleteConfirmation.h"
#include "views/shared/BriselInlineTextEdit.h"
#include "views/shared/CreateRowButton.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SelectedChip.h"
#include "views/shared/SpeakerCountControl.h"
#include "views/shared/SymbolButton.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }

ModelContext& ctx() { return DatabaseService::shared().modelContext(); }

StoredParticipant* person(const char* name, Customer* company = nullptr, int usage = 0)
{
    auto p = StoredParticipant::create(u(name), std::nullopt, std::nullopt, company);
    p->setUsageCount(usage);
    ctx().insert(p);
    return p.get();
}

void clearStore()
{
    for (const auto& p : ctx().fetch<StoredParticipant>())
        ctx().remove(p.get());
    for (const auto& c : ctx().fetch<Customer>())
        ctx().remove(c.get());
    for (const auto& t : ctx().fetch<Transcription>())
        ctx().remove(t.get());
}

// A small directory: two companies, a person with two meetings.
StoredParticipant* seed()
{
    clearStore();
    auto acme = Customer::create(u("Acme GmbH"));
    ctx().insert(acme);
    auto beta = Customer::create(u("Beta AG"));
    ctx().insert(beta);
    auto* anna = person("Anna Berg", acme.get(), 12);
    anna->setRole(u("Geschäftsführerin"));
    anna->setEmail(u("anna@acme.de"));
    anna->addToCustomer(beta.get());
    anna->addToVocabulary({u("Budget"), u("Roadmap")});
    person("Tom Roth", beta.get(), 3);
    person("Müller");
    for (auto [title, day] : {std::pair {"Kick-off", 2}, std::pair {"Review", 20}}) {
        auto t = Transcription::create(u(title), QDateTime(QDate(2025, 5, day), QTime(10, 0), Qt::UTC), u("de"));
        t->setDuration(3725);
        ctx().insert(t);
        auto m = SpeakerMapping::create(u("A"), 0, anna);
        ctx().insert(m);
        m->setTranscription(t.get());
    }
    return anna;
}

// The open company window of the panel, by name; null once it closed.
ParticipantCompanyPopover* popover(QWidget* panel, const char* name)
{
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Widgets a layout gained are shown on a posted event of their own.
    QApplication::processEvents();
    auto* p = panel->findChild<ParticipantCompanyPopover*>(u(name));
    return p && p->isVisible() ? p : nullptr;
}

QStringList chipTexts(QWidget* root)
{
    QStringList out;
    for (auto* chip : root->findChildren<SelectedChip*>())
        if (chip->isVisibleTo(root))
            out << chip->text();
    return out;
}

QStringList resultRows(ParticipantCompanyPopover* p)
{
    auto* list = p->findChild<QListView*>(u("companyResultList"));
    QStringList out;
    if (!list->isVisibleTo(p))
        return out;
    for (int i = 0; i < list->model()->rowCount(); ++i)
        out << list->model()->index(i, 0).data().toString();
    return out;
}

void clickResult(ParticipantCompanyPopover* p, const QString& name)
{
    auto* list = p->findChild<QListView*>(u("companyResultList"));
    for (int i = 0; i < list->model()->rowCount(); ++i) {
        const QModelIndex index = list->model()->index(i, 0);
        if (index.data().toString() == name)
            return QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    }
    ADD_FAILURE() << "no result " << name.toStdString();
}

QList<QWidget*> visibleRows(QWidget* root)
{
    QList<QWidget*> out;
    for (auto* w : root->findChildren<TranscriptionMiniRow*>())
        if (w->isVisibleTo(root))
            out << w;
    return out;
}
}

TEST(ParticipantListViewTest, SearchGroupSelectAndOpenATranscript)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    StoredParticipant* anna = seed();
    UserDefaults::standard().setString(SettingsKeys::participantDetailTab, u("Transkripte"));
    AppState state(std::make_unique<IdleRecorder>());
    ParticipantListView view(state, ctx());
    view.resize(1000, 640);
    view.show();
    QApplication::processEvents();

    auto* list = view.findChild<QListView*>(u("participantList"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->model()->rowCount(), 3);
    view.findChild<QLineEdit*>(u("participantSearchField"))->setText(u("MÜLLER"));
    EXPECT_EQ(list->model()->rowCount(), 1);
    view.findChild<QLineEdit*>(u("participantSearchField"))->setText(u("Muller"));
    EXPECT_EQ(list->model()->rowCount(), 0);
    EXPECT_TRUE(list->isVisible()); // an empty result is an empty list, no message
    view.findChild<QLineEdit*>(u("participantSearchField"))->clear();

    view.findChild<SymbolButton*>(u("groupButton"))->click();
    EXPECT_EQ(list->model()->index(0, 0).data(ParticipantDirectoryModel::TitleRole).toString(), u("Acme GmbH"));
    view.findChild<SymbolButton*>(u("groupButton"))->click();

    EXPECT_TRUE(view.findChild<QWidget*>(u("detailPlaceholder")));
    list->setCurrentIndex(list->model()->index(0, 0));
    QApplication::processEvents();
    auto* panel = view.findChild<ParticipantDetailPanel*>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->participant(), anna);
    // The remembered tab: transcripts, newest first, and a row opens its meeting.
    auto* count = panel->findChild<QWidget*>(u("transcriptCountHeader"));
    ASSERT_TRUE(count);
    const QList<QWidget*> rows = visibleRows(panel);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_LT(rows[0]->y(), rows[1]->y());
    QTest::mouseClick(rows[0], Qt::LeftButton);
    ASSERT_TRUE(state.navigateToTranscription());
    EXPECT_EQ(state.navigateToTranscription()->title(), u("Review"));
    EXPECT_TRUE(ScreenShots::clippedTexts(&view).isEmpty()) << ScreenShots::clippedTexts(&view).join(u("\n")).toStdString();

    // Hiding the detail leaves the list; showing it again keeps the person.
    view.findChild<SymbolButton*>(u("detailButton"))->click();
    EXPECT_FALSE(view.findChild<QWidget*>(u("participantDetailColumn"))->isVisible());
    view.findChild<SymbolButton*>(u("detailButton"))->click();
    QApplication::processEvents();
    EXPECT_EQ(view.findChild<ParticipantDetailPanel*>()->participant(), anna);

    // The panel's delete asks first and clears the selection.
    panel = view.findChild<ParticipantDetailPanel*>();
    panel->findChild<SymbolButton*>(u("deleteParticipantButton"))->click();
    auto* confirmation = view.findChild<BriselDeleteConfirmation*>();
    ASSERT_TRUE(confirmation && confirmation->request());
    EXPECT_EQ(confirmation->request()->title, u("Anna Berg löschen?"));
    confirmation->request()->perform();
    QApplication::processEvents();
    EXPECT_EQ(list->model()->rowCount(), 2);
    EXPECT_TRUE(view.findChild<QWidget*>(u("detailPlaceholder")));
    UserDefaults::standard().remove(SettingsKeys::participantDetailTab);
}

// "Hauptfirma" in the header opens the company picker: picking a company
// makes it the main company and closes the window, removing its chip clears
// it and keeps the window, a typed new name creates the company.
TEST(ParticipantListViewTest, MainCompanyIsChosenWithThePicker)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    StoredParticipant* anna = seed();
    AppState state(std::make_unique<IdleRecorder>());
    ParticipantDetailPanel panel(anna, state, ctx(), {});
    panel.resize(720, 560);
    panel.show();
    QApplication::processEvents();

    QTest::mouseClick(panel.findChild<QWidget*>(u("mainCompanyButton")), Qt::LeftButton);
    ParticipantCompanyPopover* main = popover(&panel, "mainCompanyPopover");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->findChild<KitLabel*>(u("companyPopoverTitle"))->text(), u("Hauptfirma"));
    EXPECT_EQ(chipTexts(main), QStringList {u("Acme GmbH")});
    EXPECT_TRUE(main->findChild<QWidget*>(u("noMainCompanyButton"))->isVisible());
    // Resting: the frequent row offers the companies not chosen.
    EXPECT_TRUE(main->findChild<QWidget*>(u("frequentCompanies"))->isVisible());
    EXPECT_FALSE(main->findChild<QWidget*>(u("noCompanyToChooseHint"))->isVisible());
    EXPECT_TRUE(ScreenShots::clippedTexts(main).isEmpty()) << ScreenShots::clippedTexts(main).join(u("\n")).toStdString();

    // Searching lists matches only; Return takes the one match.
    auto* field = main->findChild<QLineEdit*>(u("companySearchField"));
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClicks(field, u("a"));
    EXPECT_EQ(resultRows(main), QStringList {u("Beta AG")});
    // In the light appearance the rows are written in dark ink, not pale.
    const QImage rows = main->findChild<QListView*>(u("companyResultList"))->viewport()->grab().toImage();
    int darkest = 255;
    for (int y = 0; y < rows.height(); ++y)
        for (int x = 0; x < rows.width(); ++x)
            if (const QColor c = rows.pixelColor(x, y); c.alpha() > 160)
                darkest = std::min(darkest, c.lightness());
    EXPECT_LT(darkest, 100);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(anna->customer()->name(), u("Beta AG"));
    EXPECT_FALSE(popover(&panel, "mainCompanyPopover")) << "a picked company closes the window";

    // The chip of the main company removed: none, and the window stays.
    QTest::mouseClick(panel.findChild<QWidget*>(u("mainCompanyButton")), Qt::LeftButton);
    main = popover(&panel, "mainCompanyPopover");
    ASSERT_TRUE(main);
    auto* chip = main->findChild<SelectedChip*>();
    ASSERT_TRUE(chip);
    QTest::mouseClick(chip->removeButton(), Qt::LeftButton);
    EXPECT_EQ(anna->customer(), nullptr);
    ASSERT_TRUE(popover(&panel, "mainCompanyPopover"));
    EXPECT_FALSE(main->findChild<QWidget*>(u("noMainCompanyButton"))->isVisible());

    // A typed new name: the create row makes the company the main company.
    field = main->findChild<QLineEdit*>(u("companySearchField"));
    QTest::keyClicks(field, u("  Gamma KG "));
    auto* create = main->findChild<CreateRowButton*>(u("companyCreateRow"));
    ASSERT_TRUE(create->isVisible());
    EXPECT_EQ(create->name(), u("Gamma KG"));
    QTest::mouseClick(create, Qt::LeftButton);
    ASSERT_TRUE(anna->customer());
    EXPECT_EQ(anna->customer()->name(), u("Gamma KG"));
    EXPECT_EQ(ctx().fetchCount<Customer>(), 3);
    EXPECT_FALSE(popover(&panel, "mainCompanyPopover"));
    EXPECT_EQ(panel.findChild<QWidget*>(u("mainCompanyButton"))->findChild<KitLabel*>()->text(), u("Gamma KG"));

    // "Kein Hauptkunde" clears it and closes.
    QTest::mouseClick(panel.findChild<QWidget*>(u("mainCompanyButton")), Qt::LeftButton);
    main = popover(&panel, "mainCompanyPopover");
    ASSERT_TRUE(main);
    QTest::mouseClick(main->findChild<QWidget*>(u("noMainCompanyButton")), Qt::LeftButton);
    EXPECT_EQ(anna->customer(), nullptr);
    EXPECT_FALSE(popover(&panel, "mainCompanyPopover"));
}

// The further companies: the picker offers every company but the main one,
// stays open while companies are linked and unlinked, and with nothing to
// offer says that a typed name creates one.
TEST(ParticipantListViewTest, FurtherCompaniesAreLinkedWithThePicker)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    clearStore();
    auto solo = Customer::create(u("Solo AG"));
    ctx().insert(solo);
    StoredParticipant* tom = person("Tom Roth", solo.get());
    AppState state(std::make_unique<IdleRecorder>());
    ParticipantDetailPanel panel(tom, state, ctx(), {});
    panel.resize(720, 560);
    panel.show();
    QApplication::processEvents();

    QTest::mouseClick(panel.findChild<QWidget*>(u("addFurtherCompanyButton")), Qt::LeftButton);
    ParticipantCompanyPopover* further = popover(&panel, "furtherCompaniesPopover");
    ASSERT_TRUE(further);
    EXPECT_EQ(further->findChild<KitLabel*>(u("companyPopoverTitle"))->text(), u("Weitere Firmen"));
    EXPECT_TRUE(further->findChild<QWidget*>(u("noCompanyToChooseHint"))->isVisible());
    EXPECT_FALSE(further->findChild<QWidget*>(u("noMainCompanyButton")));
    auto* field = further->findChild<QLineEdit*>(u("companySearchField"));
    ASSERT_TRUE(field->isVisible());
    // The main company's own name creates nothing and links nothing.
    QTest::keyClicks(field, u("solo ag"));
    QTest::mouseClick(further->findChild<QWidget*>(u("companyCreateRow")), Qt::LeftButton);
    EXPECT_TRUE(tom->additionalCustomerIDs().isEmpty());
    EXPECT_EQ(ctx().fetchCount<Customer>(), 1);
    ASSERT_TRUE(popover(&panel, "furtherCompaniesPopover"));
    // Escape clears the search and keeps the window.
    QTest::keyClicks(field, u("xy"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(field->text().isEmpty());
    ASSERT_TRUE(popover(&panel, "furtherCompaniesPopover"));

    QTest::keyClicks(field, u("Neu AG"));
    QTest::mouseClick(further->findChild<QWidget*>(u("companyCreateRow")), Qt::LeftButton);
    EXPECT_EQ(tom->additionalCustomerIDs().size(), 1);
    ASSERT_TRUE(popover(&panel, "furtherCompaniesPopover")) << "the window stays for the next company";
    EXPECT_EQ(chipTexts(further), QStringList {u("Neu AG")});
    EXPECT_FALSE(further->findChild<QWidget*>(u("noCompanyToChooseHint"))->isVisible());
    EXPECT_EQ(panel.findChildren<QWidget*>(u("furtherCompanyChip")).size(), 1);

    // A company that appeared meanwhile is offered; picking it links it too.
    auto other = Customer::create(u("Beta AG"));
    ctx().insert(other);
    QApplication::processEvents();
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClicks(field, u("Beta"));
    clickResult(further, u("Beta AG"));
    EXPECT_EQ(tom->additionalCustomerIDs().size(), 2);
    ASSERT_TRUE(popover(&panel, "furtherCompaniesPopover"));
    EXPECT_EQ(chipTexts(further), (QStringList {u("Beta AG"), u("Neu AG")}));

    // A chip's mark unlinks it.
    for (auto* chip : further->findChildren<SelectedChip*>())
        if (chip->isVisible() && chip->text() == u("Neu AG"))
            QTest::mouseClick(chip->removeButton(), Qt::LeftButton);
    EXPECT_EQ(tom->additionalCustomerIDs(), QList<QUuid> {other->id()});
    EXPECT_EQ(tom->customer(), solo.get());
    further->close();
}

TEST(ParticipantListViewTest, RoleAndEmailEditsOpenWithTheKeyboardInThem)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    StoredParticipant* anna = seed();
    AppState state(std::make_unique<IdleRecorder>());
    ParticipantListView view(state, ctx());
    ASSERT_TRUE(UiTest::showActive(view, {1000, 640}));
    auto* list = view.findChild<QListView*>(u("participantList"));
    list->setCurrentIndex(list->model()->index(0, 0));
    QApplication::processEvents();
    auto* panel = view.findChild<ParticipantDetailPanel*>();
    ASSERT_TRUE(panel);

    const struct {
        const char* edit;
        const char* typed;
        std::function<QString()> stored;
    } cases[] = {
        {"roleEdit", "Prokuristin", [&] { return anna->role().value_or(QString()); }},
        {"emailEdit", "anna.berg@acme.de", [&] { return anna->email().value_or(QString()); }},
    };
    for (const auto& c : cases) {
        auto* edit = panel->findChild<BriselInlineTextEdit*>(u(c.edit));
        ASSERT_TRUE(edit) << c.edit;
        list->setFocus();
        QTest::mouseClick(edit->displayLabel(), Qt::LeftButton);
        ASSERT_TRUE(edit->isEditing()) << c.edit;
        EXPECT_TRUE(edit->editor()->hasFocus()) << c.edit;
        // Typed straight away, without a click into the field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), u(c.typed));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_FALSE(edit->isEditing());
        EXPECT_EQ(c.stored(), u(c.typed));
    }
}

TEST(ParticipantListViewTest, ProfileTabShowsTheTemplateAndSavesIt)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    clearStore();
    auto* anna = person("Anna Berg");
    int saves = 0;
    ParticipantProfileTab tab(anna, [&] { ++saves; return true; });
    tab.resize(500, 480);
    tab.show();
    auto* editor = tab.findChild<QPlainTextEdit*>(u("profileEditor"));
    auto* save = tab.findChild<BriselButton*>(u("saveProfileButton"));
    EXPECT_EQ(editor->toPlainText(), ParticipantDirectoryRules::profileTemplate());
    EXPECT_TRUE(tab.findChild<QWidget*>(u("profileHintBanner"))->isVisible());
    EXPECT_FALSE(tab.findChild<QWidget*>(u("profileStamp"))->isVisible());
    EXPECT_TRUE(save->isEnabled());
    save->click();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(anna->profileMarkdown(), ParticipantDirectoryRules::profileTemplate());
    EXPECT_TRUE(tab.findChild<QWidget*>(u("savedIndicator"))->isVisible());
    EXPECT_TRUE(tab.findChild<QWidget*>(u("profileStamp"))->isVisible());
    EXPECT_FALSE(tab.findChild<QWidget*>(u("profileHintBanner"))->isVisible());
    EXPECT_FALSE(save->isEnabled());
    editor->appendPlainText(u("- mag Segeln"));
    EXPECT_TRUE(save->isEnabled());
}

// Typing in the profile and looking at the key terms keeps the draft: it
// stays until it is saved.
TEST(ParticipantListViewTest, ProfileDraftOutlivesATabSwitch)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    StoredParticipant* anna = seed();
    anna->setProfileMarkdown(u("# Anna"));
    UserDefaults::standard().setString(SettingsKeys::participantDetailTab, u("Profil"));
    AppState state(std::make_unique<IdleRecorder>());
    ParticipantDetailPanel panel(anna, state, ctx(), {});
    panel.resize(720, 560);
    panel.show();
    QApplication::processEvents();

    auto* editor = panel.findChild<QPlainTextEdit*>(u("profileEditor"));
    editor->moveCursor(QTextCursor::End);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, u("- mag Segeln"));
    QTest::mouseClick(panel.findChild<QPushButton*>(u("detailTab-Schlüsselbegriffe")), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(panel.findChild<QWidget*>(u("participantKeytermsTab")));
    QTest::mouseClick(panel.findChild<QPushButton*>(u("detailTab-Profil")), Qt::LeftButton);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();

    editor = panel.findChild<QPlainTextEdit*>(u("profileEditor"));
    ASSERT_TRUE(editor && editor->isVisible());
    EXPECT_EQ(editor->toPlainText(), u("# Anna\n- mag Segeln"));
    EXPECT_EQ(anna->profileMarkdown(), u("# Anna")) << "nothing is stored before saving";
    auto* save = panel.findChild<BriselButton*>(u("saveProfileButton"));
    EXPECT_TRUE(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(anna->profileMarkdown(), u("# Anna\n- mag Segeln"));
    UserDefaults::standard().remove(SettingsKeys::participantDetailTab);
}

// The review sheet writes accepted suggestions into the stored profile while
// the panel keeps the Profile tab's draft: a draft nobody edited shows the new
// text, an edited one stays and asks before it overwrites the accepted lines.
TEST(ParticipantListViewTest, ProfileDraftFollowsTheStoredProfileUnlessEdited)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    StoredParticipant* anna = seed();
    anna->setProfileMarkdown(u("# Anna\n\n## Notizen"));
    std::shared_ptr<StoredParticipant> shared;
    for (const auto& p : ctx().fetch<StoredParticipant>())
        if (p.get() == anna)
            shared = p;
    UserDefaults::standard().setString(SettingsKeys::participantDetailTab, u("Profil"));
    AppState state(std::make_unique<IdleRecorder>());
    ParticipantDetailPanel panel(anna, state, ctx(), {});
    panel.resize(720, 560);
    panel.show();
    QApplication::processEvents();

    const auto showTab = [&](const char* title) {
        QTest::mouseClick(panel.findChild<QPushButton*>(u("detailTab-") + u(title)), Qt::LeftButton);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    };
    const auto acceptInReview = [&](const char* content) {
        auto context = std::make_shared<ReviewSheetContext>();
        context->diffsByParticipant = {{shared, {{u("add"), u(content), u("Notizen")}}}};
        state.setReviewSheetContext(context);
        ReviewSheetModel sheet(context, ctx(), state);
        sheet.load();
        sheet.accept(1);
        sheet.close();
    };
    const auto editor = [&] { return panel.findChild<QPlainTextEdit*>(u("profileEditor")); };
    const auto save = [&] { return panel.findChild<BriselButton*>(u("saveProfileButton")); };
    const auto answer = [&](const char* button) {
        auto* box = panel.findChild<QMessageBox*>(u("profileOverwriteDialog"));
        ASSERT_TRUE(box && box->isVisible()) << button;
        for (QAbstractButton* b : box->buttons())
            if (b->text() == u(button))
                QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    // Unedited, merged while another tab is shown, then while it is shown.
    showTab("Schlüsselbegriffe");
    acceptInReview("mag Segeln");
    showTab("Profil");
    EXPECT_EQ(editor()->toPlainText(), u("# Anna\n\n## Notizen\n- mag Segeln"));
    EXPECT_FALSE(save()->isEnabled());
    acceptInReview("spielt Tennis");
    EXPECT_EQ(editor()->toPlainText(), u("# Anna\n\n## Notizen\n- spielt Tennis\n- mag Segeln"));
    EXPECT_FALSE(save()->isEnabled());

    // Edited, and merged into meanwhile: the edit stays, saving asks first.
    editor()->moveCursor(QTextCursor::End);
    QTest::keyClick(editor(), Qt::Key_Return);
    QTest::keyClicks(editor(), u("- eigene Notiz"));
    const QString edited = editor()->toPlainText();
    showTab("Schlüsselbegriffe");
    acceptInReview("fährt Rad");
    const QString merged = anna->profileMarkdown();
    showTab("Profil");
    EXPECT_EQ(editor()->toPlainText(), edited);
    QTest::mouseClick(save(), Qt::LeftButton);
    answer("Abbrechen");
    EXPECT_EQ(anna->profileMarkdown(), merged);
    EXPECT_EQ(editor()->toPlainText(), edited);
    QTest::mouseClick(save(), Qt::LeftButton);
    answer("Überschreiben");
    EXPECT_EQ(anna->profileMarkdown(), edited);
    EXPECT_FALSE(save()->isEnabled());

    // Discarding the edit shows what was stored meanwhile.
    QTest::keyClicks(editor(), u(" (alt)"));
    acceptInReview("liest gern");
    const QString latest = anna->profileMarkdown();
    QTest::mouseClick(save(), Qt::LeftButton);
    answer("Verwerfen");
    EXPECT_EQ(editor()->toPlainText(), latest);
    EXPECT_EQ(anna->profileMarkdown(), latest);
    EXPECT_FALSE(save()->isEnabled());
    UserDefaults::standard().remove(SettingsKeys::participantDetailTab);
}

TEST(ParticipantListViewTest, AddSheetCreatesAPersonAndDropsAnUnusedNewCompany)
{
    clearStore();
    {
        AddParticipantSheet sheet(ctx(), false, nullptr);
        sheet.show();
        auto* save = sheet.findChild<BriselButton*>(u("saveParticipantButton"));
        EXPECT_FALSE(save->isEnabled());
        sheet.findChild<QPushButton*>(u("newCustomerButton"))->click();
        sheet.findChild<QLineEdit*>(u("newCustomerNameField"))->setText(u("  Neu AG  "));
        sheet.findChild<BriselButton*>(u("createCustomerButton"))->click();
        EXPECT_EQ(sheet.findChild<QComboBox*>(u("customerPicker"))->currentText(), u("Neu AG"));
        sheet.reject();
    }
    EXPECT_EQ(ctx().fetchCount<Customer>(), 0);

    AddParticipantSheet sheet(ctx(), false, nullptr);
    sheet.show();
    sheet.findChild<QPushButton*>(u("newCustomerButton"))->click();
    sheet.findChild<QLineEdit*>(u("newCustomerNameField"))->setText(u("Neu AG"));
    sheet.findChild<BriselButton*>(u("createCustomerButton"))->click();
    sheet.findChild<QLineEdit*>(u("lastNameField"))->setText(u("Roth"));
    sheet.findChild<QLineEdit*>(u("emailField"))->setText(u(" t@r.de "));
    sheet.findChild<BriselButton*>(u("saveParticipantButton"))->click();
    const auto people = ctx().fetch<StoredParticipant>();
    ASSERT_EQ(people.size(), 1u);
    EXPECT_EQ(people[0]->name(), u("Roth"));
    EXPECT_EQ(people[0]->email(), u(" t@r.de "));
    EXPECT_EQ(people[0]->role(), std::nullopt);
    ASSERT_TRUE(people[0]->customer());
    EXPECT_EQ(people[0]->customer()->name(), u("Neu AG"));
    EXPECT_EQ(ctx().fetchCount<Customer>(), 1);
}

TEST(ParticipantListViewTest, SpeakerCountControlStepsTheGivenCount)
{
    int count = 2;
    SpeakerCountControl control([&] { return count; }, [&](int v) { count = v; }, false);
    control.show();
    auto* minus = control.findChild<SymbolButton*>(u("speakerCountMinus"));
    auto* plus = control.findChild<SymbolButton*>(u("speakerCountPlus"));
    minus->click();
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(minus->isEnabled());
    minus->click();
    EXPECT_EQ(count, 1);
    plus->click();
    EXPECT_EQ(count, 2);
    EXPECT_EQ(control.findChild<KitLabel*>(u("speakerCountTitle"))->text(), u("Erwartete Sprecher"));
    SpeakerCountControl compact([&] { return count; }, [&](int v) { count = v; }, true);
    EXPECT_EQ(compact.findChild<KitLabel*>(u("speakerCountTitle"))->text(), u("Sprecher:"));
}

TEST(ParticipantListViewTest, ScreensAreLookedAt)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    StoredParticipant* anna = seed();
    AppState state(std::make_unique<IdleRecorder>());
    const auto screen = [&](const char* tab) {
        return [&, tab] {
            UserDefaults::standard().setString(SettingsKeys::participantDetailTab, u(tab));
            auto* view = new ParticipantListView(state, ctx());
            view->model().setSelectedParticipant(anna->id());
            return static_cast<QWidget*>(view);
        };
    };
    ScreenShots::render(u("participants-profile"), screen("Profil"), QSize(1000, 640));
    // The question before an edited draft overwrites a profile changed meanwhile.
    std::vector<std::unique_ptr<ParticipantProfileTab>> tabs;
    ScreenShots::render(u("participants-profile-overwrite"), [&]() -> QWidget* {
        tabs.push_back(std::make_unique<ParticipantProfileTab>(anna, [] { return true; }));
        tabs.back()->model().setDraft(u("# Anna\n- eigene Notiz"));
        anna->setProfileMarkdown(anna->profileMarkdown() + u("\n- mag Segeln"));
        tabs.back()->findChild<BriselButton*>(u("saveProfileButton"))->click();
        return tabs.back()->findChild<QMessageBox*>(u("profileOverwriteDialog"));
    });
    ScreenShots::render(u("participants-keyterms"), screen("Schlüsselbegriffe"), QSize(1000, 640));
    ScreenShots::render(u("participants-transcripts"), screen("Transkripte"), QSize(1000, 640));
    // The panel with one of its company windows open, drawn into the picture
    // where it opens (a window of its own is not part of the panel's image).
    for (const char* name : {"Cetus Consulting", "Delta Engineering GmbH", "Epsilon Labs"})
        ctx().insert(Customer::create(u(name)));
    const auto withPopover = [&](const char* button, const char* popoverName, const char* typed) {
        return [&, button, popoverName, typed] {
            auto* host = new QWidget;
            host->resize(720, 620);
            auto* panel = new ParticipantDetailPanel(anna, state, ctx(), {}, host);
            panel->setGeometry(0, 0, 720, 620);
            host->show();
            QApplication::processEvents();
            QTest::mouseClick(panel->findChild<QWidget*>(u(button)), Qt::LeftButton);
            auto* open = panel->findChild<ParticipantCompanyPopover*>(u(popoverName));
            QTest::keyClicks(open->findChild<QLineEdit*>(u("companySearchField")), u(typed));
            QApplication::processEvents();
            const QPoint at = host->mapFromGlobal(open->mapToGlobal(QPoint(0, 0)));
            open->setAttribute(Qt::WA_DeleteOnClose, false);
            open->setParent(host, Qt::Widget);
            open->move(at);
            open->show();
            open->raise();
            return host;
        };
    };
    ScreenShots::render(u("participants-main-company-popover"), withPopover("mainCompanyButton", "mainCompanyPopover", ""),
        QSize(720, 620));
    ScreenShots::render(u("participants-further-companies-popover"),
        withPopover("addFurtherCompanyButton", "furtherCompaniesPopover", "e"), QSize(720, 620));
    ScreenShots::render(u("participants-add-sheet"), [&] { return static_cast<QWidget*>(new AddParticipantSheet(ctx(), false, nullptr)); });
    ScreenShots::render(u("speaker-count"), [&] {
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        static int n = 3;
        layout->addWidget(new SpeakerCountControl([] { return n; }, [](int v) { n = v; }, false, box));
        layout->addWidget(new SpeakerCountControl([] { return n; }, [](int v) { n = v; }, true, box));
        return box;
    });
    clearStore();
    ScreenShots::render(u("participants-empty"), [&] { return static_cast<QWidget*>(new ParticipantListView(state, ctx())); },
        QSize(900, 560));
    UserDefaults::standard().remove(SettingsKeys::participantDetailTab);
}
