// The transcript merge screen on a real store: rows clicked, the new
// transcript's block, the merge, and a look in both languages and appearances.
#include "models/Customer.h"
#include "models/SpeakerMapping.h"
#include "models/StoreSchema.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContainer.h"
#include "support/TestEnvironment.h"
#include "support/ui/FindWidget.h"
#include "support/ui/ScreenShots.h"
#include "views/merge/TranscriptMergeView.h"
#include "views/merge/TranscriptOrderRow.h"
#include "views/shared/BriselButton.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }

using UiTest::find;

// Asks whether the widget would show once root shows, so the answer depends on the hide flags
// between the two and not on the window system having put the window up.
bool shown(QWidget* root, const char* name) { return find(root, name)->isVisibleTo(root); }

// Sends a left click to the middle of the row's height. A negative x, the default, means the
// middle of its width as well; any other x counts from the viewport's left edge.
void clickRow(QAbstractItemView* list, int row, int x = -1)
{
    // visualRect gives viewport coordinates, which is why the click goes to the viewport and not
    // to the view itself.
    const QRect r = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(x < 0 ? r.center().x() : x, r.center().y()));
}

// A store on disk with three complete meetings and one failed one. The meetings vector runs from
// the oldest to the newest while the screen lists the newest first, so meetings[i] sits in row 2 -
// i: Teil 1 is meetings[0] and row 2.
struct Fixture {
    std::unique_ptr<ModelContainer> store;
    std::vector<std::shared_ptr<Transcription>> meetings;

    // Each Fixture opens the same path, so the row counts in the cases need a home directory that
    // starts without this file.
    Fixture()
    {
        QDir().mkpath(TestEnvironment::home() + u("/store"));
        store = ModelContainer::open(StoreSchema::shared(), TestEnvironment::home() + u("/store/View.store"));
        ModelContext& ctx = store->mainContext();
        // Despite its name, this variable holds Nordwind. The customer called Acme is inserted
        // next without a variable, and a case that needs it has to fetch it by name.
        auto acme = Customer::create(u("Nordwind Logistik GmbH"));
        ctx.insert(acme);
        ctx.insert(Customer::create(u("Acme")));
        auto anna = StoredParticipant::create(u("Anna Berg"), std::nullopt, std::nullopt, acme.get());
        auto ben = StoredParticipant::create(u("Ben Okafor"), std::nullopt, std::nullopt, acme.get());
        ctx.insert(anna);
        ctx.insert(ben);
        const QDateTime day(QDate(2026, 2, 10), QTime(9, 30));
        const char* titles[] = { "Strategie-Workshop Teil 1", "Strategie-Workshop Teil 2", "Kundentermin Nordwind" };
        // Seconds. Teil 1 and Teil 2 add up to 5400, the 1:30:00 expected below; changing a length
        // changes that text and the weight of each language in the second case.
        const double lengths[] = { 3600, 1800, 2700 };
        for (int i = 0; i < 3; ++i) {
            auto t = Transcription::create(u(titles[i]), day.addDays(i), u("de"));
            t->setDuration(lengths[i]);
            t->setStatusRaw(u("complete"));
            t->setUtterances({ { u("A"), u("Guten Morgen"), 0, 3 }, { u("B"), u("Hallo"), 3, 5 } });
            if (i < 2)
                t->setCustomer(acme.get());
            ctx.insert(t);
            // Teil 2 swaps the labels: A is Ben and B is Anna there, the other way round in the
            // other two meetings. A merge that matched speakers by label would mix the two people
            // up.
            auto m1 = SpeakerMapping::create(u("A"), 0, i == 1 ? ben.get() : anna.get());
            auto m2 = SpeakerMapping::create(u("B"), 1, i == 1 ? anna.get() : ben.get());
            m1->setTranscription(t.get());
            m2->setTranscription(t.get());
            ctx.insert(m1);
            ctx.insert(m2);
            // The mapping of A comes first; the namesake case picks it with value(0).
            t->setSpeakerMappings({ m1.get(), m2.get() });
            meetings.push_back(t);
        }
        // The fourth transcript in the store, with a status other than complete. The list is
        // expected to leave it out and show three rows.
        auto unfinished = Transcription::create(u("Noch nicht fertig"), day, u("de"));
        unfinished->setStatusRaw(u("failed"));
        ctx.insert(unfinished);
        // Not an ASSERT: googletest's fatal assertions return from the function, which a
        // constructor does not allow. A failed save is reported and the case runs on.
        EXPECT_TRUE(ctx.save());
    }
};
}

// One screen goes through the whole flow, so each step builds on the selection, order and title
// the steps before it left.
TEST(TranscriptMergeViewTest, PickOrderAndMerge)
{
    Fixture f;
    ModelContext& ctx = f.store->mainContext();
    auto screen = std::make_unique<TranscriptMergeView>(ctx);
    screen->resize(760, 1000);
    screen->show();
    auto* list = find<QAbstractItemView>(screen.get(), "selectionList");
    // Fatal, because the clicks below address rows by number.
    ASSERT_EQ(list->model()->rowCount(), 3);
    EXPECT_FALSE(shown(screen.get(), "newTranscriptBlock"));
    EXPECT_FALSE(shown(screen.get(), "selectedCount"));

    // The newest first: Teil 1 is the last row, Teil 2 the middle one. A click
    // in the empty space right of the text counts too.
    clickRow(list, 2, list->viewport()->width() - 20);
    EXPECT_EQ(find<QLabel>(screen.get(), "selectedCount")->text(), u("1 ausgewählt"));
    EXPECT_FALSE(shown(screen.get(), "mergeButton"));
    clickRow(list, 1);
    EXPECT_TRUE(shown(screen.get(), "newTranscriptBlock"));
    // The suggested title keeps what the two titles share, "Strategie-Workshop", and drops the
    // part numbers.
    EXPECT_EQ(find<QLineEdit>(screen.get(), "outputTitle")->text(), u("Strategie-Workshop (komplett)"));
    // Both parts belong to this customer, so it is already chosen.
    EXPECT_EQ(find<QComboBox>(screen.get(), "customerPicker")->currentText(), u("Nordwind Logistik GmbH"));
    EXPECT_EQ(find<QComboBox>(screen.get(), "customerPicker")->itemText(0), u("Kein Unternehmen"));
    // Acme was inserted after Nordwind and still stands before it: the entries do not follow the
    // order of insertion.
    EXPECT_EQ(find<QComboBox>(screen.get(), "customerPicker")->itemText(1), u("Acme"));
    EXPECT_EQ(find<QLabel>(screen.get(), "totalDuration")->text(), u("1:30:00"));
    EXPECT_EQ(find<QLabel>(screen.get(), "partCount")->text(), u("2 Teile"));
    EXPECT_TRUE(shown(screen.get(), "mergedSpeakers"));
    // Four speaker mappings, but only two people behind them, so two chips.
    EXPECT_EQ(screen->findChildren<QWidget*>(u("speakerChip")).size(), 2);

    // Down on the first part swaps the two.
    auto* order = find<QAbstractItemView>(screen.get(), "orderList");
    // The arrows are no widgets of their own: their places are worked out from the row's
    // rectangle, and the click goes to the viewport.
    const auto g = TranscriptOrderRow::geometry(order->visualRect(order->model()->index(0, 0)));
    QTest::mouseClick(order->viewport(), Qt::LeftButton, {}, g.down.center());
    EXPECT_EQ(order->model()->index(0, 0).data().toString(), u("Strategie-Workshop Teil 2"));
    EXPECT_EQ(ScreenShots::clippedTexts(screen.get()), QStringList());

    // A new screen starts with nothing selected, so the two clicks are repeated for each one built
    // here.
    ScreenShots::render(u("transcript-merge"), [&] {
        auto* s = new TranscriptMergeView(ctx);
        s->resize(760, 1000);
        s->show();
        auto* l = s->findChild<QAbstractItemView*>(u("selectionList"));
        clickRow(l, 2);
        clickRow(l, 1);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return s;
    }, QSize(760, 1000));

    // A title of blanks keeps the button off.
    auto* title = find<QLineEdit>(screen.get(), "outputTitle");
    // Selects the suggestion so that the typed text replaces it instead of adding to it.
    title->selectAll();
    QTest::keyClicks(title, u("   "));
    EXPECT_FALSE(find<BriselButton>(screen.get(), "mergeButton")->isEnabled());
    title->selectAll();
    QTest::keyClicks(title, u("Workshop gesamt"));
    ASSERT_TRUE(find<BriselButton>(screen.get(), "mergeButton")->isEnabled());
    QTest::mouseClick(find<BriselButton>(screen.get(), "mergeButton"), Qt::LeftButton);
    EXPECT_TRUE(shown(screen.get(), "successRow"));
    EXPECT_FALSE(shown(screen.get(), "newTranscriptBlock"));
    // Looks in the store itself, since the success row alone does not prove that one meeting was
    // written.
    EXPECT_EQ(ctx.fetchCount<Transcription>([](const Transcription& t) { return t.title() == u("Workshop gesamt"); }), 1);
    // The list is not read again until the screen shows next time.
    EXPECT_EQ(list->model()->rowCount(), 3);
}

// The merged meeting has the parts' people, present or speaking, each once,
// and the language most of it was spoken in, not a fixed one.
TEST(TranscriptMergeViewTest, TheMergeCarriesThePartsPeopleAndLanguage)
{
    Fixture f;
    ModelContext& ctx = f.store->mainContext();
    auto carla = StoredParticipant::create(u("Carla Dietrich"), std::nullopt, std::nullopt, nullptr);
    ctx.insert(carla);
    // Teil 1 (an hour) and the customer meeting (45 minutes) in English, Teil 2 in German.
    f.meetings[0]->setLanguage(u("en"));
    // Carla is only present at Teil 1 and speaks nowhere, so she can reach the merged meeting only
    // through the attendees.
    f.meetings[0]->setAttendees({ carla.get() });
    // English now has 3600 + 2700 = 6300 seconds against 1800 in German.
    f.meetings[2]->setLanguage(u("en"));
    ASSERT_TRUE(ctx.save());
    auto screen = std::make_unique<TranscriptMergeView>(ctx);
    screen->resize(760, 1000);
    screen->show();
    auto* list = find<QAbstractItemView>(screen.get(), "selectionList");
    // From the bottom row up, which is from the oldest meeting to the newest.
    for (int row : { 2, 1, 0 })
        clickRow(list, row);
    auto* title = find<QLineEdit>(screen.get(), "outputTitle");
    title->selectAll();
    QTest::keyClicks(title, u("Alles"));
    QTest::mouseClick(find<BriselButton>(screen.get(), "mergeButton"), Qt::LeftButton);
    ASSERT_TRUE(shown(screen.get(), "successRow"));

    const auto merged = ctx.fetch<Transcription>([](const Transcription& t) { return t.title() == u("Alles"); });
    // Fatal, because front() on an empty result is undefined.
    ASSERT_EQ(merged.size(), 1u);
    QStringList people;
    for (StoredParticipant* p : merged.front()->attendees())
        people << p->name();
    // Six mappings and one attendee come down to three names: Carla, who was present, then Anna
    // and Ben in the order they speak in Teil 1.
    EXPECT_EQ(people, QStringList({ u("Carla Dietrich"), u("Anna Berg"), u("Ben Okafor") }));
    EXPECT_EQ(merged.front()->language(), u("en"));
    // The text names the person, not the label A from the utterances.
    EXPECT_TRUE(merged.front()->transcriptText()->contains(u("**Anna Berg:**")));
}

TEST(TranscriptMergeViewTest, EmptyAndNoMatches)
{
    QDir().mkpath(TestEnvironment::home() + u("/store"));
    // A store file of its own, without the Fixture's meetings, so the list has nothing to show.
    auto store = ModelContainer::open(StoreSchema::shared(), TestEnvironment::home() + u("/store/Empty.store"));
    auto screen = std::make_unique<TranscriptMergeView>(store->mainContext());
    screen->resize(700, 500);
    screen->show();
    EXPECT_EQ(find<QLabel>(screen.get(), "selectionEmpty")->text(), u("Keine fertigen Transkripte vorhanden"));
    QTest::keyClicks(find<QLineEdit>(screen.get(), "searchField"), u("xyz"));
    // The store is still empty, yet with a search text the same label speaks of the search and no
    // longer of missing transcripts.
    EXPECT_EQ(find<QLabel>(screen.get(), "selectionEmpty")->text(), u("Keine Treffer"));
    EXPECT_TRUE(shown(screen.get(), "clearSearch"));
    QTest::mouseClick(find(screen.get(), "clearSearch"), Qt::LeftButton);
    EXPECT_EQ(find<QLineEdit>(screen.get(), "searchField")->text(), QString());
    EXPECT_FALSE(shown(screen.get(), "clearSearch"));
    ScreenShots::render(u("transcript-merge-empty"),
        [&] { return new TranscriptMergeView(store->mainContext()); }, QSize(700, 400));
}

// Two people of one name among the merged speakers: each chip says which one.
TEST(TranscriptMergeViewTest, NamesakeSpeakersAreToldApart)
{
    Fixture f;
    ModelContext& ctx = f.store->mainContext();
    Customer* acme = nullptr;
    for (const auto& c : ctx.fetch<Customer>())
        if (c->name() == u("Acme"))
            acme = c.get();
    ASSERT_NE(acme, nullptr);
    auto other = StoredParticipant::create(u("Anna Berg"), std::nullopt, std::nullopt, acme);
    ctx.insert(other);
    // Speaker A of the customer meeting was Nordwind's Anna and becomes Acme's; Teil 1 and Teil 2
    // keep the first one.
    f.meetings[2]->speakerMappings().value(0)->setParticipant(other.get());
    ASSERT_TRUE(ctx.save());
    // Serves both the check and the pictures. It returns a bare pointer, which the check below
    // puts into a unique_ptr.
    const auto make = [&] {
        auto* s = new TranscriptMergeView(ctx);
        s->resize(760, 1000);
        s->show();
        auto* l = s->findChild<QAbstractItemView*>(u("selectionList"));
        // Teil 2 first, then the customer meeting.
        clickRow(l, 1);
        clickRow(l, 0);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return s;
    };
    std::unique_ptr<QWidget> screen(make());
    QStringList chips;
    for (auto* chip : screen->findChildren<QWidget*>(u("speakerChip")))
        chips << chip->findChild<QLabel*>()->text();
    // Teil 2 brings Ben as A and Nordwind's Anna as B, then the customer meeting adds Acme's Anna;
    // its Ben is there already. Only the shared name gets its company added.
    EXPECT_EQ(chips, QStringList({ u("Ben Okafor"), u("Anna Berg · Nordwind Logistik GmbH"), u("Anna Berg · Acme") }));
    // The company makes the chips longer, so they are checked for cut-off text too.
    EXPECT_EQ(ScreenShots::clippedTexts(screen.get()), QStringList());
    ScreenShots::render(u("transcript-merge-namesakes"), make, QSize(760, 1000));
}
