/*
 * Runs the review of suggested profile lines against a real store in a temporary directory: a test
 * creates people and diffs, opens a model over them and decides lines by row. Loading first drops
 * the lines that the same person has already had rejected. An accept merges its line into the
 * profile text, a reject stores a hash of it, and the last decision closes the sheet and leaves a
 * toast in the app state. Time comes from a manual clock, so the stamped dates can be compared
 * exactly.
 */
#include "app/AppState.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/RejectedSuggestion.h"
#include "models/StoreSchema.h"
#include "models/StoredParticipant.h"
#include "platform/AppLogger.h"
#include "platform/persistence/ModelContainer.h"
#include "presentation/profilereview/ReviewSheetModel.h"
#include "services/analysis/ReviewHashService.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }

ProfileDiffLine add(const char* content, std::optional<QString> hint = std::nullopt)
{
    return {u("add"), u(content), std::move(hint)};
}

// Flushes first, since lines still buffered may not be in the file yet. The count covers the whole
// log, including what earlier tests wrote, so most callers compare a value taken before with one
// taken after.
int logCount(const QString& line)
{
    AppLogger::shared().flush();
    return int(TestEnvironment::readLog().count(line));
}

const QString kSkipped = u("Review-Sheet übersprungen: alle Vorschläge bereits verworfen");
const QString kInitWarning = u("Init-Accept auf nicht-leeres Profil — Merge statt Überschreiben");

// The member order matters, as members are built top down and destroyed bottom up: the store opens
// a path inside dir, ctx refers into the store, and scope is built from clock. Moving one above
// what it depends on would use an object that does not exist yet.
struct Review {
    QTemporaryDir dir {TestEnvironment::home() + QStringLiteral("/review-XXXXXX")};
    std::unique_ptr<ModelContainer> store = ModelContainer::open(StoreSchema::shared(), dir.path() + u("/Test.store"));
    ModelContext& ctx = store->mainContext();
    ManualClock clock;
    ManualClock::Scope scope {clock};
    AppState state {std::make_unique<IdleRecorder>()};
    QUuid meetingId = QUuid::createUuid();

    // Inserts without saving, so a later hasChanges() of false shows that the decision under test
    // saved the context.
    std::shared_ptr<StoredParticipant> person(const char* name, const char* profile = "")
    {
        auto p = StoredParticipant::create(u(name), std::nullopt, std::nullopt, nullptr);
        p->setProfileMarkdown(u(profile));
        ctx.insert(p);
        return p;
    }
    // The rejection gets a random transcription ID instead of meetingId, so a match cannot depend
    // on the meeting it came from.
    void rejectedBefore(const std::shared_ptr<StoredParticipant>& p, const char* content)
    {
        ctx.insert(RejectedSuggestion::create(ReviewHashService::hash(u(content)), QUuid::createUuid(), p.get()));
        ctx.save();
    }
    std::unique_ptr<ReviewSheetModel> open(QList<ReviewSheetContext::ParticipantDiffs> diffs)
    {
        auto context = std::make_shared<ReviewSheetContext>();
        context->transcriptionID = meetingId;
        context->meetingTitle = u("Weekly");
        context->diffsByParticipant = std::move(diffs);
        // The state must hold the context before load(), because a review with nothing left to ask
        // closes inside load() and clears it again.
        state.setReviewSheetContext(context);
        auto model = std::make_unique<ReviewSheetModel>(context, ctx, state);
        model->load();
        return model;
    }
    // Skips header rows, which carry the person's name as their text. Returns the first match when
    // a text occurs twice and -1 when there is none. A decision removes rows and shifts the ones
    // below, so look the row up again before each call.
    int rowOf(const ReviewSheetModel& m, const char* text) const
    {
        for (int r = 0; r < m.rowCount(); ++r)
            if (!m.index(r).data(ReviewSheetModel::IsHeaderRole).toBool()
                && m.index(r).data(ReviewSheetModel::TextRole).toString() == u(text))
                return r;
        return -1;
    }
};
}

TEST(ReviewSheetModelTest, EarlierRejectionsHideTheSameTextForThatPersonOnly)
{
    Review r;
    auto anna = r.person("Anna");
    auto tom = r.person("Tom");
    r.rejectedBefore(anna, "Spielt Tennis");
    // Anna's first line differs from the stored rejection in case, leading blanks and a trailing
    // line break, and still counts as the same text. That leaves two headers with one line each, 4
    // rows.
    auto model = r.open({{anna, {add("  spielt TENNIS\n"), add("Mag Kaffee")}}, {tom, {add("Spielt Tennis")}}});
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model->sections().size(), 2u);
    EXPECT_EQ(model->sections()[0].diffs.size(), 1);
    EXPECT_EQ(model->sections()[0].diffs[0].content, u("Mag Kaffee"));
    EXPECT_EQ(model->sections()[1].diffs.size(), 1) << "the same text is still offered to another person";
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->index(0).data(ReviewSheetModel::TextRole).toString(), u("Anna"));
    EXPECT_EQ(model->index(0).data(ReviewSheetModel::LastUpdatedRole).toString(), u("Noch nie aktualisiert"));
    EXPECT_FALSE(model->isClosed());
}

TEST(ReviewSheetModelTest, RejectedLineOfferedAgainClosesTheSheetAtOnce)
{
    Review r;
    auto anna = r.person("Anna");
    auto first = r.open({{anna, {add("Segelt gern")}}});
    first->reject(r.rowOf(*first, "Segelt gern"));
    const auto stored = r.ctx.fetch<RejectedSuggestion>();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->contentHash(), ReviewHashService::hash(u("Segelt gern")));
    EXPECT_EQ(stored[0]->sourceTranscriptionID(), r.meetingId);
    EXPECT_EQ(stored[0]->participant(), anna.get());
    EXPECT_FALSE(r.ctx.hasChanges());
    EXPECT_EQ(r.state.flashToastMessage(), u("0 akzeptiert, 1 verworfen"));

    // The first review left its own toast. Without clearing it, the check below could not tell
    // whether the second review set one.
    r.state.setFlashToastMessage(std::nullopt);
    const int before = logCount(kSkipped);
    auto again = r.open({{anna, {add("Segelt gern")}}});
    EXPECT_TRUE(again->isClosed());
    EXPECT_EQ(again->rowCount(), 0);
    EXPECT_EQ(r.state.reviewSheetContext(), nullptr);
    EXPECT_FALSE(r.state.flashToastMessage()) << "nothing decided, no toast";
    EXPECT_EQ(logCount(kSkipped), before + 1);
}

TEST(ReviewSheetModelTest, TwoAcceptsAndOneRejectToastAndMergeUnderTheHint)
{
    Review r;
    auto anna = r.person("Anna", "# Anna\n\n## Privat\n- Hund\n\n## Notizen\n- alt");
    auto tom = r.person("Tom");
    // Anna's profile has a Privat section but no Kommunikationsstil, so the two accepts cover both
    // a hint that is found and the fallback to Notizen.
    auto model = r.open({{anna, {add("Zwei Kinder", u("Privat")), add("Duzt alle", u("Kommunikationsstil"))}},
        {tom, {add("Fährt Rad")}}});
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    int closed = 0;
    QObject::connect(model.get(), &ReviewSheetModel::closed, [&] { ++closed; });

    model->accept(r.rowOf(*model, "Zwei Kinder"));
    EXPECT_EQ(model->sections()[0].diffs.size(), 1);
    model->accept(r.rowOf(*model, "Duzt alle"));
    EXPECT_EQ(model->rowCount(), 3) << "a person whose lines are done keeps the header";
    EXPECT_EQ(model->index(0).data(ReviewSheetModel::LastUpdatedRole).toString(),
        u("Zuletzt aktualisiert: ") + L10n::abbreviatedDate(r.clock.now().toLocalTime().date()));
    EXPECT_EQ(closed, 0);
    model->reject(r.rowOf(*model, "Fährt Rad"));

    // An accepted line goes to the top of its section: "Zwei Kinder" lands above "Hund", and "Duzt
    // alle" above "alt". The rest of the text keeps its spacing.
    EXPECT_EQ(anna->profileMarkdown(), u("# Anna\n\n## Privat\n- Zwei Kinder\n- Hund\n\n## Notizen\n- Duzt alle\n- alt"));
    EXPECT_EQ(anna->profileLastUpdated(), r.clock.now());
    EXPECT_FALSE(tom->profileLastUpdated());
    EXPECT_EQ(r.state.flashToastMessage(), u("2 akzeptiert, 1 verworfen"));
    EXPECT_EQ(r.state.reviewSheetContext(), nullptr);
    EXPECT_EQ(closed, 1);
    // This is an absolute count, so it holds only while no other test writing to the same log
    // finishes a review with 2 accepted and 1 rejected.
    EXPECT_EQ(logCount(u("Review-Toast emittiert: 2 akzeptiert, 1 verworfen")), 1);
}

TEST(ReviewSheetModelTest, DuplicateLinesAreDecidedOnce)
{
    Review r;
    auto anna = r.person("Anna");
    auto model = r.open({{anna, {add("Segelt"), add("Segelt", u("Privat")), add("Kocht")}}});
    // rowOf() finds the copy without a hint. Deciding it also removes the hinted copy, but counts
    // once and stores one rejection.
    model->reject(r.rowOf(*model, "Segelt"));
    EXPECT_EQ(model->sections()[0].diffs.size(), 1) << "kind and content match, the hint is not compared";
    EXPECT_EQ(model->rejectedCount(), 1);
    EXPECT_EQ(r.ctx.fetch<RejectedSuggestion>().size(), 1u);
    model->accept(r.rowOf(*model, "Kocht"));
    EXPECT_EQ(anna->profileMarkdown(), u("\n## Notizen\n- Kocht"));
}

TEST(ReviewSheetModelTest, InitLineReplacesABlankProfileAndMergesIntoAFilledOne)
{
    const QString tpl = u("# {Name}\n\n## Notizen\n- Freitext");
    struct Case {
        const char* profile;
        QString expected;
        bool warns;
    };
    // Whitespace alone counts as a blank profile and is replaced. In a filled profile the whole
    // template, its headings included, becomes one entry under a new Notizen section, even though
    // the hint names Privat and that section exists.
    for (const Case& c : {Case {"", tpl, false}, Case {" \n\t", tpl, false},
             Case {"## Privat\n- Hund", u("## Privat\n- Hund\n\n## Notizen\n- ") + tpl, true}}) {
        Review r;
        auto anna = r.person("Anna", c.profile);
        const int before = logCount(kInitWarning);
        auto model = r.open({{anna, {ProfileDiffLine {u("init"), tpl, u("Privat")}}}});
        // Row 0 is the person's header, so the single line sits at row 1.
        EXPECT_TRUE(model->index(1).data(ReviewSheetModel::IsInitRole).toBool());
        model->accept(1);
        EXPECT_EQ(anna->profileMarkdown(), c.expected) << c.profile;
        EXPECT_EQ(logCount(kInitWarning), before + (c.warns ? 1 : 0)) << c.profile;
    }
}

TEST(ReviewSheetModelTest, ClosingWithoutDecisionsLeavesNoToastAndKeepsTheLines)
{
    Review r;
    auto anna = r.person("Anna");
    auto model = r.open({{anna, {add("Segelt")}}});
    model->close();
    EXPECT_FALSE(r.state.flashToastMessage());
    // Paid for and not answered: the line stays under the same review.
    const auto left = r.state.reviewSheetContext();
    ASSERT_NE(left, nullptr) << "closing dropped the undecided line";
    EXPECT_EQ(left->id, model->context().id);
    ASSERT_EQ(left->diffsByParticipant.size(), 1);
    EXPECT_EQ(left->diffsByParticipant[0].diffs.size(), 1);
    EXPECT_TRUE(r.ctx.fetch<RejectedSuggestion>().empty()) << "undecided lines are not remembered";
}

TEST(ReviewSheetModelTest, TextsFollowTheInterfaceLanguage)
{
    EXPECT_EQ(ReviewSheetModel::counterText(12, 3), u("12 akzeptiert, 3 verworfen"));
    // The %d must come out unchanged: a meeting title is inserted as text and never read as a
    // format.
    EXPECT_EQ(ReviewSheetModel::title(u("Kick-off %d")), u("Vorschläge aus \"Kick-off %d\""));
    // The language is shared by the whole process and other tests expect German, so it is set back
    // at the end. The checks in between use EXPECT, which carries on after a failure and so still
    // reaches that line.
    LocalizationService::shared().setLanguage(u("en"));
    EXPECT_EQ(ReviewSheetModel::counterText(2, 1), u("2 accepted, 1 rejected"));
    EXPECT_EQ(ReviewSheetModel::lastUpdatedLabel(std::nullopt), u("Never updated"));
    LocalizationService::shared().setLanguage(u("de"));
}
