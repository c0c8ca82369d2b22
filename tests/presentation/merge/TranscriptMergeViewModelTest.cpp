// The transcript merge on a real store: what is offered and selected, the
// merged record with one label per person, and a failing save.
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/SpeakerMapping.h"
#include "models/StoreSchema.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContainer.h"
#include "platform/persistence/SqliteDatabase.h"
#include "presentation/merge/TranscriptMergeViewModel.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QLocale>

#include <gtest/gtest.h>

namespace {
// Decodes the literal as UTF-8, so umlauts, the ellipsis and the middle dot in the expected texts
// compare correctly with what the code under test returns.
QString u(const char* s) { return QString::fromUtf8(s); }

// One store per test, also when the cases share a process.
QString storePath()
{
    // The running test's name becomes the file name. Two calls within one test give the same path,
    // which is how a test that drops its store and calls openStore() again reads back what it
    // wrote. It has to be called while a test runs, since current_test_info() is null otherwise.
    return TestEnvironment::home() + u("/store/") + QString::fromUtf8(testing::UnitTest::GetInstance()->current_test_info()->name())
        + u(".store");
}

std::unique_ptr<ModelContainer> openStore()
{
    // mkpath() creates missing parents and also succeeds on an existing directory, so a second
    // open in the same test passes here unchanged.
    QDir().mkpath(TestEnvironment::home() + u("/store"));
    return ModelContainer::open(StoreSchema::shared(), storePath());
}

// Builds a transcription in the context without saving it; the caller has to save before a second
// connection or a reopened store can see it. A mapping's position in the list becomes its order
// index, and a null participant stands for a label that was assigned to nobody. The default status
// is the one that the selection list offers.
std::shared_ptr<Transcription> meeting(ModelContext& ctx, const QString& title, const QDateTime& date, double duration,
    const QList<Utterance>& utterances = {}, const QList<std::pair<QString, StoredParticipant*>>& mappings = {},
    const QString& status = u("complete"))
{
    auto t = Transcription::create(title, date, u("en"));
    t->setDuration(duration);
    t->setStatusRaw(status);
    t->setUtterances(utterances);
    ctx.insert(t);
    QList<SpeakerMapping*> list;
    for (int i = 0; i < mappings.size(); ++i) {
        auto m = SpeakerMapping::create(mappings[i].first, i, mappings[i].second);
        // Both ends of the relation are set by hand: the mapping points to its transcription here,
        // and the transcription gets the whole list after the loop. The list keeps bare pointers
        // while the shared pointer ends with its loop pass, so the mapping has to be in the
        // context by then.
        m->setTranscription(t.get());
        ctx.insert(m);
        list << m.get();
    }
    t->setSpeakerMappings(list);
    return t;
}

// Reduces the utterances to their speaker column, in spoken order, so a relabelling can be
// compared in one line. Inside the loop the variable u hides the helper of that name.
QStringList labels(const QList<Utterance>& list)
{
    QStringList out;
    for (const auto& u : list)
        out << u.speaker;
    return out;
}
}

TEST(TranscriptMergeViewModelTest, RulesTable)
{
    // The counter starts at zero. The 26 values from 0 to 25 give single letters, and from 26 on
    // the label is "Speaker " with counter + 1, so 26 gives "Speaker 27" and not "Speaker 26".
    struct LabelCase {
        int counter;
        const char* label;
    } labelsTable[] = { { 0, "A" }, { 1, "B" }, { 25, "Z" }, { 26, "Speaker 27" }, { 99, "Speaker 100" } };
    for (const auto& c : labelsTable)
        EXPECT_EQ(TranscriptMergeViewModel::newSpeakerLabel(c.counter), u(c.label));

    // The day is passed in, so the fallback title is fixed and doesn't depend on when the test
    // runs.
    const QDate today(2026, 3, 14);
    // The part marker and what follows it are cut and "(komplett)" is added. "Abteilung 1" shows
    // that the marker is also found inside a word and in lower case, which leaves "Ab"; a comma
    // before the marker stays. "Part 2 Review" begins with its marker and keeps "Part" as its
    // base. "Interview 7" ends in a number too but gets the dated fallback, unlike "Meeting 3".
    struct TitleCase {
        const char* first;
        const char* suggested;
    } titles[] = {
        { "Workshop Teil 1", "Workshop (komplett)" },
        { "Kickoff Part 2", "Kickoff (komplett)" },
        { "Part 2 Review", "Part (komplett)" },
        { "Meeting 3", "Meeting (komplett)" },
        { "Strategie, Teil 2", "Strategie, (komplett)" },
        { "Abteilung 1", "Ab (komplett)" },
        { "Interview 7", "Merged-2026-03-14" },
    };
    for (const auto& c : titles)
        EXPECT_EQ(TranscriptMergeViewModel::suggestedTitle(u(c.first), today), u(c.suggested)) << c.first;
    // Without a first part there is no title to cut, so the dated fallback is used as well.
    EXPECT_EQ(TranscriptMergeViewModel::suggestedTitle(std::nullopt, today), u("Merged-2026-03-14"));

    // Tabs count as blank like spaces; one other character between them is enough for a usable
    // title.
    EXPECT_TRUE(TranscriptMergeViewModel::isBlankTitle(u(" \t ")));
    EXPECT_FALSE(TranscriptMergeViewModel::isBlankTitle(u(" x ")));
}

TEST(TranscriptMergeViewModelTest, SelectingOrderingAndWhatIsOffered)
{
    // Declared before the store and the view model, so both are destroyed while the clock scope is
    // still in place.
    ManualClock clock;
    ManualClock::Scope scope(clock);
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    auto acme = Customer::create(u("Acme"));
    auto beta = Customer::create(u("Beta"));
    // Beta goes in before Acme, so finding Acme first in customers() further down shows sorting
    // and not insertion order.
    ctx.insert(beta);
    ctx.insert(acme);
    const QDateTime day(QDate(2026, 2, 1), QTime(9, 0));
    // Dates rise in insertion order, so the expected list is exactly the reverse. The lengths of
    // 3600, 1800 and 600 seconds differ so that each order of the parts gives its own offsets.
    auto a = meeting(ctx, u("Workshop Teil 1"), day, 3600);
    auto b = meeting(ctx, u("Workshop Teil 2"), day.addDays(1), 1800);
    auto c = meeting(ctx, u("Nachbesprechung"), day.addDays(2), 600);
    b->setCustomer(acme.get());
    // These four are dated after the finished three, so one that slipped through the status filter
    // would stand at the top of the list. A status text that the program doesn't know is filtered
    // out like an unfinished one.
    meeting(ctx, u("Workshop Teil 3"), day.addDays(3), 60, {}, {}, u("failed"));
    meeting(ctx, u("Workshop Teil 4"), day.addDays(4), 60, {}, {}, u("needsSpeakerAssignment"));
    meeting(ctx, u("Workshop Teil 5"), day.addDays(5), 60, {}, {}, u("analyzing"));
    meeting(ctx, u("Alt"), day.addDays(6), 60, {}, {}, u("no-such-status"));
    ASSERT_TRUE(ctx.save());

    TranscriptMergeViewModel vm(ctx);
    // The testers are attached before the first load, so they check the model signals of the load
    // and of the selecting, moving, searching and removing below. Fatal mode stops the run at the
    // first inconsistent signal.
    QAbstractItemModelTester selectionTester(&vm.selectionList(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester orderTester(&vm.orderList(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    vm.loadTranscriptions();
    auto titlesOf = [](const std::vector<std::shared_ptr<Transcription>>& list) {
        QStringList out;
        for (const auto& t : list)
            out << t->title();
        return out;
    };
    // Only finished ones, the newest meeting first.
    EXPECT_EQ(titlesOf(vm.selectionList().rows()), QStringList({ u("Nachbesprechung"), u("Workshop Teil 2"), u("Workshop Teil 1") }));
    ASSERT_EQ(vm.customers().size(), 2u);
    // Each row's date in the interface's language, whatever the system's region.
    const auto dateOf = [&](int row) {
        return vm.selectionList().data(vm.selectionList().index(row), TranscriptSelectionListModel::DateTextRole).toString();
    };
    // Region and interface language are set against each other twice: a US region with a German
    // interface, then a German region with an English one. Row 0 is the meeting two days after 1
    // February, so both texts name 3 February, in the interface's form.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(dateOf(0), u("3. Feb. 2026"));
    LocalizationService::shared().setLanguage(u("en"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(dateOf(0), u("Feb 3, 2026"));
    // The language is shared by the whole process and the texts expected below are German, so it
    // has to be set back here.
    LocalizationService::shared().setLanguage(u("de"));
    EXPECT_EQ(vm.customers()[0]->name(), u("Acme"));

    // B first: B is the first part, so the date, title and company come from it.
    vm.toggleSelection(b);
    // One part alone suggests no title yet, though it already sets the company.
    EXPECT_EQ(vm.outputTitle(), QString());
    EXPECT_EQ(vm.selectedCustomer(), acme);
    // Changes the day and keeps the time of day taken from the part, here 9:00.
    vm.setOutputDay(QDate(2026, 1, 1));
    EXPECT_EQ(vm.outputDate().toLocalTime().time(), QTime(9, 0));
    // The second part brings the suggested title, cut from B's "Workshop Teil 2". It also sets the
    // date back to B's, which replaces the 1 January picked by hand just before.
    vm.toggleSelection(a);
    EXPECT_EQ(vm.outputTitle(), u("Workshop (komplett)"));
    EXPECT_EQ(vm.outputDate(), b->meetingDate());
    // Once a title has been typed, selecting a further part no longer replaces it with a
    // suggestion.
    vm.setOutputTitle(u("Mein Titel"));
    vm.toggleSelection(c);
    EXPECT_EQ(vm.outputTitle(), u("Mein Titel"));
    EXPECT_EQ(titlesOf(vm.orderedSelection()), QStringList({ u("Workshop Teil 2"), u("Workshop Teil 1"), u("Nachbesprechung") }));
    EXPECT_EQ(vm.selectedIDs().size(), 3);
    // Row 0 is the newest meeting, which was selected last: its place in the list is independent
    // of its place in the merge.
    EXPECT_TRUE(vm.selectionList().data(vm.selectionList().index(0), TranscriptSelectionListModel::IsSelectedRole).toBool());

    // Offsets follow the order; the first part shows none.
    vm.moveTranscription(1, 0);
    EXPECT_EQ(vm.timeOffset(0), 0);
    EXPECT_EQ(vm.timeOffset(1), 3600);
    EXPECT_EQ(vm.timeOffset(2), 5400);
    EXPECT_EQ(vm.totalDuration(), 6000);
    const auto& order = vm.orderList();
    EXPECT_EQ(order.data(order.index(0), TranscriptOrderListModel::OffsetTextRole).toString(), QString());
    // 5400 seconds are shown with hours as 1:30:00, while 600 seconds are shown without them as
    // 10:00.
    EXPECT_EQ(order.data(order.index(2), TranscriptOrderListModel::OffsetTextRole).toString(), u("Offset: +1:30:00"));
    EXPECT_EQ(order.data(order.index(2), TranscriptOrderListModel::DurationTextRole).toString(), u("Dauer: 10:00"));
    EXPECT_FALSE(order.data(order.index(0), TranscriptOrderListModel::CanMoveUpRole).toBool());
    EXPECT_FALSE(order.data(order.index(2), TranscriptOrderListModel::CanMoveDownRole).toBool());
    // Moving leaves the date alone.
    EXPECT_EQ(vm.outputDate(), b->meetingDate());

    // A search hides a selected part but keeps it in the merge.
    vm.setSearchText(u("teil"));
    EXPECT_EQ(titlesOf(vm.selectionList().rows()), QStringList({ u("Workshop Teil 2"), u("Workshop Teil 1") }));
    vm.setSearchText(u("zzz"));
    EXPECT_EQ(vm.selectionList().rowCount(), 0);
    EXPECT_EQ(vm.orderedSelection().size(), 3u);

    // Removing through the order list keeps title, date, company and an error.
    vm.setSelectedCustomer(beta);
    vm.removeFromSelection(c);
    EXPECT_EQ(vm.outputTitle(), u("Mein Titel"));
    EXPECT_EQ(vm.selectedCustomer(), beta);
    EXPECT_FALSE(vm.selectedIDs().contains(c->id()));
    // Two parts are still selected here, so it is the blank title alone that forbids the merge.
    vm.setOutputTitle(u(" \t"));
    EXPECT_FALSE(vm.canMerge());
    // Toggling a selected part takes it out again. A is then alone, and the block for the new
    // transcript needs more than one part.
    vm.toggleSelection(b);
    EXPECT_FALSE(vm.showsNewTranscriptBlock());
}

TEST(TranscriptMergeViewModelTest, MergedRecordGivesEachPersonOneLabel)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    auto acme = Customer::create(u("Acme"));
    ctx.insert(acme);
    auto p = StoredParticipant::create(u("Petra Pohl"), std::nullopt, std::nullopt, nullptr);
    auto q = StoredParticipant::create(u("Quentin Quast"), std::nullopt, std::nullopt, nullptr);
    ctx.insert(p);
    ctx.insert(q);
    const QDateTime day(QDate(2026, 2, 1), QTime(9, 0));
    // Part 1 maps A to P and B to nobody; part 2 maps A to Q and B to P; "X" has no mapping.
    auto one = meeting(ctx, u("Workshop Teil 1"), day, 600,
        { { u("A"), u("Hallo"), 0, 5 }, { u("B"), u("Hi"), 5, 9 }, { u("X"), u("Zwischenruf"), 9, 10 } },
        { { u("A"), p.get() }, { u("B"), nullptr } });
    // This meeting starts an hour after the first one, but the gap on the calendar doesn't enter
    // the offset: its utterances move by 600 seconds and not by 3600.
    auto two = meeting(ctx, u("Workshop Teil 2"), day.addSecs(3600), 900,
        { { u("A"), u("Weiter"), 10, 20 }, { u("B"), u("Gut"), 20, 30 } }, { { u("A"), q.get() }, { u("B"), p.get() } });
    one->setCustomer(acme.get());
    ASSERT_TRUE(ctx.save());

    TranscriptMergeViewModel vm(ctx);
    vm.loadTranscriptions();
    vm.toggleSelection(one);
    vm.toggleSelection(two);
    // People are listed once, in the order in which they first appear. B of part 1 has no person
    // and adds no name, and Petra's second mapping in part 2 adds nothing new.
    EXPECT_EQ(vm.mergedSpeakerNames(), QStringList({ u("Petra Pohl"), u("Quentin Quast") }));
    // The blanks around the title are trimmed when merging; the fetch below looks for the bare
    // text.
    vm.setOutputTitle(u("  Workshop komplett\t"));
    // Selecting the first part brought Acme along. Clearing it here has to win, so the merged
    // record ends up without a company.
    vm.setSelectedCustomer(nullptr);
    vm.performMerge();
    // The streamed text is evaluated only when the assertion fails, so the empty optional isn't
    // read after a successful merge.
    ASSERT_FALSE(vm.mergeError()) << vm.mergeError()->toStdString();
    EXPECT_TRUE(vm.mergeSuccess());
    EXPECT_TRUE(vm.orderedSelection().empty());
    EXPECT_TRUE(vm.selectedIDs().isEmpty());
    EXPECT_EQ(vm.outputTitle(), QString());
    // Success clears the selection and the title but leaves the date of the merged parts in place.
    EXPECT_EQ(vm.outputDate(), one->meetingDate());

    // Read back from the file, as the library would after a restart.
    store.reset();
    store = openStore();
    ModelContext& again = store->mainContext();
    auto merged = again.fetch<Transcription>([](const Transcription& t) { return t.title() == u("Workshop komplett"); });
    ASSERT_EQ(merged.size(), 1u);
    const Transcription& m = *merged[0];
    EXPECT_EQ(m.statusRaw(), u("complete"));
    EXPECT_EQ(m.language(), u("en")) << "the parts' language";
    // The sum of both lengths, 600 + 900.
    EXPECT_EQ(m.duration(), 1500);
    EXPECT_EQ(m.meetingDate(), day);
    EXPECT_TRUE(m.customers().isEmpty());
    const QList<Utterance> utterances = m.utterances();
    // Part 1 keeps its labels. In part 2, A is Quentin, who is new: A and B are taken, so he gets
    // C. B is Petra, who already has A from part 1, so her line becomes A. X belongs to no mapping
    // and stays as it is.
    EXPECT_EQ(labels(utterances), QStringList({ u("A"), u("B"), u("X"), u("C"), u("A") }));
    ASSERT_EQ(utterances.size(), 5);
    // 10 and 20 seconds within part 2, each moved by the 600 seconds of part 1.
    EXPECT_EQ(utterances[3].start, 610);
    EXPECT_EQ(utterances[3].end, 620);
    EXPECT_EQ(utterances[4].text, u("Gut"));
    auto mappings = m.speakerMappings();
    // Sorted by order index first, so the checks don't rely on the order in which the relation
    // comes back from the store.
    std::sort(mappings.begin(), mappings.end(), [](auto* x, auto* y) { return x->orderIndex() < y->orderIndex(); });
    // B keeps its mapping although nobody is assigned to it, whereas X had none in its part and
    // gets none here. That makes three mappings for four labels.
    ASSERT_EQ(mappings.size(), 3);
    EXPECT_EQ(mappings[0]->speakerLabel(), u("A"));
    EXPECT_EQ(mappings[0]->participant()->name(), u("Petra Pohl"));
    EXPECT_EQ(mappings[1]->speakerLabel(), u("B"));
    EXPECT_EQ(mappings[1]->participant(), nullptr);
    EXPECT_EQ(mappings[2]->speakerLabel(), u("C"));
    EXPECT_EQ(mappings[2]->participant()->name(), u("Quentin Quast"));
    // The stored plain text carries the person's name and not just the label.
    EXPECT_TRUE(m.transcriptText()->contains(u("Quentin Quast")));

    // The sources are as they were.
    auto sources = again.fetch<Transcription>([](const Transcription& t) { return t.title().startsWith(u("Workshop Teil")); },
        [](const Transcription& x, const Transcription& y) { return x.title() < y.title(); });
    ASSERT_EQ(sources.size(), 2u);
    // The relabelling and the shift were done on copies: part 2 still says A and B and still
    // starts at 10.
    EXPECT_EQ(labels(sources[1]->utterances()), QStringList({ u("A"), u("B") }));
    EXPECT_EQ(sources[1]->utterances()[0].start, 10);
    EXPECT_EQ(sources[0]->speakerMappings().size(), 2);
    EXPECT_EQ(sources[0]->customer()->name(), u("Acme"));
    EXPECT_EQ(sources[0]->statusRaw(), u("complete"));
}

// Calls the static builder directly, without a selection or a save, to reach the limits of the
// labels and of the offsets.
TEST(TranscriptMergeViewModelTest, ManyPeopleAndPartsWithoutLengthOrMappings)
{
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    QList<std::shared_ptr<StoredParticipant>> people;
    QList<std::pair<QString, StoredParticipant*>> mappings;
    QList<Utterance> said;
    // 27 people are one more than there are letters. The shared pointers stay in the list to the
    // end of the test, because the mappings hold bare pointers to them.
    for (int i = 0; i < 27; ++i) {
        people << StoredParticipant::create(u("Person ") + QString::number(i), std::nullopt, std::nullopt, nullptr);
        ctx.insert(people.last());
        const QString label = u("S") + QString::number(i);
        mappings.append({ label, people.last().get() });
        said.append(Utterance(label, u("…"), i, i + 1));
    }
    const QDateTime day(QDate(2026, 2, 1), QTime(9, 0));
    // The length is 0 although the utterances run up to second 27, as in a record whose length was
    // never stored.
    auto crowd = meeting(ctx, u("Plenum"), day, 0, said, mappings);
    auto loose = meeting(ctx, u("Pause"), day, 100, { { u("Q"), u("frei"), 1, 2 } });
    auto acme = Customer::create(u("Acme"));
    ctx.insert(acme);
    const auto merged = TranscriptMergeViewModel::buildMerged({ crowd, loose }, u("Alles"), day, acme.get());
    // The second part's label has no mapping, so it adds none and the count stays at 27. Indexes
    // 25 and 26 lie on both sides of the change from letters to numbers.
    ASSERT_EQ(merged.mappings.size(), 27u);
    EXPECT_EQ(merged.mappings[25]->speakerLabel(), u("Z"));
    EXPECT_EQ(merged.mappings[26]->speakerLabel(), u("Speaker 27"));
    EXPECT_EQ(merged.mappings[26]->orderIndex(), 26);
    const auto list = merged.record->utterances();
    // A part of length 0 moves the next one nowhere; unmapped labels stay.
    EXPECT_EQ(list.last().speaker, u("Q"));
    // The offset comes from the stored length of 0 and not from the last utterance, so second 1
    // stays second 1 and doesn't become 28.
    EXPECT_EQ(list.last().start, 1);
    EXPECT_EQ(merged.record->duration(), 100);
    EXPECT_EQ(merged.record->customers(), QList<Customer*>({ acme.get() }));
}

TEST(TranscriptMergeViewModelTest, FailedSaveLeavesNothingBehindAndARetryStoresOnce)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    // Autosave has to be on, because the test also checks that a later automatic save doesn't
    // write remains of the failed merge.
    ctx.setAutosaveEnabled(true);
    const QDateTime day(QDate(2026, 2, 1), QTime(9, 0));
    auto one = meeting(ctx, u("Teil 1"), day, 60, { { u("A"), u("x"), 0, 1 } });
    auto two = meeting(ctx, u("Teil 2"), day, 60, { { u("A"), u("y"), 0, 1 } });
    // The parts are stored before the trigger exists, so the merged record is the first insert
    // that meets it.
    ASSERT_TRUE(ctx.save());
    {
        // A second connection in a block of its own, so it is gone before the merge writes to the
        // same file.
        SqliteDatabase raw;
        ASSERT_TRUE(raw.open(store->path()));
        // The trigger makes each insert into this table fail with the given text, while updates
        // and deletes still pass. The text has to turn up in the message shown to the user.
        ASSERT_TRUE(raw.exec(u("CREATE TRIGGER nope BEFORE INSERT ON ZTRANSCRIPTION BEGIN SELECT RAISE(ABORT, 'Platte voll'); END")));
    }
    TranscriptMergeViewModel vm(ctx);
    vm.loadTranscriptions();
    vm.toggleSelection(one);
    vm.toggleSelection(two);
    vm.setOutputTitle(u("Gesamt"));
    vm.performMerge();
    ASSERT_TRUE(vm.mergeError());
    EXPECT_TRUE(vm.mergeError()->startsWith(u("Fehler beim Speichern: "))) << vm.mergeError()->toStdString();
    EXPECT_TRUE(vm.mergeError()->contains(u("Platte voll")));
    EXPECT_FALSE(vm.mergeSuccess());
    // The merging flag drops after a failure too, and the parts and the title stay, so the retry
    // below needs no new input.
    EXPECT_FALSE(vm.isMerging());
    EXPECT_EQ(vm.orderedSelection().size(), 2u);
    EXPECT_EQ(vm.outputTitle(), u("Gesamt"));
    // Counted through the same context: the two parts alone, so the record that couldn't be stored
    // has been taken out of memory as well.
    EXPECT_EQ(ctx.fetchCount<Transcription>(), 2);
    EXPECT_EQ(ctx.fetchCount<SpeakerMapping>(), 0);

    // Once the disk recovers, the next autosave writes nothing of the failed try,
    // and the retry stores exactly one merged record.
    {
        SqliteDatabase raw;
        ASSERT_TRUE(raw.open(store->path()));
        ASSERT_TRUE(raw.exec(u("DROP TRIGGER nope")));
    }
    // One millisecond past the delay, so a save that is still pending runs now, before the retry.
    // A leftover record would then be stored as well, and the counts below would be 2 and 4
    // instead of 1 and 3.
    clock.advance(ModelContext::autosaveDelayMs + 1);
    vm.performMerge();
    ASSERT_FALSE(vm.mergeError());
    store.reset();
    store = openStore();
    EXPECT_EQ(store->mainContext().fetchCount<Transcription>([](const Transcription& t) { return t.title() == u("Gesamt"); }), 1);
    EXPECT_EQ(store->mainContext().fetchCount<Transcription>(), 3);
}

// Two people of one name are told apart in the window's speakers as
// everywhere else; the merged meeting counts as one more meeting for each
// person confirmed as a speaker in a part, and for nobody else.
TEST(TranscriptMergeViewModelTest, NamesakesAreToldApartAndConfirmedSpeakersCountTheMergedMeeting)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    auto nordwind = Customer::create(u("Nordwind"));
    auto suedstern = Customer::create(u("Südstern"));
    ctx.insert(nordwind);
    ctx.insert(suedstern);
    // The two Annas differ by their company alone. Jan and Jan Roth share just the first word,
    // which must not make them namesakes: their names are expected without a company.
    auto annaN = StoredParticipant::create(u("Anna Berg"), std::nullopt, std::nullopt, nordwind.get());
    auto jan = StoredParticipant::create(u("Jan"), std::nullopt, std::nullopt, nordwind.get());
    auto annaS = StoredParticipant::create(u("Anna Berg"), std::nullopt, std::nullopt, suedstern.get());
    auto janRoth = StoredParticipant::create(u("Jan Roth"), std::nullopt, std::nullopt, suedstern.get());
    for (const auto& p : {annaN, jan, annaS, janRoth})
        ctx.insert(p);
    const QDateTime day(QDate(2026, 2, 1), QTime(9, 0));
    auto one = meeting(ctx, u("Teil 1"), day, 600, { { u("A"), u("Hallo"), 0, 5 }, { u("B"), u("Hi"), 5, 9 } },
        { { u("A"), annaN.get() }, { u("B"), jan.get() } });
    auto two = meeting(ctx, u("Teil 2"), day.addSecs(3600), 600, { { u("A"), u("Weiter"), 0, 5 }, { u("B"), u("Gut"), 5, 9 } },
        { { u("A"), annaS.get() }, { u("B"), janRoth.get() } });
    // Jan Roth's speaker in part 2 was never confirmed.
    for (const auto* t : {one.get(), two.get()})
        for (SpeakerMapping* m : t->speakerMappings())
            m->setUserLocked(m->participant() != janRoth.get());
    // Runs after the locks are set, because the count is derived from them: 1 for the three
    // confirmed people and 0 for Jan Roth.
    for (const auto& p : {annaN, jan, annaS, janRoth})
        p->setUsageCount(p->confirmedMeetingCount());
    ASSERT_TRUE(ctx.save());

    TranscriptMergeViewModel vm(ctx);
    vm.loadTranscriptions();
    vm.toggleSelection(one);
    vm.toggleSelection(two);
    // In order of first appearance over both parts. The company is added just where two people in
    // the list have the same full name.
    EXPECT_EQ(vm.mergedSpeakerNames(),
        QStringList({ u("Anna Berg · Nordwind"), u("Jan"), u("Anna Berg · Südstern"), u("Jan Roth") }));
    vm.setOutputTitle(u("Ganz"));
    vm.performMerge();
    ASSERT_FALSE(vm.mergeError()) << vm.mergeError()->toStdString();

    store.reset();
    store = openStore();
    QHash<QString, qint64> used;
    for (const auto& p : store->mainContext().fetch<StoredParticipant>())
        used.insert(p->name() + (p->customer() ? p->customer()->name() : QString()), p->usageCount());
    // One meeting before the merge plus the merged one. Each person took part in a single part, so
    // the merge adds 1 and not 2.
    EXPECT_EQ(used.value(u("Anna BergNordwind")), 2);
    EXPECT_EQ(used.value(u("JanNordwind")), 2);
    EXPECT_EQ(used.value(u("Anna BergSüdstern")), 2);
    EXPECT_EQ(used.value(u("Jan RothSüdstern")), 0) << "never confirmed";
}
