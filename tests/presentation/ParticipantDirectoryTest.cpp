/*
 * Covers the directory of people: the searchable and grouped list, deletion with confirmation, the
 * small rules behind the detail panel, and the profile editor. Tests put people, companies and
 * meetings into a store of their own through the Directory helper and then build the model on the
 * same context. Rules that need no list are called directly as functions. The editor takes its
 * save step as a function, so a test can let saving fail.
 */
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/RejectedSuggestion.h"
#include "models/SpeakerMapping.h"
#include "models/StoreSchema.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContainer.h"
#include "presentation/ParticipantDirectoryModel.h"
#include "presentation/ParticipantDirectoryRules.h"
#include "presentation/ParticipantProfileEditorModel.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QDir>

#include <gtest/gtest.h>

namespace R = ParticipantDirectoryRules;

namespace {
// Opens the store file inside the test home rather than the shared store used by the app. The
// folder is created first, as the file is placed in it.
std::unique_ptr<ModelContainer> openStore()
{
    QDir().mkpath(TestEnvironment::home() + QStringLiteral("/store"));
    return ModelContainer::open(StoreSchema::shared(), TestEnvironment::home() + QStringLiteral("/store/Test.store"));
}

QString u(const char* s) { return QString::fromUtf8(s); }

// The context belongs to the store, so the store must be declared first. The helpers return plain
// pointers: the context keeps the inserted objects alive, and a pointer is good until its object
// is removed or the Directory ends.
struct Directory {
    std::unique_ptr<ModelContainer> store = openStore();
    ModelContext& ctx = store->mainContext();

    Customer* company(const char* name)
    {
        auto c = Customer::create(u(name));
        ctx.insert(c);
        return c.get();
    }
    StoredParticipant* person(const char* name, Customer* company = nullptr, std::optional<QString> email = {}, int usage = 0)
    {
        auto p = StoredParticipant::create(u(name), email, std::nullopt, company);
        p->setUsageCount(usage);
        ctx.insert(p);
        return p.get();
    }
    // The day falls in March 2025, at 09:00 UTC, so a larger number means a newer meeting.
    Transcription* meeting(const char* title, int day)
    {
        auto t = Transcription::create(u(title), QDateTime(QDate(2025, 3, day), QTime(9, 0), Qt::UTC), u("de"));
        ctx.insert(t);
        return t.get();
    }
    // Links a person to one speaker label of a meeting. Several labels may lead to the same
    // person, which the transcript test below relies on.
    void assign(StoredParticipant* p, Transcription* t, const char* label)
    {
        auto m = SpeakerMapping::create(u(label), 0, p);
        ctx.insert(m);
        m->setTranscription(t);
    }
};

QStringList names(const QList<StoredParticipant*>& people)
{
    QStringList out;
    for (auto* p : people)
        out << p->name();
    return out;
}
}

TEST(ParticipantDirectoryTest, SearchMatchesNameOrEmailAsTyped)
{
    Directory d;
    d.person("Müller");
    d.person("Anna Berg", nullptr, u("anna@firma.de"));
    d.person("Tom Roth");
    ParticipantDirectoryModel model(d.ctx);
    // Case is ignored, also for umlauts, but "Muller" does not find "Müller". The text is not
    // trimmed: " Roth" matches inside "Tom Roth", while "Roth " finds nothing because no character
    // follows the name. The blank alone leaves out "Müller", the one name without a space.
    const struct {
        const char* text;
        QStringList expected;
    } cases[] = {
        {"MÜLLER", {u("Müller")}},
        {"Muller", {}},
        {"FIRMA", {u("Anna Berg")}},   // through the e-mail
        {" ", {u("Anna Berg"), u("Tom Roth")}}, // a blank is searched as typed
        {" Roth", {u("Tom Roth")}},
        {"Roth ", {}},
        {"", {u("Anna Berg"), u("Müller"), u("Tom Roth")}},
    };
    for (const auto& c : cases) {
        model.setSearchText(u(c.text));
        EXPECT_EQ(names(model.filteredParticipants()), c.expected) << c.text;
        EXPECT_EQ(model.rowCount(), c.expected.size()) << c.text;
    }
}

TEST(ParticipantDirectoryTest, ListIsMostUsedFirstThenNameInNaturalOrder)
{
    Directory d;
    d.person("item 10");
    d.person("Item 9");
    d.person("zed", nullptr, {}, 3);
    ParticipantDirectoryModel model(d.ctx);
    // Usage comes before the name, so "zed" with 3 uses leads. The other two tie at 0 and go by
    // name, ignoring case and reading digits as numbers: 9 comes before 10, where comparing
    // characters would put "10" first.
    EXPECT_EQ(names(model.participants()), (QStringList {u("zed"), u("Item 9"), u("item 10")}));
}

TEST(ParticipantDirectoryTest, GroupsSortByPlainUnicodeOrderWithTheNoCompanyGroupInPlace)
{
    Directory d;
    auto* alpha = d.company("alpha");
    auto* beta = d.company("Beta");
    auto* jot = d.company("Jot");
    auto* lima = d.company("Lima");
    auto* limaTwin = d.company("Lima");
    auto* gone = d.company("Gone");
    d.person("A1", alpha);
    d.person("B1", beta);
    d.person("J1", jot);
    d.person("L1", lima, {}, 2);
    d.person("L2", limaTwin);
    d.person("N1");
    d.person("G1", gone);
    // Removing the company leaves its person in the store without one, so G1 has to turn up next
    // to N1.
    d.ctx.remove(gone);

    ParticipantDirectoryModel model(d.ctx);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setGroupByCustomer(true);
    QStringList titles;
    QStringList rows;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex index = model.index(i);
        if (index.data(ParticipantDirectoryModel::IsHeaderRole).toBool())
            titles << index.data(ParticipantDirectoryModel::TitleRole).toString();
        else
            rows << index.data().toString();
    }
    const QString none = localized("Kein Unternehmen");
    // Capital letters precede small ones in Unicode order, which puts "alpha" last. The group
    // without a company is sorted by its title like the others and lands between J and L, not at
    // either end.
    EXPECT_EQ(titles, (QStringList {u("Beta"), u("Jot"), none, u("Lima"), u("alpha")}));
    // One group for both companies named "Lima", the most used first; the
    // person of the deleted company is without one.
    EXPECT_EQ(rows, (QStringList {u("B1"), u("J1"), u("G1"), u("N1"), u("L1"), u("L2"), u("A1")}));
    // Row 0 is the header of the first group, and headers cannot be selected.
    EXPECT_FALSE(model.index(0).flags() & Qt::ItemIsSelectable);
}

TEST(ParticipantDirectoryTest, DeletingTwoPeopleAsksOnceAndKeepsTheirSpeakerMappings)
{
    Directory d;
    // The usage counts fix the rows: Anna 0, Tom 1, Zoe 2.
    auto* anna = d.person("Anna Berg", nullptr, {}, 5);
    auto* tom = d.person("Tom Roth", nullptr, {}, 4);
    d.person("Zoe Zed");
    auto* t = d.meeting("Weekly", 3);
    d.assign(anna, t, "A");
    d.ctx.insert(RejectedSuggestion::create(u("hash"), t->id(), tom));
    ParticipantDirectoryModel model(d.ctx);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setSelectedParticipant(tom->id());

    // A row number outside the list gives no request at all, so there is nothing to confirm.
    EXPECT_FALSE(model.deleteRequest(QList<int> {7}).has_value());
    // The rows are passed in reverse, yet the title names the people in list order.
    auto pending = model.deleteRequest(QList<int> {1, 0});
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->title, u("Anna Berg, Tom Roth löschen?"));
    EXPECT_EQ(model.rowCount(), 3); // nothing before the confirmation
    // Tom's rejected suggestion goes with him, but Anna's speaker mapping stays and merely loses
    // its person. The meeting thus keeps its speaker label.
    pending->perform();
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.selectedParticipant(), nullptr);
    EXPECT_EQ(d.ctx.fetchCount<RejectedSuggestion>(), 0);
    const auto mappings = d.ctx.fetch<SpeakerMapping>();
    ASSERT_EQ(mappings.size(), 1u);
    EXPECT_EQ(mappings[0]->participant(), nullptr);
    EXPECT_EQ(mappings[0]->transcription(), t);
}

TEST(ParticipantDirectoryTest, DeletingAnotherPersonKeepsTheSelection)
{
    Directory d;
    auto* anna = d.person("Anna");
    auto* tom = d.person("Tom");
    ParticipantDirectoryModel model(d.ctx);
    model.setSelectedParticipant(anna->id());
    // This overload takes a person and returns the request directly; the one for rows returns an
    // optional. They also treat the selection differently: here Anna's is lost although Tom is
    // deleted, while the list version below keeps it.
    model.deleteRequest(tom).perform();
    EXPECT_EQ(model.selectedParticipant(), nullptr); // the panel's delete always clears
    model.setSelectedParticipant(anna->id());
    d.person("Bert");
    model.deleteRequest(QList<int> {1})->perform(); // "Bert" sorts after "Anna"
    EXPECT_EQ(model.selectedParticipant(), anna);
}

TEST(ParticipantDirectoryTest, TranscriptsAreSpeakerAssignmentsOnlyNewestFirstEachOnce)
{
    Directory d;
    auto* anna = d.person("Anna");
    auto* older = d.meeting("Older", 2);
    auto* newer = d.meeting("Newer", 9);
    auto* attended = d.meeting("Attended", 20);
    // Anna speaks under two labels in the newer meeting, which must still be listed once. She is
    // merely an attendee of the third, and although that is the newest it does not count.
    d.assign(anna, older, "A");
    d.assign(anna, newer, "A");
    d.assign(anna, newer, "B");
    attended->setAttendees({anna});
    std::vector<Transcription*> all {attended, newer, older};
    const auto result = R::assignedTranscriptions(*anna, all);
    ASSERT_EQ(result.size(), 2);
    EXPECT_EQ(result[0], newer);
    EXPECT_EQ(result[1], older);
    EXPECT_TRUE(R::assignedTranscriptions(*d.person("Nobody"), all).isEmpty());
}

TEST(ParticipantDirectoryTest, DetailTabAcceptsExactlyTheThreeRawValues)
{
    EXPECT_EQ(R::detailTab(u("Transkripte")), R::DetailTab::transcriptions);
    EXPECT_EQ(R::detailTab(u("Schlüsselbegriffe")), R::DetailTab::keyterms);
    EXPECT_EQ(R::detailTab(u("Profil")), R::DetailTab::profile);
    // Case, a leading blank, an empty text and the English word are all refused, so a caller gets
    // no tab instead of a guessed one.
    for (const char* other : {"transkripte", " Profil", "", "Transcripts"})
        EXPECT_FALSE(R::detailTab(u(other)).has_value()) << other;
}

TEST(ParticipantDirectoryTest, SpeakerCountStepsInsideOneToTen)
{
    const struct {
        int count;
        bool minus, plus;
        int afterMinus, afterPlus;
    } cases[] = {
        {1, false, true, 1, 2},
        {2, true, true, 1, 3},
        {9, true, true, 8, 10},
        {10, true, false, 9, 10},
        {0, false, true, 0, 1},
        {12, true, false, 11, 12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(R::canDecrementSpeakers(c.count), c.minus) << c.count;
        EXPECT_EQ(R::canIncrementSpeakers(c.count), c.plus) << c.count;
        EXPECT_EQ(R::decrementedSpeakers(c.count), c.afterMinus) << c.count;
        EXPECT_EQ(R::incrementedSpeakers(c.count), c.afterPlus) << c.count;
    }
}

TEST(ParticipantDirectoryTest, ProfileTemplateIsTheSeventeenLines)
{
    const QString& t = R::profileTemplate();
    // The size is in UTF-8 bytes, where an umlaut takes two. 17 pieces mean 16 line breaks; a
    // break at the end would add an empty 18th piece.
    EXPECT_EQ(t.toUtf8().size(), 246);
    EXPECT_EQ(t.split(QLatin1Char('\n')).size(), 17);
    EXPECT_TRUE(t.startsWith(u("# {Name}\n\n## Rolle & Kontext")));
    EXPECT_FALSE(t.endsWith(QLatin1Char('\n')));
}

TEST(ParticipantDirectoryTest, ProfileEditorSavesTheTemplateAndShowsSavedOnlyOnSuccess)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    Directory d;
    auto* anna = d.person("Anna");
    bool storeWorks = true;
    // The save function reads the flag each time it is called, so changing the flag later makes
    // the same editor fail.
    ParticipantProfileEditorModel editor([&] { return storeWorks; });
    editor.setParticipant(anna);
    // A person without a profile starts with the template as draft. Saving is enabled before any
    // edit, because the draft already differs from the stored nothing.
    EXPECT_EQ(editor.draft(), R::profileTemplate());
    EXPECT_TRUE(editor.isEmptyProfile());
    EXPECT_TRUE(editor.saveEnabled());

    EXPECT_TRUE(editor.saveProfile());
    EXPECT_EQ(anna->profileMarkdown(), R::profileTemplate());
    EXPECT_TRUE(anna->profileLastUpdated().has_value());
    EXPECT_TRUE(editor.showSavedIndicator());
    EXPECT_FALSE(editor.isEmptyProfile());
    EXPECT_FALSE(editor.saveEnabled());
    // The saved mark lasts two seconds of clock time and then goes by itself.
    clock.advance(2000);
    EXPECT_FALSE(editor.showSavedIndicator());

    // Editing back to the stored text disables saving again.
    editor.setDraft(u("x"));
    EXPECT_TRUE(editor.saveEnabled());
    editor.setDraft(R::profileTemplate());
    EXPECT_FALSE(editor.saveEnabled());

    // A failed store save is not reported as saved.
    storeWorks = false;
    editor.setDraft(u("neu"));
    // The text is written to the person before the store is asked to save. A failure therefore
    // loses no input, but neither the return value nor the mark claims success.
    EXPECT_FALSE(editor.saveProfile());
    EXPECT_FALSE(editor.showSavedIndicator());
    EXPECT_EQ(anna->profileMarkdown(), u("neu")); // stays in the context, unsaved

    // Blanks only count as a profile; switching person drops the draft.
    auto* tom = d.person("Tom");
    // Once any text is stored, even blanks, it is shown as it is and the template stays away. The
    // draft equals the stored text, so there is nothing to save.
    tom->setProfileMarkdown(u("  \n"));
    editor.setParticipant(tom);
    EXPECT_EQ(editor.draft(), u("  \n"));
    EXPECT_FALSE(editor.isEmptyProfile());
    EXPECT_FALSE(editor.saveEnabled());
}

// Two people of one name are told apart in the list as in the pickers: by
// what the row does not show already (their companies stand below their names).
TEST(ParticipantDirectoryTest, NamesakesAreToldApart)
{
    Directory d;
    d.person("Anna Berg", d.company("Nordwind"));
    d.person("Anna Berg", d.company("Südstern"));
    d.person("Jan", nullptr, u("jan@nordwind.example"));
    d.person("Jan");
    d.person("Jan Roth");
    ParticipantDirectoryModel model(d.ctx);
    QStringList shown;
    for (int r = 0; r < model.rowCount(); ++r)
        if (!model.index(r).data(ParticipantDirectoryModel::IsHeaderRole).toBool())
            shown << model.index(r).data().toString() + u("/") + model.index(r).data(ParticipantDirectoryModel::CompanyRole).toString();
    // Sorting makes the comparison independent of the list's own order. It goes by character code,
    // where a space precedes "/" and "R" precedes the middle dot, hence "Jan Roth/" first and
    // plain "Jan/" last.
    shown.sort();
    // The companies already separate the two called Anna Berg, so their titles stay plain. The two
    // called Jan have none, so the e-mail is added where there is one and the other keeps the bare
    // name. "Jan Roth" is a different name and gets no addition.
    EXPECT_EQ(shown,
        (QStringList {u("Anna Berg/Nordwind"), u("Anna Berg/Südstern"), u("Jan Roth/"), u("Jan · jan@nordwind.example/"), u("Jan/")}));
}
