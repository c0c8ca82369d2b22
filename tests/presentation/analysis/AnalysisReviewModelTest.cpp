// The review items of the analysis tab: which are shown, and what confirming,
// correcting, accepting the heard spelling and dismissing teach and change.
#include "presentation/analysis/AnalysisReviewModel.h"

#include "models/Customer.h"
#include "models/SpellingCorrection.h"
#include "models/StoreSchema.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContainer.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QDir>

#include <gtest/gtest.h>

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }

// Builds an item whose quote and question are derived from the suspected name. A null observed
// leaves the heard spelling unset, which differs from a blank one; both cases are needed below.
TranscriptReviewItem item(const char* observed, const char* suspected,
    TranscriptReviewItem::State state = TranscriptReviewItem::State::Pending)
{
    std::optional<QString> heard;
    if (observed)
        heard = u(observed);
    return TranscriptReviewItem(u("„… ") + u(suspected) + u(" …“"), u(suspected), 0.8, u("Ist ") + u(suspected) + u(" gemeint?"),
        state, TranscriptReviewItem::Kind::Person, heard);
}

class AnalysisReviewModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(TestEnvironment::home() + u("/s"));
        const QString path = TestEnvironment::home() + u("/s/review.store");
        QFile::remove(path);
        store = ModelContainer::open(StoreSchema::shared(), path);
        ASSERT_TRUE(store);
        acme = Customer::create(u("Acme"));
        ctx().insert(acme);
        meeting = Transcription::create(u("Termin"), QDateTime::currentDateTimeUtc(), u("de"));
        ctx().insert(meeting);
        meeting->setCustomers({acme.get()});
        // "Maier" stands as a whole word in the first and third utterance and as the start of
        // "Maiers" in the third, so a replacement that ignores word borders would show.
        meeting->setUtterances({Utterance(u("A"), u("Herr Maier kommt."), 0, 2), Utterance(u("B"), u("Gut."), 2, 3),
            Utterance(u("A"), u("Maiers Team auch, Maier sagt das."), 3, 6)});
        // The formatted text is generated from the utterances, so both agree before a correction
        // has to change them together.
        meeting->setTranscriptText(meeting->generateFormattedTranscript());
        ASSERT_TRUE(ctx().save());
    }
    ModelContext& ctx() { return store->mainContext(); }

    std::unique_ptr<ModelContainer> store;
    std::shared_ptr<Customer> acme;
    std::shared_ptr<Transcription> meeting;
};
}

TEST_F(AnalysisReviewModelTest, WhichItemsAreShownAndWhichSpellingIsHeardWrong)
{
    using S = TranscriptReviewItem::State;
    const QList<TranscriptReviewItem> items {
        item(nullptr, "Maier"),         // nothing heard
        item(" \n", "Maier"),           // blank
        item("Müller", "muller"),       // same normal form
        item("maier", "Maier"),         // same normal form
        item("Meier", "Maier"),         // shown
        item("Meier", "Maier", S::Confirmed),
        item("Meier", "Maier", S::Dismissed),
        item(" Mayr\n", "Maier"),       // shown, trimmed
        item("Müller-Ltd", "Müller Ltd"), // folded forms differ, normal forms do not
    };
    // The result holds positions in the full list, not a running count of the shown items: the
    // fifth and the eighth item give 4 and 7.
    EXPECT_EQ(AnalysisReviewModel::pendingIndices(items), (QList<int> {4, 7}));

    struct Case {
        const char* observed;
        const char* target;
        std::optional<QString> heard;
    };
    // The heard spelling is trimmed and compared without regard to case or accents, so " Meier "
    // against "meier" gives none. The hyphen counts here: "Müller-Ltd" is a misspelling of "Müller
    // Ltd", although pendingIndices() above hides the same pair.
    const Case cases[] = {
        {"Meier", "Maier", u("Meier")},
        {" Meier ", "meier", std::nullopt},
        {"Müller", "MULLER", std::nullopt},
        {nullptr, "Maier", std::nullopt},
        {"Müller-Ltd", "Müller Ltd", u("Müller-Ltd")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnalysisReviewModel::observedMisspelling(item(c.observed, "x"), u(c.target)), c.heard) << c.observed;

    // Whole words, case-sensitive; nothing to do gives none.
    const QList<Utterance> said {Utterance(u("A"), u("Maiers maier Maier"), 1, 2), Utterance(u("B"), u("nix"), 2, 3)};
    // Of "Maiers maier Maier" only the last word changes: the first is longer and the second
    // differs in case. The times and the other speaker's utterance are carried over.
    const auto fixed = AnalysisReviewModel::correctedUtterances(said, u("Maier"), u("Mayer"));
    ASSERT_TRUE(fixed);
    EXPECT_EQ((*fixed)[0].text, u("Maiers maier Mayer"));
    EXPECT_EQ((*fixed)[0].start, 1);
    EXPECT_EQ((*fixed)[1].text, u("nix"));
    // No result means no change, so a caller can skip rewriting the transcript: the name is
    // absent, the search text is empty, or both names are equal.
    EXPECT_FALSE(AnalysisReviewModel::correctedUtterances(said, u("Huber"), u("Hubert")));
    EXPECT_FALSE(AnalysisReviewModel::correctedUtterances(said, u(""), u("x")));
    EXPECT_FALSE(AnalysisReviewModel::correctedUtterances(said, u("Maier"), u("Maier")));
}

TEST_F(AnalysisReviewModelTest, ConfirmTeachesTheTermAndTheHeardSpellingWithoutTouchingTheTranscript)
{
    meeting->setReviewItems({item("Meier", "Maier"), item("Hubr", "Huber")});
    AnalysisReviewModel review(*meeting, ctx());
    // The tester watches the model's signals and aborts the test when they contradict the rows. It
    // is attached before reload() so that the first filling is checked too.
    QAbstractItemModelTester tester(&review, QAbstractItemModelTester::FailureReportingMode::Fatal);
    review.reload();
    ASSERT_EQ(review.rowCount(), 2);
    EXPECT_EQ(review.index(0).data(AnalysisReviewModel::ObservedIsCorrectRole).toString(), u("‚Meier‘ ist richtig"));
    // A copy taken before the confirmation, as the comparison below needs the old text and not the
    // current one.
    const QString before = *meeting->transcriptText();

    review.confirmReviewItem(0);
    EXPECT_TRUE(acme->customVocabulary().contains(u("Maier")));
    ASSERT_EQ(acme->spellingCorrections().size(), 1);
    EXPECT_EQ(acme->spellingCorrections()[0].from, QStringList {u("Meier")});
    EXPECT_EQ(acme->spellingCorrections()[0].to, u("Maier"));
    // Confirming teaches for later transcripts only; the text of this one is rewritten by
    // correctReviewItem().
    EXPECT_EQ(*meeting->transcriptText(), before);
    EXPECT_EQ(meeting->reviewItems()[0].state, TranscriptReviewItem::State::Confirmed);
    EXPECT_FALSE(ctx().hasChanges());
    ASSERT_EQ(review.rowCount(), 1);
    // The settled item leaves the rows, but the other one keeps its place in the meeting's list:
    // row 0 now carries index 1. Methods take that index and not the row, which is why the next
    // call passes 1 while only one row is left.
    EXPECT_EQ(review.index(0).data(AnalysisReviewModel::IndexRole).toInt(), 1);

    // The heard spelling is right: a key term, no rule, the item settled.
    review.acceptObservedReviewItem(1);
    EXPECT_TRUE(acme->customVocabulary().contains(u("Hubr")));
    // Still the one rule from the confirmation: accepting "Hubr" must not add a rule that would
    // turn it into "Huber".
    EXPECT_EQ(acme->spellingCorrections().size(), 1);
    EXPECT_EQ(review.rowCount(), 0);

    // Out of range does nothing.
    review.confirmReviewItem(7);
    review.setReviewItemState(-1, TranscriptReviewItem::State::Dismissed);
    EXPECT_EQ(meeting->reviewItems()[1].state, TranscriptReviewItem::State::Confirmed);
}

TEST_F(AnalysisReviewModelTest, CorrectionRewritesTheTranscriptAndTeachesTheTypedName)
{
    meeting->setReviewItems({item("Meier", "Maier"), item("Hubr", "Huber"), item("Kraus", "Krause")});
    AnalysisReviewModel review(*meeting, ctx());
    QAbstractItemModelTester tester(&review, QAbstractItemModelTester::FailureReportingMode::Fatal);
    review.reload();

    // The field moves between rows and takes the row's suspected name.
    review.toggleCorrection(0);
    EXPECT_EQ(review.correctingIndex(), 0);
    // Text typed for the first row must not follow the field to the second, where "Huber" is
    // expected instead of "tippt".
    review.setCorrectionText(u("tippt"));
    review.toggleCorrection(1);
    EXPECT_EQ(review.correctingIndex(), 1);
    EXPECT_EQ(review.correctionText(), u("Huber"));
    // Toggling the row that is already open closes the field, and correctingIndex() is then unset.
    review.toggleCorrection(1);
    EXPECT_FALSE(review.correctingIndex());

    // Blank input keeps the field open and changes nothing.
    review.toggleCorrection(0);
    review.correctReviewItem(0, u("  "));
    EXPECT_EQ(review.correctingIndex(), 0);
    EXPECT_EQ(meeting->reviewItems()[0].state, TranscriptReviewItem::State::Pending);

    // The typed name is trimmed before it is taught or written, so neither the blank nor the line
    // break reaches the vocabulary, the rule or the transcript.
    review.correctReviewItem(0, u(" Mayer\n"));
    EXPECT_FALSE(review.correctingIndex());
    EXPECT_EQ(meeting->reviewItems()[0].state, TranscriptReviewItem::State::Confirmed);
    EXPECT_TRUE(acme->customVocabulary().contains(u("Mayer")));
    ASSERT_EQ(acme->spellingCorrections().size(), 1);
    EXPECT_EQ(acme->spellingCorrections()[0].to, u("Mayer"));
    // Wrong spellings can come from the suspected "Maier" and the heard "Meier". The test demands
    // at least one and nothing else, and leaves open which of them are proposed.
    const QStringList proposed = acme->spellingCorrections()[0].from;
    EXPECT_FALSE(proposed.isEmpty());
    for (const QString& wrong : proposed)
        EXPECT_TRUE(wrong == u("Maier") || wrong == u("Meier")) << qPrintable(wrong);
    const QList<Utterance> said = meeting->utterances();
    EXPECT_EQ(said[0].text, u("Herr Mayer kommt."));
    // "Maiers" stays as it was, because only whole words are replaced; the generated transcript
    // text has to show the same result.
    EXPECT_EQ(said[2].text, u("Maiers Team auch, Mayer sagt das."));
    EXPECT_TRUE(meeting->transcriptText()->contains(u("Maiers Team auch, Mayer sagt")));
    EXPECT_FALSE(ctx().hasChanges());

    // Typing the suspected name is a confirmation; a name that stands nowhere
    // settles and teaches without a transcript change.
    review.correctReviewItem(1, u("Huber"));
    // Exactly the heard spelling: the suspected name equals the typed one, and a rule from "Huber"
    // to "Huber" would be pointless.
    EXPECT_EQ(acme->spellingCorrections().last().from, QStringList {u("Hubr")});
    const auto text = meeting->transcriptText();
    // Neither "Kraus" nor "Krause" occurs in an utterance, so there is nothing to replace, yet the
    // item still settles and the term is learnt.
    review.correctReviewItem(2, u("Krauss"));
    EXPECT_EQ(meeting->transcriptText(), text);
    EXPECT_TRUE(acme->customVocabulary().contains(u("Krauss")));
    EXPECT_EQ(review.rowCount(), 0);
}

TEST_F(AnalysisReviewModelTest, HeardSpellingThatFoldsLikeTheCorrectionIsLeftOutAndDismissOnlySettles)
{
    meeting->setReviewItems({item("Meier", "Maier"), item("Kraus", "Krause")});
    AnalysisReviewModel review(*meeting, ctx());
    review.reload();
    // "meier" differs from the heard "Meier" only in case, so the heard spelling is dropped from
    // the rule and just "Maier" remains as wrong. The transcript takes the name exactly as typed,
    // in lower case.
    review.correctReviewItem(0, u("meier"));
    ASSERT_EQ(acme->spellingCorrections().size(), 1);
    EXPECT_EQ(acme->spellingCorrections()[0].from, QStringList {u("Maier")});
    EXPECT_EQ(meeting->utterances()[0].text, u("Herr meier kommt."));

    // The vocabulary is kept for comparison because the correction above may already have added to
    // it; dismissing must leave both terms and rules as they are.
    const QStringList terms = acme->customVocabulary();
    review.setReviewItemState(1, TranscriptReviewItem::State::Dismissed);
    EXPECT_EQ(acme->customVocabulary(), terms);
    EXPECT_EQ(meeting->reviewItems()[1].state, TranscriptReviewItem::State::Dismissed);
    EXPECT_EQ(acme->spellingCorrections().size(), 1);
}

TEST_F(AnalysisReviewModelTest, WithoutCompanyNothingIsLearntButTheItemSettlesAndTheTranscriptIsFixed)
{
    // Acme stays in the store but no longer belongs to the meeting, so the checks at the end show
    // that no unrelated company is taught instead.
    meeting->setCustomers({});
    meeting->setReviewItems({item("Meier", "Maier")});
    AnalysisReviewModel review(*meeting, ctx());
    review.reload();
    review.correctReviewItem(0, u("Mayer"));
    EXPECT_EQ(meeting->reviewItems()[0].state, TranscriptReviewItem::State::Confirmed);
    // Rewriting the transcript does not depend on a company; only the learning does.
    EXPECT_EQ(meeting->utterances()[0].text, u("Herr Mayer kommt."));
    EXPECT_TRUE(acme->spellingCorrections().isEmpty());
    EXPECT_FALSE(acme->customVocabulary().contains(u("Mayer")));
}
