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
#include "services/store/DatabaseService.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/ui/ScreenShots.h"
#include "views/mainwindow/participants/AddParticipantSheet.h"
#include "views/mainwindow/participants/ParticipantDetailPanel.h"
#include "views/mainwindow/participants/ParticipantListView.h"
#include "views/mainwindow/participants/ParticipantProfileTab.h"
#include "views/mainwindow/participants/TranscriptionMiniRow.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselDeleteConfirmation.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SpeakerCountControl.h"
#include "views/shared/SymbolButton.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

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
    ScreenShots::render(u("participants-keyterms"), screen("Schlüsselbegriffe"), QSize(1000, 640));
    ScreenShots::render(u("participants-transcripts"), screen("Transkripte"), QSize(1000, 640));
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
